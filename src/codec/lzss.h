#pragma once
// Packed songs: an 8-byte header (packedLength, unpackedLength, little-endian)
// followed by an LZSS stream with a 4096-byte ring.
#include <cstdint>

#include "common/bytes.h"

inline constexpr std::int32_t kPackedHeaderSize = 8;

// Unpacks a whole packed song (header and stream) of `inputSize` valid bytes into
// `output`, sized to exactly unpackedLength. Returns unpackedLength, 0 on failure.
std::int32_t DecompressSong(std::int32_t inputSize, const ByteBuffer& packed, ByteBuffer& output);

// Packs `length` bytes of `input` store-only (literals). Returns the bytes written,
// header included; 0 on failure.
std::int32_t CompressSong(std::int32_t length, const ByteBuffer& input, ByteBuffer& output);
