#include "app/output_kinds.h"

#include <algorithm>
#include <cstdint>

#include "bank/song_bank.h"
#include "common/bytes.h"

namespace {

// How many bytes at the start are looked at.
constexpr std::size_t kHeadSize = 32;

constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;

// A SysEx message begins the file: 0xF0, then data bytes (below 0x80) up to its
// 0xF7 or as far as the bytes looked at go. A BIN sequence whose division is 240
// also begins with 0xF0, but a status byte follows within its first records.
bool StartsWithSysEx(const ByteBuffer& head) {
  if (head.empty() || head[0] != kSysExStart) return false;
  for (std::size_t i = 1; i < head.size(); ++i) {
    if (head[i] == kSysExEnd) return true;
    if (head[i] >= 0x80) return false;
  }
  return true;
}

OutputKind KindOfHead(const ByteBuffer& head) {
  if (BytesEqual(head, 0, "MThd")) return OutputKind::Midi;
  if (BytesEqual(head, 0, "RIFF") && BytesEqual(head, 8, "WAVE")) return OutputKind::Audio;
  if (BytesEqual(head, 0, "fLaC") || BytesEqual(head, 0, "OggS")) return OutputKind::Audio;
  if (StartsWithSysEx(head)) return OutputKind::SysEx;
  return OutputKind::Unknown;
}

}  // namespace

const char* OutputKindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::Unknown: return "a file";
    case OutputKind::Library: return "a music library";
    case OutputKind::Program: return "a program file";
    case OutputKind::Midi: return "a MIDI file";
    case OutputKind::SysEx: return "a SysEx file";
    case OutputKind::Audio: return "an audio file";
    case OutputKind::Bin: return "a BIN file";
    case OutputKind::Packed: return "a packed song file";
    case OutputKind::Manifest: return "a mod pack manifest";
  }
  return "a file";
}

OutputKind KindOfExistingFile(Disk& disk, const std::string& path) {
  FileInfo target;
  if (!disk.InspectOutput(path, target) || target.type != FileType::Regular || target.size == 0)
    return OutputKind::Unknown;
  InputFile file;
  FileInfo opened;
  // Only the file the output would replace is read, never a stream, and not
  // another file that took its name meanwhile.
  if (!disk.OpenOutputForReading(path, file, nullptr) || !file.Info(opened) || opened.type != FileType::Regular ||
      !SameFile(opened, target))
    return OutputKind::Unknown;
  LibrarySignatures signatures = LibrarySignatures::NotAProgram;
  if (!ReadLibrarySignatures(file, signatures)) return OutputKind::Unknown;
  if (signatures == LibrarySignatures::Library) return OutputKind::Library;
  if (signatures == LibrarySignatures::NotALibrary) return OutputKind::Program;
  ByteBuffer head(static_cast<std::size_t>(std::min<std::uint64_t>(opened.size, kHeadSize)));
  if (!file.ReadAt(0, head.size(), head.data())) return OutputKind::Unknown;
  return KindOfHead(head);
}

OutputKind KindOfContent(const ByteBuffer& bytes) {
  switch (CheckLibrarySignatures(bytes)) {
    case LibrarySignatures::Library: return OutputKind::Library;
    case LibrarySignatures::NotALibrary: return OutputKind::Program;
    case LibrarySignatures::NotAProgram: break;
  }
  const auto headEnd = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kHeadSize));
  return KindOfHead(ByteBuffer(bytes.begin(), headEnd));
}
