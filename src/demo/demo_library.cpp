#include "demo/demo_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "codec/lzss_match.h"
#include "demo/demo_rng.h"
#include "demo/demo_songs.h"

namespace {

// The container is written from the format's own numbers (the table at 92200,
// the address bias, the header fields a save rewrites) and uses nothing of the
// bank: it is the independent fixture the bank's load and save are checked
// against, so a fault in the bank's layout rules cannot be copied into it.

constexpr std::uint32_t kImageBase = 0x10000000;
constexpr std::uint32_t kSongTable = 92200;
constexpr std::uint32_t kAddressBias = 0x5600;  // song address = file offset + this
constexpr std::uint32_t kPeHeader = 0x80;
constexpr std::uint32_t kOptionalHeader = 0x98;
constexpr std::uint32_t kSectionTable = 0x178;
constexpr std::uint32_t kHeadersSize = 0x400;
constexpr std::uint32_t kDebugDirectory = 71680;
constexpr std::uint32_t kCmpSignature = 76864;
constexpr std::uint32_t kInitData = 76872;
constexpr std::uint32_t kRelocBlocks = 4;
constexpr std::uint32_t kRelocsPerBlock = 636;
constexpr std::uint32_t kPointerTables = 0x2000;  // RVA of the first pointer table, one per page
constexpr std::uint32_t kSineTable = 0x6000;      // RVA of the synthesiser's sine table
constexpr std::uint32_t kSineSamples = 0x6000;    // 16-bit samples, one full period
constexpr std::uint32_t kPatchTable = 0x12000;    // RVA of the instrument patches
constexpr std::uint32_t kPatchCount = 144;
constexpr std::uint32_t kPatchSize = 32;
static_assert(kSineTable + 2 * kSineSamples == kPatchTable, "the patches follow the sine table");
static_assert(kPatchTable + kPatchCount * kPatchSize == 0x13200, "the debug directory follows the patches");
constexpr std::uint32_t kRelocSize = kRelocBlocks * (8 + 2 * kRelocsPerBlock);  // 0x1400
constexpr std::uint32_t kRelocRawSize = 0x1600;
constexpr std::array<std::uint32_t, 3> kDebugBlockAt = {0x1600, 0x1710, 0x1B10};  // from the tail's start
constexpr std::array<std::uint32_t, 3> kDebugBlockSize = {0x110, 0x400, 0x20};

struct Section {
  std::string_view name;
  std::uint32_t virtualSize;
  std::uint32_t virtualAddress;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
  std::uint32_t characteristics;
};

constexpr std::uint32_t AlignUp(std::uint32_t v, std::uint32_t n) { return (v + n - 1) / n * n; }

void Put16(ByteBuffer& b, std::uint32_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(ByteBuffer& b, std::uint32_t at, std::uint32_t v) { PutU32LE(b.data() + at, v); }
void PutText(ByteBuffer& b, std::uint32_t at, std::string_view text) {
  std::memcpy(b.data() + at, text.data(), text.size());
}

// The tail: the relocation section's raw data, then three debug data blocks that
// no section maps. It moves as one block when the song area changes size.
ByteBuffer BuildTail() {
  ByteBuffer tail(kDebugBlockAt[2] + kDebugBlockSize[2], 0);
  // Relocations: one block per page of pointer tables, one 32-bit fix-up per pointer.
  std::uint32_t at = 0;
  for (std::uint32_t blk = 0; blk < kRelocBlocks; ++blk) {
    Put32(tail, at, kPointerTables + blk * 0x1000);
    Put32(tail, at + 4, 8 + 2 * kRelocsPerBlock);
    for (std::uint32_t j = 0; j < kRelocsPerBlock; ++j) Put16(tail, at + 8 + 2 * j, (3u << 12) | (j * 4));
    at += 8 + 2 * kRelocsPerBlock;
  }
  // Debug block 1: a MISC record naming the image.
  std::uint32_t d = kDebugBlockAt[0];
  Put32(tail, d, 1);  // the image name
  Put32(tail, d + 4, kDebugBlockSize[0]);
  PutText(tail, d + 12, "TARROWMD.DLL");
  // Debug block 2: a COFF symbols header with no symbols.
  d = kDebugBlockAt[1];
  Put32(tail, d + 0, 0);
  Put32(tail, d + 4, 32);
  Put32(tail, d + 16, 0x1000);  // first byte of code
  Put32(tail, d + 20, 0x1007);  // last byte of code
  // Debug block 3: a CodeView record naming a program database.
  d = kDebugBlockAt[2];
  PutText(tail, d, "NB10");
  Put32(tail, d + 8, 0x3A5C0001);  // signature
  Put32(tail, d + 12, 1);          // age
  PutText(tail, d + 16, "tarrowmd.pdb");
  return tail;
}

}  // namespace

ByteBuffer BuildDemoLibrary() {
  // Songs, packed with back-references.
  std::array<ByteBuffer, kDemoSongs> packed;
  for (int id = 0; id < kDemoSongs; ++id) {
    const ByteBuffer song = DemoSong(id);
    CompressSongWithMatches(static_cast<std::int32_t>(song.size()), song, packed[static_cast<std::size_t>(id)]);
  }

  // The song area, laid out as a save lays it out: every song at the next 4-byte
  // boundary from song 0 on, the area padded to a remainder of 408 modulo 2048,
  // the tail at the next 512-byte boundary.
  std::array<std::uint32_t, kDemoSongs> offsets{};
  std::uint32_t pos = kDemoFirstSongOffset;
  for (int id = 0; id < kDemoSongs; ++id) {
    pos = AlignUp(pos, 4);
    offsets[static_cast<std::size_t>(id)] = pos;
    pos += static_cast<std::uint32_t>(packed[static_cast<std::size_t>(id)].size());
  }
  const std::uint32_t end = pos + ((0x998u - pos) & 0x7FFu);
  const std::uint32_t tailStart = AlignUp(end, 512);
  const std::uint32_t page = AlignUp(end, 4096);
  const ByteBuffer tail = BuildTail();

  ByteBuffer img(tailStart + tail.size(), 0);

  // DOS header and stub.
  PutText(img, 0, "MZ");
  Put16(img, 0x02, 0x90);
  Put16(img, 0x04, 3);
  Put16(img, 0x08, 4);
  Put16(img, 0x0C, 0xFFFF);
  Put16(img, 0x10, 0xB8);
  Put16(img, 0x18, 0x40);
  Put32(img, 0x3C, kPeHeader);
  static constexpr std::array<std::uint8_t, 14> kStub = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                                         0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  std::copy(kStub.begin(), kStub.end(), img.begin() + 0x40);
  PutText(img, 0x4E, "Tarrow music data, not a DOS program.\r\n$");

  // Sections. Only the fifth (the songs) and the sixth (relocations) change with
  // the song area; their virtual addresses follow from the file offsets.
  const std::array<Section, 6> sections = {{
      {".text", 0x0010, 0x1000, 0x200, 0x400, 0x60000020},
      {".rdata", 0x11400, 0x2000, 0x11400, 0x600, 0x40000040},
      {".data", 0x2000, 0x14000, 0x1400, 0x11A00, 0xC0000040},
      {".sdata", 0x4C00, 0x16000, 0x2C00, 0x12E00, 0xC0000040},
      {".songs", end - kDemoSongSection, kDemoSongSection + kAddressBias, AlignUp(end - kDemoSongSection, 512),
       kDemoSongSection, 0x40000040},
      {".reloc", kRelocSize, page + 0x5000, kRelocRawSize, tailStart, 0x42000040},
  }};

  // PE signature and COFF header.
  PutText(img, kPeHeader, std::string_view("PE\0\0", 4));
  const std::uint32_t coff = kPeHeader + 4;
  Put16(img, coff + 0, 0x14C);  // i386
  Put16(img, coff + 2, static_cast<std::uint32_t>(sections.size()));
  Put32(img, coff + 4, 0x3A5C0001);  // time stamp
  Put16(img, coff + 16, kSectionTable - kOptionalHeader);
  Put16(img, coff + 18, 0x2102);  // executable image, 32-bit machine, DLL

  // PE32 optional header.
  const std::uint32_t o = kOptionalHeader;
  Put16(img, o + 0, 0x10B);
  img[o + 2] = 6;
  Put32(img, o + 4, sections[0].rawSize);  // size of code
  Put32(img, o + 8,
        sections[1].rawSize + sections[2].rawSize + sections[3].rawSize + sections[4].rawSize + sections[5].rawSize);
  Put32(img, o + 16, 0x1000);  // entry point
  Put32(img, o + 20, 0x1000);  // base of code
  Put32(img, o + 24, 0x2000);  // base of data
  Put32(img, o + 28, kImageBase);
  Put32(img, o + 32, 0x1000);         // section alignment
  Put32(img, o + 36, 0x200);          // file alignment
  Put16(img, o + 40, 4);              // operating system version
  Put16(img, o + 48, 4);              // subsystem version
  Put32(img, o + 56, page + 0x7000);  // size of image (offset 208)
  Put32(img, o + 60, kHeadersSize);
  Put16(img, o + 68, 2);  // GUI subsystem
  Put32(img, o + 72, 0x100000);
  Put32(img, o + 76, 0x1000);
  Put32(img, o + 80, 0x100000);
  Put32(img, o + 84, 0x1000);
  Put32(img, o + 92, 16);  // data directories
  const std::uint32_t dirs = o + 96;
  Put32(img, dirs + 2 * 8, sections[4].virtualAddress);  // resources
  Put32(img, dirs + 2 * 8 + 4, end - kDemoSongSection);  // offset 268
  Put32(img, dirs + 5 * 8, page + 0x5000);               // base relocations, offset 288
  Put32(img, dirs + 5 * 8 + 4, kRelocSize);
  const std::uint32_t debugRva = kDebugDirectory - sections[1].rawOffset + sections[1].virtualAddress;
  Put32(img, dirs + 6 * 8, debugRva);
  Put32(img, dirs + 6 * 8 + 4, 3 * 28);

  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    const auto at = static_cast<std::uint32_t>(kSectionTable + 40 * i);
    PutText(img, at, s.name);
    Put32(img, at + 8, s.virtualSize);
    Put32(img, at + 12, s.virtualAddress);
    Put32(img, at + 16, s.rawSize);
    Put32(img, at + 20, s.rawOffset);
    Put32(img, at + 36, s.characteristics);
  }

  // .text: an entry point that returns TRUE (mov eax, 1; ret 12).
  static constexpr std::array<std::uint8_t, 8> kEntry = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00};
  std::copy(kEntry.begin(), kEntry.end(), img.begin() + sections[0].rawOffset);

  // .rdata: pointer tables (the relocations fix them) into the sine table, the
  // sine table, the instrument patches, and the debug directory.
  const auto rdata = [&](std::uint32_t rva) { return rva - sections[1].virtualAddress + sections[1].rawOffset; };
  for (std::uint32_t blk = 0; blk < kRelocBlocks; ++blk)
    for (std::uint32_t j = 0; j < kRelocsPerBlock; ++j) {
      const std::uint32_t n = blk * kRelocsPerBlock + j;
      Put32(img, rdata(kPointerTables + blk * 0x1000 + j * 4), kImageBase + kSineTable + 16 * n);
    }
  for (std::uint32_t k = 0; k < kSineSamples; ++k) {
    const double phase = 2.0 * 3.14159265358979323846 * static_cast<double>(k) / kSineSamples;
    const auto sample = static_cast<std::int16_t>(std::lround(32767.0 * std::sin(phase)));
    Put16(img, rdata(kSineTable + 2 * k), static_cast<std::uint16_t>(sample));
  }
  DemoRng patches(0x7A77);
  for (std::uint32_t k = 0; k < kPatchCount * kPatchSize; ++k)
    img[rdata(kPatchTable + k)] = static_cast<std::uint8_t>(patches.Range(0, 255));
  static constexpr std::array<std::uint32_t, 3> kDebugTypes = {4, 1, 2};  // MISC, COFF, CodeView
  for (std::uint32_t k = 0; k < 3; ++k) {
    const std::uint32_t e = kDebugDirectory + 28 * k;
    Put32(img, e + 4, 0x3A5C0001);
    Put32(img, e + 12, kDebugTypes[k]);
    Put32(img, e + 16, kDebugBlockSize[k]);
    Put32(img, e + 20, 0);                             // not mapped
    Put32(img, e + 24, tailStart + kDebugBlockAt[k]);  // offsets 71704, 71732, 71760
  }

  // .data: the signature and the SysEx block in stored form: one message
  // F0 7E 7F 09 01 F7 (switch a module to its general sound set), then the end.
  PutText(img, kCmpSignature, "CMP");
  static constexpr std::array<std::uint8_t, 8> kInit = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00};
  std::copy(kInit.begin(), kInit.end(), img.begin() + kInitData);

  // The song section: a resource tree with one raw-data entry (the song table and
  // the songs as built), the table, the songs. The resource directory's size
  // follows the song area on every save, the entry's size does not; the section
  // is therefore not named .rsrc, so that tools which find resources by section
  // name do not read the songs after a grown area as further resource data.
  const std::uint32_t rsrc = kDemoSongSection;
  Put16(img, rsrc + 14, 1);   // root: one id entry
  Put32(img, rsrc + 16, 10);  // raw data
  Put32(img, rsrc + 20, 0x80000000u | 24);
  Put16(img, rsrc + 24 + 14, 1);
  Put32(img, rsrc + 24 + 16, 1);
  Put32(img, rsrc + 24 + 20, 0x80000000u | 48);
  Put16(img, rsrc + 48 + 14, 1);
  Put32(img, rsrc + 48 + 16, 0x409);
  Put32(img, rsrc + 48 + 20, 72);
  Put32(img, rsrc + 72, kSongTable + kAddressBias);
  Put32(img, rsrc + 76, end - kSongTable);

  for (int id = 0; id < kDemoSongs; ++id) {
    const auto i = static_cast<std::size_t>(id);
    const std::uint32_t entry = kSongTable + 16 * static_cast<std::uint32_t>(id);
    Put32(img, entry, offsets[i] + kAddressBias);
    Put32(img, entry + 4, static_cast<std::uint32_t>(packed[i].size()));
    Put32(img, entry + 8, static_cast<std::uint32_t>(id));  // carried through, never read
    Put32(img, entry + 12, 0x4E4F5347);                     // "GSON"
    std::copy(packed[i].begin(), packed[i].end(), img.begin() + offsets[i]);
  }

  std::copy(tail.begin(), tail.end(), img.begin() + tailStart);
  return img;
}
