#include "bank/song_bank.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "common/file_io.h"
#include "common/messages.h"

namespace {

// Fixed positions of the library's PE header fields that the rebuild rewrites.
constexpr std::int64_t kImageSizeField = 208;
constexpr std::int64_t kResourceSizeField = 268;
constexpr std::int64_t kRelocDirectoryField = 288;
constexpr std::int64_t kSongSectionVirtualSizeField = 544;
constexpr std::int64_t kSongSectionRawSizeField = 552;
constexpr std::int64_t kRelocSectionAddressField = 588;
constexpr std::int64_t kTailStartField = 596;
constexpr std::int64_t kDebugOffsetFields[3] = {71704, 71732, 71760};
// Where the game's library has its debug data blocks, from the tail's start.
constexpr std::int64_t kDebugOffsetDeltas[3] = {0x1600, 0x1710, 0x1B10};
constexpr std::int64_t kSongSectionRawStart = 88576;
constexpr std::int64_t kSongSectionRawStartField = 556;
// Where the song section is mapped: its raw data plus the song addresses' bias.
constexpr std::uint64_t kSongSectionAddress = kSongSectionRawStart + kSongAddressBias;
// The rebuild maps the relocations at the first page behind the song section,
// 0x5000 past the page the song area ends in, and ends the image 0x2000 after it.
constexpr std::int64_t kRelocAddressPastPage = 0x5000;
constexpr std::int64_t kImageEndPastPage = 0x7000;
constexpr std::uint64_t kRelocSectionRoom = kImageEndPastPage - kRelocAddressPastPage;

// The PE header lies where the fields above expect it: its offset at 0x3C, the
// "PE" signature, six sections (the songs are the fifth, the relocations the last)
// and a 224-byte optional header, then the section table.
constexpr std::int64_t kPeOffsetField = 0x3C;
constexpr std::int64_t kPeHeader = 128;
constexpr std::int64_t kSectionCountField = kPeHeader + 6;
constexpr std::int64_t kOptionalHeaderSizeField = kPeHeader + 20;
constexpr std::int64_t kOptionalHeaderSize = 224;
constexpr std::int64_t kSectionTable = kPeHeader + 24 + kOptionalHeaderSize;  // 376
constexpr int kSectionCount = 6;
constexpr int kSongSection = 4;   // the fifth
constexpr int kRelocSection = 5;  // the sixth, whose raw data starts the tail
constexpr std::int64_t kSectionHeaderSize = 40;
// The three debug directory entries whose data the rebuild moves with the tail:
// the size of each entry's data lies 8 bytes before its file offset.
constexpr std::int64_t kDebugSizeBeforeOffset = 8;

// The rebuilt image must still hold every fixed field written into it.
constexpr std::int64_t kLastFixedFieldEnd = kSongTableOffset + kSongCount * kSongTableEntrySize;

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

constexpr std::int64_t AlignUp(std::int64_t value, std::int64_t n) { return (value + n - 1) / n * n; }

std::string WithSongId(const std::string& text, int id) { return text + SongIdSuffix(id); }

BankResult Fail(std::string text) { return BankResult{false, std::move(text)}; }

constexpr const char* kNotPeText = "Not a Win32 DLL!";
constexpr const char* kWrongDllText = "Wrong DLL!";

// The refusal of a file whose signatures are not a library's.
BankResult SignaturesResult(LibrarySignatures signatures) {
  switch (signatures) {
    case LibrarySignatures::NotAProgram: return Fail(kNotPeText);
    case LibrarySignatures::NotALibrary: return Fail(kWrongDllText);
    case LibrarySignatures::Library: break;
  }
  return {};
}
constexpr const char* kTooShortText = "The DLL is too short to hold the song table!";
constexpr const char* kDamagedText = "The DLL image is damaged!";
constexpr const char* kTooLargeText = "The songs are too large for a DLL!";
constexpr const char* kFileTooLargeText = "The DLL is larger than 2 GB, which no music library is!";

BankResult Damaged(const std::string& detail) { return Fail("The DLL is truncated or damaged: " + detail + "!"); }

std::uint64_t U16At(const ByteBuffer& image, std::int64_t offset) {
  if (!InBounds(image.size(), offset, 2)) return 0;
  const auto at = static_cast<std::size_t>(offset);
  return static_cast<std::uint64_t>(image[at] | (image[at + 1] << 8));
}

std::uint64_t U32At(const ByteBuffer& image, std::int64_t offset) {
  std::uint32_t v = 0;
  ReadU32LE(image, offset, v);
  return v;
}

SongTableEntry ReadTableEntry(const ByteBuffer& image, int id) {
  const std::uint8_t* p = image.data() + kSongTableOffset + static_cast<std::ptrdiff_t>(id) * kSongTableEntrySize;
  SongTableEntry entry;
  entry.songAddress = GetU32LE(p);
  entry.packedSize = GetU32LE(p + 4);
  for (std::size_t i = 0; i < entry.rest.size(); ++i) entry.rest[i] = p[8 + i];
  return entry;
}

void WriteTableEntry(ByteBuffer& image, int id, const SongTableEntry& entry) {
  std::uint8_t* p = image.data() + kSongTableOffset + static_cast<std::ptrdiff_t>(id) * kSongTableEntrySize;
  PutU32LE(p, entry.songAddress);
  PutU32LE(p + 4, entry.packedSize);
  for (std::size_t i = 0; i < entry.rest.size(); ++i) p[8 + i] = entry.rest[i];
}

ByteBuffer CopyBytes(const ByteBuffer& image, std::int32_t offset, std::int32_t size) {
  auto first = image.begin() + offset;
  return ByteBuffer(first, first + size);
}

// Checks the song table held in `image` against a file of `fileSize` bytes and
// gives each song's offset and size.
BankResult CheckSongTable(const ByteBuffer& image, std::uint64_t fileSize,
                          std::array<SongTableEntry, kSongCount>& table, std::array<std::int32_t, kSongCount>& offsets,
                          std::array<std::int32_t, kSongCount>& sizes) {
  for (int id = 0; id < kSongCount; ++id) {
    const auto i = static_cast<std::size_t>(id);
    table[i] = ReadTableEntry(image, id);
    const std::int64_t offset = static_cast<std::int64_t>(table[i].songAddress) - kSongAddressBias;
    const auto size = static_cast<std::int32_t>(table[i].packedSize);
    if (size < 0) return Fail(WithSongId("The song table holds a negative song size!", id));
    if (offset < 0 || offset > kInt32Max || static_cast<std::uint64_t>(offset + size) > fileSize)
      return Fail(WithSongId("The song table points outside the DLL!", id));
    offsets[i] = static_cast<std::int32_t>(offset);
    sizes[i] = size;
  }
  // The rebuild clears everything from song 0 onwards: song 0 must come first, and
  // behind the song table, or a save would wipe the headers or songs before it.
  if (offsets[0] < kMinimumLibrarySize) return Fail(WithSongId("The song table points into the DLL's header area!", 0));
  for (int id = 1; id < kSongCount; ++id)
    if (offsets[static_cast<std::size_t>(id)] < offsets[0])
      return Fail(WithSongId("A song lies before song 0 in the DLL!", id));

  return {};
}

// Checks everything of the file that a save relies on, in `head` (at least the
// first kMinimumLibrarySize bytes) against a file of `fileSize` bytes whose first
// song starts at `firstSong`: a library cut short, with a damaged header, or laid
// out in a way the rebuild cannot carry through is refused at load, before any
// edit, instead of at the save after them. "" when it passes, else what is wrong.
std::string LayoutFault(const ByteBuffer& head, std::uint64_t fileSize, std::int64_t firstSong) {
  if (U32At(head, kPeOffsetField) != kPeHeader || !BytesEqual(head, kPeHeader, std::string_view("PE\0\0", 4)) ||
      U16At(head, kSectionCountField) != kSectionCount ||
      U16At(head, kOptionalHeaderSizeField) != kOptionalHeaderSize ||
      U32At(head, kSongSectionRawStartField) != kSongSectionRawStart)
    return "its PE header is not laid out as a music library's";
  std::uint64_t imageEnd = 0;
  for (int i = 0; i < kSectionCount; ++i) {
    const std::int64_t at = kSectionTable + i * kSectionHeaderSize;
    const std::uint64_t virtualSize = U32At(head, at + 8);
    const std::uint64_t virtualAddress = U32At(head, at + 12);
    const std::uint64_t rawSize = U32At(head, at + 16);
    const std::uint64_t rawStart = U32At(head, at + 20);
    if (rawStart + rawSize > fileSize) return "section " + std::to_string(i + 1) + " ends past the end of the file";
    // The rebuild keeps the sections before the songs where they are, in the file
    // and in memory, and lays the songs and the relocations out anew behind them.
    if (i < kSongSection &&
        (rawStart + rawSize > kSongSectionRawStart || virtualAddress + virtualSize > kSongSectionAddress))
      return "section " + std::to_string(i + 1) + " overlaps its songs";
    imageEnd = std::max(imageEnd, virtualAddress + virtualSize);
  }
  // The song table's addresses are the songs' file offsets plus kSongAddressBias:
  // the song section is mapped at that distance from its raw data.
  if (U32At(head, kSectionTable + kSongSection * kSectionHeaderSize + 12) != kSongSectionAddress)
    return "its song section does not lie at the address its song table assumes";
  if (U32At(head, kSectionTable + kRelocSection * kSectionHeaderSize + 8) > kRelocSectionRoom)
    return "its relocation section is larger than a music library's";
  if (U32At(head, kImageSizeField) < imageEnd) return "its image size is smaller than its sections";
  // The tail starts with the relocation section's raw data (its start is the
  // section's raw offset, checked against the file's end above).
  const std::uint64_t tail = U32At(head, kTailStartField);
  if (static_cast<std::int64_t>(tail) < firstSong) return "its relocation data starts before its songs";
  for (std::int64_t field : kDebugOffsetFields) {
    const std::uint64_t size = U32At(head, field - kDebugSizeBeforeOffset);
    const std::uint64_t start = U32At(head, field);
    if (size == 0) continue;
    if (start + size > fileSize) return "its debug data ends past the end of the file";
    if (start < tail) return "its debug data lies before its relocation data";
  }
  return {};
}

BankResult CheckLayout(const ByteBuffer& head, std::uint64_t fileSize, std::int64_t firstSong) {
  const std::string fault = LayoutFault(head, fileSize, firstSong);
  return fault.empty() ? BankResult{} : Damaged(fault);
}

// The load's checks on a whole image: what a load of these bytes would say.
BankResult CheckImage(const ByteBuffer& image) {
  if (BankResult checked = SignaturesResult(CheckLibrarySignatures(image)); !checked.ok) return checked;
  if (image.size() < static_cast<std::size_t>(kMinimumLibrarySize)) return Fail(kTooShortText);
  std::array<SongTableEntry, kSongCount> table{};
  std::array<std::int32_t, kSongCount> offsets{};
  std::array<std::int32_t, kSongCount> sizes{};
  if (BankResult checked = CheckSongTable(image, image.size(), table, offsets, sizes); !checked.ok) return checked;
  return CheckLayout(image, image.size(), offsets[0]);
}

}  // namespace

LibrarySignatures CheckLibrarySignatures(const ByteBuffer& image) {
  if (!BytesEqual(image, 0, kProgramSignature)) return LibrarySignatures::NotAProgram;
  if (!BytesEqual(image, kCmpSignatureOffset, kLibrarySignature)) return LibrarySignatures::NotALibrary;
  return LibrarySignatures::Library;
}

bool ReadLibrarySignatures(InputFile& file, LibrarySignatures& out, FileError* error) {
  // Reads `text.size()` bytes at `offset`: true when they are `text`; a file that
  // ends before them leaves `failed` false.
  bool failed = false;
  const auto matches = [&](std::uint64_t offset, std::string_view text) {
    FileError readError;
    std::uint8_t bytes[8] = {};
    if (file.ReadAt(offset, text.size(), bytes, &readError)) return std::memcmp(bytes, text.data(), text.size()) == 0;
    if (readError.code != 0) {
      failed = true;
      if (error) *error = readError;
    }
    return false;
  };
  out = LibrarySignatures::NotAProgram;
  if (!matches(0, kProgramSignature)) return !failed;
  out = LibrarySignatures::NotALibrary;
  if (!matches(static_cast<std::uint64_t>(kCmpSignatureOffset), kLibrarySignature)) return !failed;
  out = LibrarySignatures::Library;
  return true;
}

BankResult LoadBankImage(SongBank& bank, ByteBuffer image, const std::string& path) {
  if (BankResult checked = SignaturesResult(CheckLibrarySignatures(image)); !checked.ok) return checked;
  if (image.size() < static_cast<std::size_t>(kMinimumLibrarySize)) return Fail(kTooShortText);

  std::array<SongTableEntry, kSongCount> table{};
  std::array<std::int32_t, kSongCount> offsets{};
  std::array<std::int32_t, kSongCount> sizes{};
  if (BankResult checked = CheckSongTable(image, image.size(), table, offsets, sizes); !checked.ok) return checked;
  if (BankResult checked = CheckLayout(image, image.size(), offsets[0]); !checked.ok) return checked;

  std::array<SongSlot, kSongCount> slots{};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    slots[i].fileOffset = offsets[i];
    slots[i].size = sizes[i];
    slots[i].data = CopyBytes(image, offsets[i], sizes[i]);
    slots[i].modified = false;
  }

  bank.path = path;
  bank.image = std::move(image);
  bank.songCount = static_cast<std::int16_t>(kSongCount);
  bank.table = table;
  bank.slots = std::move(slots);
  bank.savedInitData = StoredInitData(bank.image);
  bank.file = FileInfo{};
  ++bank.imageVersion;
  return {};
}

BankResult LoadBank(SongBank& bank, const std::string& path, const std::function<void()>& onChecksPassed, Disk& disk) {
  InputFile file;
  FileError error;
  if (!disk.OpenInput(path, file, &error)) return Fail(FileErrorMessage(kOpenErrorHeading, error));
  const auto readFailed = [&error] {
    if (error.code == kTooLargeCode) return Fail(kFileTooLargeText);
    if (error.code == 0) error = FileError{EIO, std::strerror(EIO)};
    return Fail(FileErrorMessage(kReadErrorHeading, error));
  };
  FileInfo info;
  if (!file.Info(info, &error)) return readFailed();

  if (info.type != FileType::Regular) {
    // A pipe or a device has no size to check first: its signatures are checked as
    // soon as they are read, the rest is read no further than the largest library.
    ByteBuffer image;
    if (!file.ReadOn(kCmpSignatureOffset + 3, image, &error)) return readFailed();
    if (BankResult checked = SignaturesResult(CheckLibrarySignatures(image)); !checked.ok) return checked;
    if (!file.ReadOn(kMaximumLibrarySize + 1 - image.size(), image, &error)) return readFailed();
    if (image.size() > kMaximumLibrarySize) return Fail(kFileTooLargeText);
    SongBank loaded;
    if (BankResult checked = LoadBankImage(loaded, std::move(image), path); !checked.ok) return checked;
    if (onChecksPassed) onChecksPassed();
    bank = std::move(loaded);
    return {};
  }

  LibrarySignatures signatures = LibrarySignatures::NotAProgram;
  if (!ReadLibrarySignatures(file, signatures, &error)) return readFailed();
  if (BankResult checked = SignaturesResult(signatures); !checked.ok) return checked;

  // The size, the song table and the layout are checked before loading starts, so
  // that a refused file never shows the load as under way, and a file too long for
  // a library is never read.
  const std::uint64_t fileSize = info.size;
  if (fileSize < static_cast<std::uint64_t>(kMinimumLibrarySize)) return Fail(kTooShortText);
  if (fileSize > kMaximumLibrarySize) return Fail(kFileTooLargeText);
  {
    ByteBuffer head(static_cast<std::size_t>(kMinimumLibrarySize));
    std::array<SongTableEntry, kSongCount> table{};
    std::array<std::int32_t, kSongCount> offsets{};
    std::array<std::int32_t, kSongCount> sizes{};
    if (!file.ReadAt(0, head.size(), head.data(), &error)) return readFailed();
    if (BankResult checked = CheckSongTable(head, fileSize, table, offsets, sizes); !checked.ok) return checked;
    if (BankResult checked = CheckLayout(head, fileSize, offsets[0]); !checked.ok) return checked;
  }

  if (onChecksPassed) onChecksPassed();

  ByteBuffer image;
  if (!file.ReadAll(image, &error, kMaximumLibrarySize)) return readFailed();
  BankResult loaded = LoadBankImage(bank, std::move(image), path);
  if (loaded.ok) bank.file = info;
  return loaded;
}

BankResult RebuildBank(const SongBank& bank, RebuiltBank& out) {
  if (!IsLoaded(bank)) return Fail(kNoLibraryText);
  const auto imageSize = static_cast<std::int64_t>(bank.image.size());

  // 1. The tail: relocations and debug data, from the offset stored at 596 to the end.
  std::uint32_t tailField = 0;
  if (!ReadU32LE(bank.image, kTailStartField, tailField)) return Fail(kDamagedText);
  const std::int64_t tailStart = static_cast<std::int32_t>(tailField);
  const std::int64_t first = bank.slots[0].fileOffset;
  if (tailStart < 0 || tailStart > imageSize)
    return Fail("The DLL's relocation data lies outside the file! The DLL cannot be saved.");
  if (first < kMinimumLibrarySize || first > imageSize) return Fail(kDamagedText);
  if (tailStart < first) return Fail("The DLL's relocation data lies before its songs! The DLL cannot be saved.");

  // 2. Lay the songs out again in id order, each on a 4-byte boundary.
  std::array<std::int32_t, kSongCount> offsets{};
  std::int64_t pos = first;
  for (int id = 0; id < kSongCount; ++id) {
    const SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
    if (slot.size < 0 || static_cast<std::uint64_t>(slot.size) > slot.data.size())
      return Fail(WithSongId("The song data is damaged! The DLL cannot be saved.", id));
    pos = AlignUp(pos, 4);
    if (pos > kInt32Max) return Fail(kTooLargeText);
    offsets[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(pos);
    pos += slot.size;
  }

  // 3. The song area ends at the first value not below pos that is 408 modulo 2048;
  // 4. the tail follows on the next 512-byte boundary.
  const std::int64_t end = pos + ((0x998 - pos) & 0x7FF);
  const std::int64_t newTail = AlignUp(end, 512);
  const std::int64_t page = AlignUp(end, 4096);
  const std::int64_t tailLength = imageSize - tailStart;
  const std::int64_t newLength = newTail + tailLength;
  if (newLength > kInt32Max || page + kImageEndPastPage > kInt32Max) return Fail(kTooLargeText);
  if (newLength < kLastFixedFieldEnd || newLength < kDebugOffsetFields[2] + 4) return Fail(kDamagedText);
  // The debug data moves with the tail: each block keeps its place in it (in the
  // game's library kDebugOffsetDeltas from the tail's start, where an entry
  // without data is put as well).
  std::array<std::int64_t, 3> debugOffsets{};
  for (std::size_t k = 0; k < debugOffsets.size(); ++k) {
    const std::int64_t field = kDebugOffsetFields[k];
    const bool hasData = U32At(bank.image, field - kDebugSizeBeforeOffset) != 0;
    debugOffsets[k] =
        newTail + (hasData ? static_cast<std::int64_t>(U32At(bank.image, field)) - tailStart : kDebugOffsetDeltas[k]);
    if (debugOffsets[k] < 0 || debugOffsets[k] > kInt32Max) return Fail(kTooLargeText);
  }

  // 5. Build the new image aside: everything before song 0, zeros up to the tail, the tail.
  ByteBuffer image(static_cast<std::size_t>(newLength), 0);
  std::copy(bank.image.begin(), bank.image.begin() + first, image.begin());
  std::copy(bank.image.begin() + tailStart, bank.image.end(), image.begin() + newTail);

  // 6. The song table.
  std::array<SongTableEntry, kSongCount> table = bank.table;
  for (int id = 0; id < kSongCount; ++id) {
    const auto i = static_cast<std::size_t>(id);
    table[i].songAddress = static_cast<std::uint32_t>(offsets[i] + kSongAddressBias);
    table[i].packedSize = static_cast<std::uint32_t>(bank.slots[i].size);
    WriteTableEntry(image, id, table[i]);
  }

  // 7. The songs.
  for (std::size_t i = 0; i < bank.slots.size(); ++i) {
    const SongSlot& slot = bank.slots[i];
    std::copy(slot.data.begin(), slot.data.begin() + slot.size, image.begin() + offsets[i]);
  }

  // 8. The header fields that follow the song area's size.
  const auto u32 = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
  const std::int64_t areaSize = end - kSongSectionRawStart;
  bool written = WriteU32LE(image, kResourceSizeField, u32(areaSize)) &&
                 WriteU32LE(image, kSongSectionVirtualSizeField, u32(areaSize)) &&
                 WriteU32LE(image, kImageSizeField, u32(page + kImageEndPastPage)) &&
                 WriteU32LE(image, kRelocDirectoryField, u32(page + kRelocAddressPastPage)) &&
                 WriteU32LE(image, kRelocSectionAddressField, u32(page + kRelocAddressPastPage)) &&
                 WriteU32LE(image, kSongSectionRawSizeField, u32(AlignUp(areaSize, 512))) &&
                 WriteU32LE(image, kTailStartField, u32(newTail));
  for (std::size_t k = 0; k < debugOffsets.size(); ++k)
    written = written && WriteU32LE(image, kDebugOffsetFields[k], u32(debugOffsets[k]));
  if (!written) return Fail(kDamagedText);

  // 9. What is written is what the tool itself would load: checked here, in
  // memory, before any file is touched.
  if (BankResult checked = CheckImage(image); !checked.ok)
    return Fail("The DLL cannot be saved: the library it would write does not load again." + std::string(kCrLf) +
                checked.error);

  out.image = std::move(image);
  out.table = table;
  out.offsets = offsets;
  return {};
}

void AdoptRebuild(SongBank& bank, RebuiltBank rebuilt) {
  bank.image = std::move(rebuilt.image);
  bank.table = rebuilt.table;
  for (std::size_t i = 0; i < bank.slots.size(); ++i) {
    bank.slots[i].fileOffset = rebuilt.offsets[i];
    bank.slots[i].modified = false;
  }
  bank.savedInitData = StoredInitData(bank.image);
  ++bank.imageVersion;
}

BankResult SaveBank(SongBank& bank) {
  RebuiltBank rebuilt;
  BankResult result = RebuildBank(bank, rebuilt);
  if (result.ok) AdoptRebuild(bank, std::move(rebuilt));
  return result;
}

void SetSongData(SongBank& bank, int id, ByteBuffer bytes, std::int32_t length) {
  if (id < 0 || id >= kSongCount) return;
  // The slot never claims more bytes than it holds.
  if (length < 0) length = 0;
  if (static_cast<std::uint64_t>(length) > bytes.size()) length = static_cast<std::int32_t>(bytes.size());
  SongSlot& slot = bank.slots[static_cast<std::size_t>(id)];
  slot.data = std::move(bytes);
  slot.size = length;
  slot.modified = true;
}

bool OriginalSong(const SongBank& bank, int id, SongSlot& original) {
  if (id < 0 || id >= kSongCount || !IsLoaded(bank)) return false;
  const auto i = static_cast<std::size_t>(id);
  const std::int64_t offset = static_cast<std::int64_t>(bank.table[i].songAddress) - kSongAddressBias;
  const auto size = static_cast<std::int32_t>(bank.table[i].packedSize);
  if (offset > kInt32Max || !InBounds(bank.image.size(), offset, size)) return false;
  original.fileOffset = static_cast<std::int32_t>(offset);
  original.size = size;
  original.data = CopyBytes(bank.image, original.fileOffset, size);
  original.modified = false;
  return true;
}

void RestoreSong(SongBank& bank, int id) {
  SongSlot original;
  if (OriginalSong(bank, id, original)) bank.slots[static_cast<std::size_t>(id)] = std::move(original);
}

bool AnySongModified(const SongBank& bank) {
  for (int id = 0; id < bank.songCount && id < kSongCount; ++id)
    if (bank.slots[static_cast<std::size_t>(id)].modified) return true;
  return false;
}

ByteBuffer StoredInitData(const ByteBuffer& image) {
  if (!InBounds(image.size(), kInitDataOffset, kInitDataSize)) return {};
  return CopyBytes(image, kInitDataOffset, kInitDataSize);
}

bool InitDataModified(const SongBank& bank) {
  return IsLoaded(bank) && StoredInitData(bank.image) != bank.savedInitData;
}

std::string SongCode(int id) {
  if (id < 0 || id >= kSongCount) return {};
  const int piece = id % kPieceCount;
  std::string code;
  code += static_cast<char>(70 + id / kPieceCount);
  code += "M ";
  code += static_cast<char>('0' + piece / 10);
  code += static_cast<char>('0' + piece % 10);
  return code;
}

std::string SongName(int id, bool useLongTitles) {
  if (id < 0 || id >= kSongCount) return {};
  const auto& titles = useLongTitles ? LongTitleList : ShortTitleList;
  return SongCode(id) + ' ' + std::string(titles[static_cast<std::size_t>(id % kPieceCount)]);
}

std::string SafeFileName(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!keep) c = '_';
  }
  return out;
}
