/*
 * Unpacks an LZSS block made of an 8-byte header, holding the packed and unpacked sizes, and flag
 * bytes that mark each item as a literal or a copy from a 4096-byte ring. Returning 0 for a
 * refused header leaves output untouched.
 */
#pragma once
// A plain ring-buffer decoder, step for step as the packed format is defined,
// to check the fast decoder against.
#include <algorithm>
#include <array>
#include <cstdint>

#include "common/bytes.h"

inline std::int32_t ReferenceDecompress(std::int32_t inputSize, const ByteBuffer& packed, ByteBuffer& output) {
  const std::int64_t size = std::min<std::int64_t>(inputSize, static_cast<std::int64_t>(packed.size()));
  if (size < 8) return 0;
  std::int64_t remaining = GetU32LE(packed.data());
  const std::int64_t unpacked = GetU32LE(packed.data() + 4);
  // A flag byte with eight copies takes 17 bytes and yields at most 8 * 18 = 144, so 9 times the
  // input is a true upper bound.
  if (unpacked == 0 || unpacked >= (std::int64_t{1} << 31) || remaining >= (std::int64_t{1} << 31) ||
      unpacked > 9 * (size - 8))
    return 0;
  output.assign(static_cast<std::size_t>(unpacked), 0);
  std::array<std::uint8_t, 4096> ring{};
  std::uint32_t w = 0xFEE, flags = 0;
  std::int64_t in = 8;
  std::size_t out = 0;
  while (in < size) {
    flags >>= 1;
    if ((flags & 0x100u) == 0) {
      if (remaining == 0) break;
      // The upper ones count the flags: after eight shifts bit 8 is clear and the next flag byte
      // is read.
      flags = packed[static_cast<std::size_t>(in++)] | 0xFF00u;
      --remaining;
      if (in >= size) break;
    }
    if (flags & 1u) {
      if (remaining == 0 || out >= output.size()) break;
      std::uint8_t b = packed[static_cast<std::size_t>(in++)];
      --remaining;
      output[out++] = b;
      ring[w] = b;
      w = (w + 1) & 4095u;
    } else {
      if (remaining == 0) break;
      std::uint32_t b1 = packed[static_cast<std::size_t>(in++)];
      if (--remaining == 0 || in >= size) break;
      std::uint32_t b2 = packed[static_cast<std::size_t>(in++)];
      --remaining;
      // Bytes 0x12 0x34 mean position 0x312 and length 4 + 3 = 7.
      std::uint32_t pos = b1 | ((b2 & 0xF0u) << 4);
      bool full = false;
      for (std::uint32_t i = 0; i < (b2 & 0x0Fu) + 3u; ++i) {
        if (out >= output.size()) {
          full = true;
          break;
        }
        std::uint8_t b = ring[pos];
        output[out++] = b;
        ring[w] = b;
        w = (w + 1) & 4095u;
        pos = (pos + 1) & 4095u;
      }
      if (full) break;
    }
  }
  // Input that ends early still returns the full size, with the rest of output zero.
  return static_cast<std::int32_t>(unpacked);
}
