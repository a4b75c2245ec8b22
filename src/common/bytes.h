#pragma once
// Byte buffers and bounds-checked little/big-endian field access.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

using ByteBuffer = std::vector<std::uint8_t>;

// True when [offset, offset + count) lies inside a buffer of `size` bytes.
constexpr bool InBounds(std::size_t size, std::int64_t offset, std::int64_t count) {
  return offset >= 0 && count >= 0 && static_cast<std::uint64_t>(offset) <= size &&
         static_cast<std::uint64_t>(count) <= size - static_cast<std::uint64_t>(offset);
}

// Unchecked readers: the caller has checked the range with InBounds.
inline std::uint32_t GetU32LE(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutU32LE(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    // One plain store. Written byte by byte, the stores of neighbouring fields
    // are merged into one wide store whose value is put together a byte at a
    // time, some twenty instructions for a record of the import.
    std::memcpy(p, &v, 4);
  } else {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
  }
}
inline std::uint32_t GetU32BE(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline std::uint16_t GetU16BE(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Checked readers over a buffer: false when the field does not lie inside it.
inline bool ReadU32LE(const ByteBuffer& b, std::int64_t offset, std::uint32_t& out) {
  if (!InBounds(b.size(), offset, 4)) return false;
  out = GetU32LE(b.data() + offset);
  return true;
}
inline bool WriteU32LE(ByteBuffer& b, std::int64_t offset, std::uint32_t v) {
  if (!InBounds(b.size(), offset, 4)) return false;
  PutU32LE(b.data() + offset, v);
  return true;
}

inline bool BytesEqual(const ByteBuffer& b, std::int64_t offset, std::string_view text) {
  if (!InBounds(b.size(), offset, static_cast<std::int64_t>(text.size()))) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (b[static_cast<std::size_t>(offset) + i] != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}
