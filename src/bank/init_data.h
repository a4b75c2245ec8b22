#pragma once
// The library's SysEx init-data block: 24 bytes at 76872 in stored form.
#include <optional>
#include <string>

#include "common/bytes.h"

inline constexpr std::size_t kMaxInitDataFileSize = 21;
inline constexpr const char* kInitDataTooLongText = "You can't insert more than 21 bytes!";

// The messages of the block, back to back; a single byte 0 when the block is empty.
// An empty buffer when the image is too short to hold the block (no library loaded).
ByteBuffer DecodeInitDataBlock(const ByteBuffer& image);

// Whether the bytes of a .syx file are closed SysEx messages, back to back (each
// 0xF0, data bytes below 0x80, 0xF7), as a dump writes them; an empty file and a
// single byte 0 (an empty block) are too. "" when they are, else a short reason in
// lower case. The block stores other bytes as well (see below), but they are no
// SysEx data that a device takes.
std::string InitDataFault(const ByteBuffer& fileBytes);

// Replaces the block from the bytes of a .syx file. Returns the error text to show
// (the block unchanged), or nothing on success. Refused: no library loaded, a file of
// more than 21 bytes, and data whose stored form would not fit the 24 bytes.
std::optional<std::string> EncodeInitDataBlock(ByteBuffer& image, const ByteBuffer& fileBytes);
