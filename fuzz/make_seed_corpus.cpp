// Writes the seed corpora of the fuzz targets from the demo library:
// make_seed_corpus OUTPUT_FOLDER  (subfolders bank, decompress, bin2mid, mid2bin, sysex, song, manifest).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bank/song_bank.h"
#include "codec/lzss.h"
#include "demo/demo_library.h"
#include "modpack/mod_pack.h"
#include "sequence/bin_to_mid.h"

namespace fs = std::filesystem;

// Puts `prefix` before `bytes`, for targets that read option bytes ahead of their real input; by
// default there is none.
static void Write(const fs::path& path, const ByteBuffer& bytes, const ByteBuffer& prefix = {}) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Takes every seventh song through unpacking and MIDI export, so that what one step produces seeds
// the target that reads it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_seed_corpus OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  fs::path root(argv[1]);
  for (const char* sub : {"bank", "decompress", "bin2mid", "mid2bin", "sysex", "song", "manifest"})
    fs::create_directories(root / sub);
  ByteBuffer library = BuildDemoLibrary();
  Write(root / "bank" / "demo.dll", library);
  SongBank bank;
  if (!LoadBankImage(bank, library, "demo.dll").ok) return 1;
  const ExportOptions options;
  for (int id = 0; id < kSongCount; id += 7) {
    const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
    std::string name = std::to_string(id);
    Write(root / "decompress" / name, slot.data);
    ByteBuffer bin;
    std::int32_t n = DecompressSong(slot.size, slot.data, bin);
    // The packed seed is already written; the later ones need the unpacked sequence.
    if (n == 0) continue;
    Write(root / "song" / name, bin);
    // fuzz_bin2mid reads these as the loop count, 1 to 3, and the switch in bit 0: song 7 gives 2
    // and 1.
    Write(root / "bin2mid" / name, bin, {static_cast<std::uint8_t>(1 + id % 3), static_cast<std::uint8_t>(id & 1)});
    ByteBuffer mid;
    Messages messages;
    if (ConvertBinToMid(n, bin, mid, options, messages) == 0) continue;
    // The flags byte of fuzz_mid2bin, cut to 8 bits: song 7 gives 259, stored as 3, which sets its
    // two lowest flags.
    Write(root / "mid2bin" / name, mid, {static_cast<std::uint8_t>(id * 37)});
  }
  ByteBuffer sysex = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  Write(root / "sysex" / "reset.syx", sysex);
  // A mod pack of two replaced songs and a SysEx block.
  SongBank modded = bank;
  // Only the copy is edited; `bank` stays as loaded, for BuildModPack to compare with.
  SetSongData(modded, 4, bank.slots[9].data, bank.slots[9].size);
  SetSongData(modded, 60, bank.slots[11].data, bank.slots[11].size);
  // Flipping a bit changes the byte whatever it held, so the block is sure to differ.
  modded.image[kInitDataOffset + 2] ^= 1;
  const PackBuild pack = BuildModPack(bank, modded, "seed");
  // Relies on the manifest being the last file of the pack.
  if (pack.ok()) Write(root / "manifest" / "pack.json", pack.files.back().bytes);
  return 0;
}
