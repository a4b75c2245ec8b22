#pragma once
// Whole-file reads and safe whole-file writes. Paths are UTF-8 strings in the
// platform's own form ("\" and drive letters on Windows, "/" elsewhere).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "common/bytes.h"

struct FileError {
  int code = 0;             // errno-style number, 0 when none
  std::string description;  // the system's text for it
};

// A message about a file the system refused: `heading`, a line break, then
// "Error N: text" with the system's number and text.
std::string FileErrorMessage(std::string_view heading, const FileError& error);
inline constexpr std::string_view kOpenErrorHeading = "Error opening file!";
inline constexpr std::string_view kReadErrorHeading = "Error reading file!";
inline constexpr std::string_view kSaveErrorHeading = "Error saving file!";

// A read that finds more bytes than its caller allows fails with this code (the
// system's "file too large").
inline constexpr int kTooLargeCode = EFBIG;
inline constexpr std::uint64_t kNoReadLimit = std::numeric_limits<std::uint64_t>::max();

// What a name in a folder is, its link not followed: a folder from someone else
// (a mod pack) is read, and a batch writes, only names that are absent or plain
// files, so that no name reaches outside its folder or into a device or a pipe.
enum class PathKind { Absent, PlainFile, Other };  // Other: a link, folder, device, pipe ...

// A file open for reading, closed when the object goes. Offsets and sizes are
// 64-bit, so a file past 2 GB is measured and read like any other. On failure each
// call returns false and fills `error` with the system's number and text; a read
// that finds the file ending before the bytes asked for leaves the code at 0.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path, FileError* error = nullptr);
  // The file's size in bytes; the read position is not moved.
  bool Size(std::uint64_t& size, FileError* error = nullptr);
  // Exactly `count` bytes at `offset`.
  bool ReadAt(std::uint64_t offset, std::size_t count, std::uint8_t* out, FileError* error = nullptr);
  // Everything from the first byte to the end of the file, at most `limit` bytes:
  // a longer file fails with kTooLargeCode as soon as the limit is passed.
  bool ReadAll(ByteBuffer& out, FileError* error = nullptr, std::uint64_t limit = kNoReadLimit);

 private:
  std::FILE* file_ = nullptr;
  bool moved_ = false;  // a read at an offset left the position elsewhere than the start
};

// Reads the whole file. On failure returns false and fills `error`.
bool ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error = nullptr);

// Reads `count` bytes at `offset`; false when the file cannot be opened or is too short.
bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::size_t count, ByteBuffer& out);

// Checks that the file can be written: creates it when it is missing and closes
// it again. An existing file keeps its content until WriteFileAtomic replaces it
// whole, so a write that fails later never leaves the user's file emptied.
bool CreateEmptyFile(const std::string& path, FileError* error = nullptr);

// Writes `size` bytes as the whole new content of `path`: written to a temporary
// file in the same folder, flushed, then renamed over the target. On failure the
// previous file is left as it was.
bool WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error = nullptr);
inline bool WriteFileAtomic(const std::string& path, const ByteBuffer& data, FileError* error = nullptr) {
  return WriteFileAtomic(path, data.data(), data.size(), error);
}

// True when a file (hidden ones included) of that path exists.
bool FileExists(const std::string& path);

// True when both paths name one existing file, however they are spelled (links,
// "./", hard links).
bool IsSameFile(const std::string& a, const std::string& b);

// Everything up to and including the last "\" or "/"; "" when there is none.
std::string FolderPart(std::string_view path);

// The path without its extension: when the last "." lies after the last
// separator ("\" or "/"), everything before it; otherwise the path unchanged.
std::string StripExtension(std::string_view path);

// The file operations of the command flows behind one interface, so that a test
// can put a disk of its own under a command (one whose writes fail part way, or
// one that records what was read and written). The methods are the real
// operations; the free functions above call them on RealDisk().
class Disk {
 public:
  virtual ~Disk() = default;

  // The whole file, at most `limit` bytes (see InputFile::ReadAll).
  virtual bool ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error,
                             std::uint64_t limit = kNoReadLimit);
  virtual PathKind KindOf(const std::string& path);
  virtual bool CreateEmptyFile(const std::string& path, FileError* error);
  virtual bool WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error);
  virtual bool FileExists(const std::string& path);

 protected:
  // Puts the new content into the temporary file that WriteFileAtomic made;
  // 0, or the errno-style code of the failure (the write then cleans up).
  virtual int WriteContent(std::FILE* file, const std::uint8_t* data, std::size_t size);
};

// The disk the program works on.
Disk& RealDisk();
