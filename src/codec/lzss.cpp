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

  // The ring always holds the last 4096 bytes written, so a reference is read
  // straight from the output: ring position p holds the output byte d places
  // back, d = (write position - p) mod 4096 (4096 when they are equal); bytes
  // from before the start of the output are the ring's initial zeros.
  const std::uint8_t* src = packed.data();
  std::uint8_t* dst = output.data();
  // The stream ends at the input size or where packedLength runs out.
  const auto inEnd = static_cast<std::size_t>(std::min<std::int64_t>(size, kPackedHeaderSize + packedLength));
  const auto full = static_cast<std::size_t>(unpackedLength);
  std::size_t in = kPackedHeaderSize;
  std::size_t out = 0;

  // Copies one reference of `length` bytes, byte by byte so that an overlap
  // repeats what the same copy has just written. Returns false once the output is full.
  auto copyReference = [&](std::uint32_t b1, std::uint32_t b2, bool checked) {
    const std::uint32_t pos = b1 | ((b2 & 0xF0u) << 4);
    const std::size_t length = (b2 & 0x0Fu) + kMinMatch;
    std::size_t distance = (static_cast<std::size_t>(kRingStart) + out - pos) & (kRingSize - 1);
    if (distance == 0) distance = kRingSize;
    std::size_t n = length;
    bool room = true;
    if (checked && out + n > full) {
      n = full - out;
      room = false;
    }
    if (distance > out) {  // starts in the initial zeros of the ring
      std::size_t zeros = std::min(n, distance - out);
      out += zeros;  // the output is zero-filled already
      n -= zeros;
    }
    const std::uint8_t* from = dst + out - distance;
    if (distance >= n) {
      std::copy_n(from, n, dst + out);
    } else {
      for (std::size_t i = 0; i < n; ++i) dst[out + i] = from[i];
    }
    out += n;
    return room;
  };

  while (in < inEnd) {
    const std::uint32_t flags = src[in++];
    if (in + 16 <= inEnd && out + 8 * 18 <= full) {
      // A whole group fits in both buffers: no checks per item.
      for (int bit = 0; bit < 8; ++bit) {
        if ((flags >> bit) & 1u) {
          dst[out++] = src[in++];
        } else {
          const std::uint32_t b1 = src[in];
          const std::uint32_t b2 = src[in + 1];
          in += 2;
          copyReference(b1, b2, false);
        }
      }
      continue;
    }
    bool done = false;
    for (int bit = 0; bit < 8 && !done; ++bit) {
      if ((flags >> bit) & 1u) {
        if (in >= inEnd || out >= full) {
          done = true;
        } else {
          dst[out++] = src[in++];
        }
      } else if (in + 2 > inEnd) {
        done = true;  // an incomplete reference is dropped
      } else {
        const std::uint32_t b1 = src[in];
        const std::uint32_t b2 = src[in + 1];
        in += 2;
        done = !copyReference(b1, b2, true);
      }
    }
    if (done) break;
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
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(in), take,
                output.begin() + static_cast<std::ptrdiff_t>(out));
    in += take;
    out += take;
  }
  PutU32LE(output.data(), static_cast<std::uint32_t>(out - kPackedHeaderSize));
  return static_cast<std::int32_t>(out);
}
