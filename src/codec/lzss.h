#pragma once
// Packed songs: an 8-byte header (packedLength, unpackedLength, little-endian u32,
// both below 2^31) followed by an LZSS stream with a 4096-byte ring.
//
// The stream is a series of groups: a flag byte, then up to eight items, one per
// flag bit from the least significant up. Bit 1: a literal byte. Bit 0: a reference
// b1 b2 to ring position b1 + (b2 & 0xF0) * 16, length (b2 & 0x0F) + 3. The ring
// starts zero-filled with the write position at 0xFEE; every output byte is also
// stored in the ring.
#include <cstdint>

#include "common/bytes.h"

inline constexpr std::int32_t kPackedHeaderSize = 8;
inline constexpr std::int32_t kRingSize = 4096;
inline constexpr std::int32_t kRingStart = 0xFEE;
inline constexpr std::int32_t kMinMatch = 3;
inline constexpr std::int32_t kMaxMatch = 18;
// The most output one input byte can stand for: a group of a flag byte and eight
// 18-byte references is 17 input bytes for 144 output bytes (about 8.5 each).
inline constexpr std::int64_t kMaxExpansion = 9;

// Unpacks a whole packed song (header and stream) of `inputSize` valid bytes into
// `output`, sized to exactly unpackedLength, zero-filled, before decoding. Returns
// unpackedLength; 0 on failure, with `output` emptied.
//
// Failure: `inputSize` below 8 (only the bytes the buffer really holds count), an
// unpackedLength of 0, either length field at or above 2^31, or an unpackedLength
// above 9 * (inputSize - 8): no stream of that size can produce it, so the header
// is damaged (this also keeps a few bytes from demanding gigabytes).
//
// Decoding ends when the input or packedLength runs out, at any read, including
// between a flag byte and its item or between b1 and b2 (an incomplete reference
// is dropped); bytes never produced stay zero. It also ends when the output is
// full: a stream that would produce more than unpackedLength bytes is cut there.
std::int32_t DecompressSong(std::int32_t inputSize, const ByteBuffer& packed, ByteBuffer& output);

// Packs `length` bytes of `input` store-only: groups of 0xFF and eight literals,
// the last group holding only the bytes that remain. `output` is sized to
// length + ceil(length / 8) + 8 bytes, which is also the result. 0 on failure:
// a negative length, one beyond the input buffer, or a packed size of 2^31 or more.
std::int32_t CompressSong(std::int32_t length, const ByteBuffer& input, ByteBuffer& output);
