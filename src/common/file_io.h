#pragma once
// Whole-file reads and safe whole-file writes. Paths are UTF-8 strings in the
// platform's own form ("\" and drive letters on Windows, "/" elsewhere).
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

struct FileError {
  int code = 0;             // errno-style number, 0 when none
  std::string description;  // the system's text for it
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

// Everything up to and including the last "\" or "/"; "" when there is none.
std::string FolderPart(std::string_view path);

// The path without its extension: when the last "." lies after the last
// separator ("\" or "/"), everything before it; otherwise the path unchanged.
std::string StripExtension(std::string_view path);

// Test hook: when set, WriteFileAtomic fails after writing this many bytes
// (simulates a full disk). -1 turns it off.
void SetWriteFailureAfterBytesForTesting(std::int64_t bytes);
