/*
 * Packs buffers with CompressSongWithMatches, unpacks them with DecompressSong and expects the
 * same bytes back. ExpectRoundTrip carries that check for both the demo songs and the table of
 * built inputs, while WalkStream reads the packed stream and counts its literals and references.
 * The remaining tests pin what a round trip cannot show: use of the ring's initial zeros, the bare
 * header of an empty input and refused lengths.
 */
#include "codec/lzss_match.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/lzss.h"
#include "support/stream_walk.h"
#include "demo/demo_songs.h"
#include "support/test_support.h"

namespace {

void ExpectRoundTrip(const ByteBuffer& input, const std::string& what) {
  ByteBuffer packed;
  const auto length = static_cast<std::int32_t>(input.size());
  const std::int32_t n = CompressSongWithMatches(length, input, packed);
  ASSERT_GT(n, 0) << what;
  ASSERT_EQ(packed.size(), static_cast<std::size_t>(n)) << what;
  // The first header word counts the packed bytes without the 8-byte header.
  EXPECT_EQ(GetU32LE(packed.data()) + 8, static_cast<std::uint32_t>(n)) << what;
  // Store-only adds one flag bit a byte and the header: 100 bytes give at most 100 + 13 + 8 = 121.
  EXPECT_LE(n, length + (length + 7) / 8 + 8) << what << ": never larger than store-only";
  EXPECT_TRUE(WalkStream(packed).wellFormed) << what;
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
    const StreamStats s = WalkStream(packed);
    EXPECT_GT(s.references, s.literals / 4) << "song " << id << " barely uses references";
    EXPECT_LT(packed.size(), song.size() / 2) << "song " << id;
    // Summed over the songs, since a single song need not contain either kind.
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
    // The fixed seed gives the same noise on each run; the top byte is taken because the low bits
    // of such a generator repeat quickly.
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  v.push_back({"noise without matches", noise});
  // A block repeated exactly 4096 bytes later: the farthest distance the ring allows.
  ByteBuffer far(8192 + 40);
  // The value depends only on i % 4096, so byte 4096 equals byte 0; the buffer holds two full
  // blocks and 40 bytes more.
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
                         [](const testing::TestParamInfo<Input>& param) { return TestCaseName(param.param.name); });

TEST(MatchEncoderTest, LeadingZerosAreOneReferenceIntoTheZeroRing) {
  ByteBuffer packed;
  // One reference copies at most 18 bytes, and the ring starts as zeros, so no literal has to come
  // first.
  ASSERT_GT(CompressSongWithMatches(18, ByteBuffer(18, 0), packed), 0);
  const StreamStats s = WalkStream(packed);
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
  // Five bytes are asked of a four-byte buffer; 0 marks the refusal, distinct from the 8 an empty
  // input returns.
  EXPECT_EQ(CompressSongWithMatches(5, ByteBuffer(4, 1), packed), 0);
}

}  // namespace
