#pragma once
// The opened music library in memory: its byte image, the song table and one
// slot per song, with loading, the rebuild on save and the song names.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/file_io.h"

inline constexpr int kSongCount = 112;
inline constexpr int kPieceCount = 56;
inline constexpr std::int32_t kSongAddressBias = 0x5600;
inline constexpr std::int32_t kSongTableOffset = 92200;
inline constexpr std::int32_t kSongTableEntrySize = 16;
inline constexpr std::int32_t kCmpSignatureOffset = 76864;
inline constexpr std::int32_t kInitDataOffset = 76872;
inline constexpr std::int32_t kInitDataSize = 24;
inline constexpr std::int32_t kMinimumLibrarySize = kSongTableOffset + kSongCount * kSongTableEntrySize;  // 93992
// The rebuild works with signed 32-bit offsets: no library is longer.
inline constexpr std::uint64_t kMaximumLibrarySize = 0x7FFFFFFF;

// The signatures a library is told by: "MZ" at its start, as every Windows program
// file has, and "CMP" at kCmpSignatureOffset, which only the music library has.
inline constexpr std::string_view kProgramSignature = "MZ";
inline constexpr std::string_view kLibrarySignature = "CMP";
enum class LibrarySignatures { NotAProgram, NotALibrary, Library };
// What the signatures of a whole image say.
LibrarySignatures CheckLibrarySignatures(const ByteBuffer& image);
// The same for an open file, read at the two places only (five bytes); a file too
// short for a signature lacks it. False (and `error`) when the file cannot be read.
bool ReadLibrarySignatures(InputFile& file, LibrarySignatures& out, FileError* error = nullptr);

struct SongTableEntry {
  std::uint32_t songAddress = 0;
  std::uint32_t packedSize = 0;
  std::array<std::uint8_t, 8> rest{};  // not interpreted, written back unchanged
};

struct SongSlot {
  std::int32_t fileOffset = 0;
  std::int32_t size = 0;
  ByteBuffer data;
  bool modified = false;
};

struct SongBank {
  std::string path;
  ByteBuffer image;
  std::int16_t songCount = 0;
  std::array<SongTableEntry, kSongCount> table{};
  std::array<SongSlot, kSongCount> slots{};
  // Counts the images the bank has held: every load and every save makes a new
  // one, so that an edit kept for undo knows which image its modified flags were
  // about.
  std::uint32_t imageVersion = 0;
  // The SysEx init-data block's stored bytes as the file held them at the last
  // load or save (see InitDataModified).
  ByteBuffer savedInitData;
  // The file at `path` as it was when it was loaded or saved (type Absent when the
  // library came from memory or a stream), to tell whether it changed since.
  FileInfo file;
};

struct BankResult {
  bool ok = true;
  std::string error;  // the text to show when !ok
};

// Loads and checks the library at `path`, read through `disk`. `onChecksPassed`
// runs after the checks and before the whole file is read (a stream, which has no
// size to go by, is read first and checked after). Checked are the "MZ" and "CMP"
// signatures, then everything a later save relies on: the song table, the PE
// header the rebuild writes into, every section's raw data, the relocation data
// (the tail) and the debug data inside the file, and the image size. A library
// longer than kMaximumLibrarySize is refused before it is read. On error the bank
// is unchanged.
BankResult LoadBank(SongBank& bank, const std::string& path, const std::function<void()>& onChecksPassed = {},
                    Disk& disk = RealDisk());

// The same on a library image already in memory (no checks-passed report).
BankResult LoadBankImage(SongBank& bank, ByteBuffer image, const std::string& path);

// A library image rebuilt from the slots, not yet the bank's own.
struct RebuiltBank {
  ByteBuffer image;
  std::array<SongTableEntry, kSongCount> table{};
  std::array<std::int32_t, kSongCount> offsets{};  // of each song in `image`
};

// Rebuilds the library image from the slots of `bank`, which stays as it is, and
// checks the result with the checks of a load: an image that the load would
// refuse is refused here, with the load's reason, before anything is written.
// Every layout the load accepts rebuilds (songs too large for a library aside).
BankResult RebuildBank(const SongBank& bank, RebuiltBank& out);
// Makes a rebuild of `bank` its own (once the file is written): the image, the
// table and the songs' offsets; no song is modified any more.
void AdoptRebuild(SongBank& bank, RebuiltBank rebuilt);
// RebuildBank, then AdoptRebuild. On error the bank is unchanged.
BankResult SaveBank(SongBank& bank);

inline constexpr const char* kNoLibraryText = "No DLL loaded!";

// True once a library has been loaded into the bank.
inline bool IsLoaded(const SongBank& bank) { return bank.songCount > 0; }

void SetSongData(SongBank& bank, int id, ByteBuffer bytes, std::int32_t length);
// The slot as the library image holds it since the last load or save: what
// RestoreSong gives back, and what a replaced song is compared with. False when
// there is no such song (no library, an id out of range, a table entry that
// points outside the image).
bool OriginalSong(const SongBank& bank, int id, SongSlot& original);
void RestoreSong(SongBank& bank, int id);
bool AnySongModified(const SongBank& bank);
// The SysEx init-data block's 24 stored bytes in `image`; empty when the image is
// too short to hold them.
ByteBuffer StoredInitData(const ByteBuffer& image);
// The block differs from what the file held at the last load or save: unsaved work
// as much as a modified song.
bool InitDataModified(const SongBank& bank);

extern const std::array<std::string_view, kPieceCount> ShortTitleList;
extern const std::array<std::string_view, kPieceCount> LongTitleList;

std::string SongName(int id, bool useLongTitles);
// The song's short name without its title, "FM 04" or "GM 04": how the undo steps
// and the mod packs name a song.
std::string SongCode(int id);
std::string SafeFileName(std::string_view text);
