#include "codec/lzss_match.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "codec/lzss.h"

namespace {

constexpr int kHashBits = 13;
constexpr std::uint32_t kHashMask = (1u << kHashBits) - 1;
constexpr int kMaxChain = 32;  // candidates tried per position; songs are small

// The search runs over the ring's history as one array: 4096 zeros (the ring's
// initial contents) followed by the input. Input byte i sits at 4096 + i, and a
// reference of distance d (1 to 4096) from there reads exactly what the decoder's
// ring holds d bytes behind its write position, zeros included.
std::uint32_t Hash3(const std::uint8_t* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits) & kHashMask;
}

}  // namespace

std::int32_t CompressSongWithMatches(std::int32_t length, const ByteBuffer& input, ByteBuffer& output) {
  if (length < 0 || static_cast<std::uint64_t>(length) > input.size()) return 0;
  const std::int64_t worst =
      kPackedHeaderSize + static_cast<std::int64_t>(length) + (static_cast<std::int64_t>(length) + 7) / 8;
  if (worst - kPackedHeaderSize >= (std::int64_t{1} << 31) || worst > std::numeric_limits<std::int32_t>::max())
    return 0;

  const auto len = static_cast<std::size_t>(length);
  const std::size_t base = kRingSize;
  std::vector<std::uint8_t> hist(base + len, 0);
  std::copy_n(input.begin(), len, hist.begin() + static_cast<std::ptrdiff_t>(base));

  std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int32_t> prev(hist.size(), -1);
  auto insert = [&](std::size_t q) {
    if (q + 2 >= hist.size()) return;
    const std::uint32_t h = Hash3(hist.data() + q);
    prev[q] = head[h];
    head[h] = static_cast<std::int32_t>(q);
  };
  // The zeros just behind the first write position: the nearest zero-ring sources.
  for (std::size_t q = base - kMaxMatch; q < base; ++q) insert(q);

  output.assign(static_cast<std::size_t>(worst), 0);
  std::size_t out = kPackedHeaderSize;
  std::size_t flagAt = 0;
  int itemsInGroup = 8;  // forces a new flag byte first
  auto beginItem = [&]() {
    if (itemsInGroup == 8) {
      flagAt = out++;
      output[flagAt] = 0;
      itemsInGroup = 0;
    }
  };

  std::size_t i = 0;
  while (i < len) {
    const std::size_t cur = base + i;
    const std::size_t maxLen = std::min<std::size_t>(kMaxMatch, len - i);
    std::size_t bestLen = 0;
    std::size_t bestSrc = 0;
    if (maxLen >= kMinMatch) {
      const std::size_t lowest = cur - kRingSize;  // distance at most 4096
      int tries = 0;
      for (std::int32_t q = head[Hash3(hist.data() + cur)]; q >= 0 && tries < kMaxChain;
           q = prev[static_cast<std::size_t>(q)], ++tries) {
        const auto src = static_cast<std::size_t>(q);
        if (src < lowest) break;
        if (bestLen > 0 && hist[src + bestLen] != hist[cur + bestLen]) continue;  // cannot be longer
        std::size_t n = 0;
        while (n < maxLen && hist[src + n] == hist[cur + n]) ++n;
        if (n > bestLen) {
          bestLen = n;
          bestSrc = src;
          if (n == maxLen) break;
        }
      }
    }
    beginItem();
    if (bestLen >= kMinMatch) {
      const std::size_t distance = cur - bestSrc;
      const std::size_t writePos = (kRingStart + i) & (kRingSize - 1);
      const std::size_t ringPos = (writePos + kRingSize - distance) & (kRingSize - 1);
      output[out++] = static_cast<std::uint8_t>(ringPos & 0xFF);
      output[out++] = static_cast<std::uint8_t>(((ringPos >> 4) & 0xF0) | (bestLen - kMinMatch));
      for (std::size_t k = 0; k < bestLen; ++k) insert(cur + k);
      i += bestLen;
    } else {
      output[flagAt] = static_cast<std::uint8_t>(output[flagAt] | (1u << itemsInGroup));
      output[out++] = hist[cur];
      insert(cur);
      ++i;
    }
    ++itemsInGroup;
  }

  PutU32LE(output.data(), static_cast<std::uint32_t>(out - kPackedHeaderSize));
  PutU32LE(output.data() + 4, static_cast<std::uint32_t>(length));
  output.resize(out);
  return static_cast<std::int32_t>(out);
}
