// The fast decoder reads references from its output instead of a ring; on any
// stream it must give what the ring decoder gives.
#include <gtest/gtest.h>

#include <random>

#include "codec/lzss.h"
#include "support/reference_lzss.h"

TEST(DecompressSong, MatchesTheRingDecoderOnRandomStreams) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t streamLength = rng() % 600;
    ByteBuffer packed(8 + streamLength);
    for (std::size_t i = 8; i < packed.size(); ++i) packed[i] = static_cast<std::uint8_t>(rng());
    // Lengths both honest and lying, outputs both tight and roomy.
    const std::uint32_t packedLength =
        (round % 3 == 0) ? static_cast<std::uint32_t>(rng() % 700) : static_cast<std::uint32_t>(streamLength);
    const std::uint32_t unpacked = 1 + static_cast<std::uint32_t>(rng() % (8 * streamLength + 8));
    PutU32LE(packed.data(), packedLength);
    PutU32LE(packed.data() + 4, unpacked);
    const auto inputSize = static_cast<std::int32_t>(round % 5 == 0 ? packed.size() - rng() % 4 : packed.size());
    ByteBuffer fast, reference;
    const std::int32_t a = DecompressSong(inputSize, packed, fast);
    const std::int32_t b = ReferenceDecompress(inputSize, packed, reference);
    ASSERT_EQ(a, b) << "round " << round;
    if (a != 0) {
      ASSERT_EQ(fast, reference) << "round " << round;
    }
  }
}
