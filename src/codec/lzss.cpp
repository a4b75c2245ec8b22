#include "codec/lzss.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "common/large_pages.h"

namespace {
constexpr std::int64_t kLengthLimit = std::int64_t{1} << 31;  // both header fields stay below
// The fast loop writes up to 25 bytes from an item's start (an 18-byte copy, or
// 8-byte chunks that start within the item's 18), whatever the item stands for.
constexpr std::size_t kWriteAhead = kMaxMatch + 8;
// Room a group needs for the fast loop: 16 stream bytes and a fixed 18-byte read
// behind the last literal; seven 18-byte items and the write of the eighth.
constexpr std::size_t kFastInput = 16 + kMaxMatch;
constexpr std::size_t kFastOutput = 7 * kMaxMatch + kWriteAhead;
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

  if (output.capacity() < static_cast<std::size_t>(unpackedLength)) {
    output = ByteBuffer();
    output.reserve(static_cast<std::size_t>(unpackedLength));
    PreferLargePages(output);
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
      const std::size_t zeros = std::min(n, distance - out);
      std::fill_n(dst + out, zeros, std::uint8_t{0});  // the fast loop may have written ahead
      out += zeros;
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
    if (in + kFastInput <= inEnd && out + kFastOutput <= full) {
      // A whole group fits in both buffers with room to spare, so every item
      // copies a fixed 18 bytes, the literal from the input and the reference from
      // the output, without a branch on the item's kind; only the bytes it stands
      // for count, and the next item writes over the rest. References that
      // overlap their own output copy in steps, and those that reach into the
      // initial zeros byte by byte.
      if (flags == 0xFFu) {  // eight literals, as store-only packing writes them
        std::memcpy(dst + out, src + in, 8);
        out += 8;
        in += 8;
        continue;
      }
      for (int bit = 0; bit < 8; ++bit) {
        const bool literal = ((flags >> bit) & 1u) != 0;
        const std::uint32_t b1 = src[in];
        const std::uint32_t b2 = src[in + 1];
        const std::uint32_t pos = b1 | ((b2 & 0xF0u) << 4);
        std::size_t distance = (static_cast<std::size_t>(kRingStart) + out - pos) & (kRingSize - 1);
        if (distance == 0) distance = kRingSize;
        if (!literal && (distance < static_cast<std::size_t>(kMaxMatch) || distance > out)) {
          in += 2;
          const std::size_t length = (b2 & 0x0Fu) + kMinMatch;
          if (distance > out) {
            copyReference(b1, b2, false);
          } else {
            // The copy repeats the last `distance` bytes. Past the first `step`
            // bytes (the shortest whole number of repeats of at least 8) it copies
            // eight at a time from `step` back: each chunk reads only bytes
            // written before it.
            const std::size_t step = distance >= 8 ? distance : distance * ((8 + distance - 1) / distance);
            std::size_t k = 0;
            for (; k < step && k < length; ++k) dst[out + k] = dst[out + k - distance];
            for (; k < length; k += 8) std::memcpy(dst + out + k, dst + out + k - step, 8);
            out += length;
          }
          continue;
        }
        const std::uint8_t* from = literal ? src + in : dst + out - distance;
        std::uint8_t item[kMaxMatch];
        std::memcpy(item, from, sizeof item);
        std::memcpy(dst + out, item, sizeof item);
        out += literal ? 1 : (b2 & 0x0Fu) + kMinMatch;
        in += literal ? 1 : 2;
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
  // Bytes never produced stay zero: clear what the fast loop wrote ahead.
  std::fill(dst + out, dst + std::min(full, out + kWriteAhead), std::uint8_t{0});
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
