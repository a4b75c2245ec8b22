#pragma once
// The library's SysEx init-data block: 24 bytes at 76872 in stored form.
#include <optional>
#include <string>

#include "common/bytes.h"

inline constexpr std::size_t kMaxInitDataFileSize = 21;

// The messages of the block, back to back; a single byte 0 when the block is empty.
ByteBuffer DecodeInitDataBlock(const ByteBuffer& image);

// Replaces the block from the bytes of a .syx file. Returns the error text to show
// (the block unchanged), or nothing on success.
std::optional<std::string> EncodeInitDataBlock(ByteBuffer& image, const ByteBuffer& fileBytes);
