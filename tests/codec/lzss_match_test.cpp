#include "codec/lzss_match.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/lzss.h"
#include "demo/demo_songs.h"

namespace {

// What a packed stream is made of, read item by item as the decoder reads it.
struct StreamStats {
  int literals = 0;
  int references = 0;
  int zeroRingReferences = 0;  // reaching behind the first output byte, into the initial zeros
  int overlapping = 0;         // source overlaps the bytes the same copy writes
  bool wellFormed = true;      // every reference complete, every length 3 to 18
};

StreamStats Walk(const ByteBuffer& packed) {
  StreamStats s;
  const std::size_t end = 8 + GetU32LE(packed.data());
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
      out += length;
    }
  }
  return s;
}

void ExpectRoundTrip(const ByteBuffer& input, const std::string& what) {
  ByteBuffer packed;
  const auto length = static_cast<std::int32_t>(input.size());
  const std::int32_t n = CompressSongWithMatches(length, input, packed);
  ASSERT_GT(n, 0) << what;
  ASSERT_EQ(packed.size(), static_cast<std::size_t>(n)) << what;
  EXPECT_EQ(GetU32LE(packed.data()) + 8, static_cast<std::uint32_t>(n)) << what;
  EXPECT_LE(n, length + (length + 7) / 8 + 8) << what << ": never larger than store-only";
  EXPECT_TRUE(Walk(packed).wellFormed) << what;
  if (input.empty()) return;
  ByteBuffer out;
  ASSERT_EQ(DecompressSong(n, packed, out), length) << what;
  EXPECT_EQ(out, input) << what;
}

TEST(MatchEncoderTest, RoundTripsEveryDemoSongWithReferences) {
  int zeroRing = 0;
  int overlapping = 0;
  for (int id = 0; id < 112; ++id) {
    const ByteBuffer song = DemoSong(id);
    ExpectRoundTrip(song, "song " + std::to_string(id));
    ByteBuffer packed;
    CompressSongWithMatches(static_cast<std::int32_t>(song.size()), song, packed);
    const StreamStats s = Walk(packed);
    EXPECT_GT(s.references, s.literals / 4) << "song " << id << " barely uses references";
    EXPECT_LT(packed.size(), song.size() / 2) << "song " << id;
    zeroRing += s.zeroRingReferences;
    overlapping += s.overlapping;
  }
  EXPECT_GT(zeroRing, 0) << "no reference into the initial zero ring";
  EXPECT_GT(overlapping, 0) << "no overlapping reference";
}

struct Input {
  const char* name;
  ByteBuffer bytes;
};

std::vector<Input> Inputs() {
  std::vector<Input> v;
  v.push_back({"empty", {}});
  v.push_back({"one byte", {0x42}});
  v.push_back({"zeros, served from the zero ring", ByteBuffer(100, 0)});
  v.push_back({"zeros longer than the ring", ByteBuffer(9000, 0)});
  ByteBuffer pattern;
  for (int i = 0; i < 10001; ++i) pattern.push_back(static_cast<std::uint8_t>("tarrow"[i % 6]));
  v.push_back({"a short pattern, not a multiple of 8 long", pattern});
  ByteBuffer noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  v.push_back({"noise without matches", noise});
  // A block repeated exactly 4096 bytes later: the farthest distance the ring allows.
  ByteBuffer far(8192 + 40);
  for (std::size_t i = 0; i < far.size(); ++i) far[i] = static_cast<std::uint8_t>((i % 4096) * 2654435761u >> 24);
  v.push_back({"repeat at distance 4096", far});
  ByteBuffer mixed;
  for (int i = 0; i < 3000; ++i) mixed.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 0 : (i * 13) % 251));
  v.push_back({"zeros mixed into data", mixed});
  return v;
}

class MatchRoundTripTest : public testing::TestWithParam<Input> {};

TEST_P(MatchRoundTripTest, DecodesToTheInput) { ExpectRoundTrip(GetParam().bytes, GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Inputs, MatchRoundTripTest, testing::ValuesIn(Inputs()),
                         [](const testing::TestParamInfo<Input>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != 0; ++p)
                             name += (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ? *p : '_';
                           return name;
                         });

TEST(MatchEncoderTest, LeadingZerosAreOneReferenceIntoTheZeroRing) {
  ByteBuffer packed;
  ASSERT_GT(CompressSongWithMatches(18, ByteBuffer(18, 0), packed), 0);
  const StreamStats s = Walk(packed);
  EXPECT_EQ(s.references, 1);
  EXPECT_EQ(s.literals, 0);
  EXPECT_EQ(s.zeroRingReferences, 1);
}

TEST(MatchEncoderTest, EmptyInputIsTheBareHeader) {
  ByteBuffer packed;
  EXPECT_EQ(CompressSongWithMatches(0, {}, packed), 8);
  EXPECT_EQ(packed, ByteBuffer(8, 0));
}

TEST(MatchEncoderTest, RefusesLengthsOutsideTheInput) {
  ByteBuffer packed;
  EXPECT_EQ(CompressSongWithMatches(-1, ByteBuffer(4, 1), packed), 0);
  EXPECT_EQ(CompressSongWithMatches(5, ByteBuffer(4, 1), packed), 0);
}

}  // namespace
