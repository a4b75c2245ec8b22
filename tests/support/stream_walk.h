#pragma once
// What a packed stream is made of, read item by item as the decoder reads it.
#include <cstdint>

#include "codec/lzss.h"
#include "common/bytes.h"

struct StreamStats {
  int literals = 0;
  int references = 0;
  int zeroRingReferences = 0;  // reaching behind the first output byte, into the initial zeros
  int overlapping = 0;         // source overlaps the bytes the same copy writes
  int farthest = 0;            // the largest distance of a reference
  bool wellFormed = true;      // every reference complete, every length 3 to 18
};

inline StreamStats WalkStream(const ByteBuffer& packed) {
  StreamStats s;
  if (packed.size() < 8) {
    s.wellFormed = false;
    return s;
  }
  const std::size_t end = 8 + GetU32LE(packed.data());
  if (end > packed.size()) {
    s.wellFormed = false;
    return s;
  }
  std::size_t in = 8;
  std::int64_t out = 0;
  while (in < end) {
    const std::uint8_t flags = packed[in++];
    for (int bit = 0; bit < 8 && in < end; ++bit) {
      if ((flags >> bit) & 1) {
        ++s.literals;
        ++in;
        ++out;
        continue;
      }
      if (in + 2 > end) {
        s.wellFormed = false;
        return s;
      }
      const std::int64_t pos = packed[in] | ((packed[in + 1] & 0xF0) << 4);
      const std::int64_t length = (packed[in + 1] & 0x0F) + 3;
      in += 2;
      const std::int64_t writePos = (kRingStart + out) % kRingSize;
      std::int64_t distance = (writePos - pos + kRingSize) % kRingSize;
      if (distance == 0) distance = kRingSize;
      ++s.references;
      if (distance > out) ++s.zeroRingReferences;
      if (distance < length) ++s.overlapping;
      if (distance > s.farthest) s.farthest = static_cast<int>(distance);
      out += length;
    }
  }
  return s;
}
