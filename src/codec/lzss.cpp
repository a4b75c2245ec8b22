#include "codec/lzss.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {
constexpr std::int64_t kLengthLimit = std::int64_t{1} << 31;  // both header fields stay below
}  // namespace

std::int32_t DecompressSong(std::int32_t inputSize, const ByteBuffer& packed, ByteBuffer& output) {
  const std::int64_t size = std::min<std::int64_t>(inputSize, static_cast<std::int64_t>(packed.size()));
  if (size < kPackedHeaderSize) {
    output.clear();
    return 0;
  }
  const std::int64_t packedLength = GetU32LE(packed.data());
  const std::int64_t unpackedLength = GetU32LE(packed.data() + 4);
  if (unpackedLength == 0 || unpackedLength >= kLengthLimit || packedLength >= kLengthLimit ||
      unpackedLength > kMaxExpansion * (size - kPackedHeaderSize)) {
    output.clear();
    return 0;
  }

  output.assign(static_cast<std::size_t>(unpackedLength), 0);
  std::array<std::uint8_t, kRingSize> ring{};
  std::uint32_t writePos = kRingStart;
  std::int64_t remaining = packedLength;
  std::size_t in = kPackedHeaderSize;
  const auto end = static_cast<std::size_t>(size);
  std::size_t out = 0;
  const auto full = static_cast<std::size_t>(unpackedLength);
  std::uint32_t flags = 0;

  // Takes the next stream byte; false when the input or the packed count is spent.
  auto next = [&](std::uint8_t& b) {
    if (remaining == 0 || in >= end) return false;
    b = packed[in++];
    --remaining;
    return true;
  };
  // Emits one byte; false once the output is full.
  auto emit = [&](std::uint8_t b) {
    if (out >= full) return false;
    output[out++] = b;
    ring[writePos] = b;
    writePos = (writePos + 1) & (kRingSize - 1);
    return true;
  };

  while (in < end) {
    flags >>= 1;
    if ((flags & 0x100u) == 0) {
      std::uint8_t f = 0;
      if (!next(f)) break;
      flags = f | 0xFF00u;
    }
    if ((flags & 1u) != 0) {
      std::uint8_t literal = 0;
      if (!next(literal) || !emit(literal)) break;
    } else {
      std::uint8_t b1 = 0;
      std::uint8_t b2 = 0;
      if (!next(b1) || !next(b2)) break;
      std::uint32_t pos = b1 + ((b2 & 0xF0u) << 4);
      const std::uint32_t length = (b2 & 0x0Fu) + kMinMatch;
      bool room = true;
      for (std::uint32_t i = 0; i < length && room; ++i) {
        room = emit(ring[pos]);
        pos = (pos + 1) & (kRingSize - 1);
      }
      if (!room) break;
    }
  }
  return static_cast<std::int32_t>(unpackedLength);
}

std::int32_t CompressSong(std::int32_t length, const ByteBuffer& input, ByteBuffer& output) {
  if (length < 0 || static_cast<std::uint64_t>(length) > input.size()) return 0;
  const std::int64_t groups = (static_cast<std::int64_t>(length) + 7) / 8;
  const std::int64_t total = kPackedHeaderSize + length + groups;
  if (total - kPackedHeaderSize >= kLengthLimit || total > std::numeric_limits<std::int32_t>::max()) return 0;

  output.assign(static_cast<std::size_t>(total), 0);
  PutU32LE(output.data() + 4, static_cast<std::uint32_t>(length));
  std::size_t out = kPackedHeaderSize;
  const auto len = static_cast<std::size_t>(length);
  for (std::size_t in = 0; in < len;) {
    output[out++] = 0xFF;
    const std::size_t take = std::min<std::size_t>(8, len - in);
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(in), take, output.begin() + static_cast<std::ptrdiff_t>(out));
    in += take;
    out += take;
  }
  PutU32LE(output.data(), static_cast<std::uint32_t>(out - kPackedHeaderSize));
  return static_cast<std::int32_t>(out);
}
