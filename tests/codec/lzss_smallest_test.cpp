#include "codec/lzss_smallest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "codec/lzss.h"
#include "common/file_io.h"
#include "demo/demo_songs.h"
#include "import/mid_to_bin.h"
#include "support/reference_lzss.h"
#include "support/stream_walk.h"
#include "support/test_support.h"

namespace {

// The fewest bytes any stream of the format packs `input` into without reaching
// into the ring's initial zeros, worked out the slow way: the longest match at
// each position by comparing it with every earlier position within 4096 bytes
// that starts with the same three bytes, then the cheapest way forward through
// literals (9 bits) and references (17 bits) of every allowed length.
std::int64_t OptimalPackedSize(const ByteBuffer& input) {
  const std::size_t n = input.size();
  std::vector<std::size_t> longest(n, 0);
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> earlier;  // positions by their first three bytes
  for (std::size_t i = 0; i + 3 <= n; ++i) {
    const std::uint32_t key = static_cast<std::uint32_t>(input[i] | (input[i + 1] << 8) | (input[i + 2] << 16));
    std::vector<std::size_t>& same = earlier[key];
    const std::size_t cap = std::min<std::size_t>(18, n - i);
    for (auto it = same.rbegin(); it != same.rend() && i - *it <= 4096; ++it) {
      std::size_t length = 0;
      while (length < cap && input[*it + length] == input[i + length]) ++length;
      longest[i] = std::max(longest[i], length);
      if (length == cap) break;
    }
    same.push_back(i);
  }
  constexpr std::int64_t kUnreached = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> bits(n + 1, kUnreached);  // fewest bits for the first i bytes
  bits[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    bits[i + 1] = std::min(bits[i + 1], bits[i] + 9);
    for (std::size_t k = 3; k <= longest[i]; ++k) bits[i + k] = std::min(bits[i + k], bits[i] + 17);
  }
  return 8 + (bits[n] + 7) / 8;
}

// Packs `input` smallest and checks the stream: its header, that it never
// reaches into the initial zeros, and that both decoders give the input back.
// Returns the packed size.
std::int64_t PackAndCheck(const ByteBuffer& input, const std::string& what) {
  ByteBuffer packed;
  const auto length = static_cast<std::int32_t>(input.size());
  const std::int32_t n = CompressSongSmallest(length, input, packed);
  EXPECT_GT(n, 0) << what;
  EXPECT_EQ(packed.size(), static_cast<std::size_t>(n)) << what;
  if (n <= 0 || packed.size() != static_cast<std::size_t>(n)) return 0;
  EXPECT_EQ(GetU32LE(packed.data()) + 8u, static_cast<std::uint32_t>(n)) << what;
  EXPECT_EQ(GetU32LE(packed.data() + 4), static_cast<std::uint32_t>(length)) << what;
  EXPECT_LE(n, length + (length + 7) / 8 + 8) << what << ": larger than store-only";
  const StreamStats stats = WalkStream(packed);
  EXPECT_TRUE(stats.wellFormed) << what;
  EXPECT_EQ(stats.zeroRingReferences, 0) << what << ": a reference reaches into the initial zeros";
  if (input.empty()) return n;
  ByteBuffer fast, ring;
  EXPECT_EQ(DecompressSong(n, packed, fast), length) << what;
  EXPECT_EQ(ReferenceDecompress(n, packed, ring), length) << what;
  EXPECT_TRUE(fast == input) << what << ": DecompressSong does not give the input back";
  EXPECT_TRUE(ring == input) << what << ": the ring decoder does not give the input back";
  return n;
}

// Within 1 % of the optimum, and never below it (that would be a broken stream).
void ExpectNearOptimal(const ByteBuffer& input, const std::string& what) {
  const std::int64_t packed = PackAndCheck(input, what);
  ASSERT_GT(packed, 0) << what;
  const std::int64_t optimal = OptimalPackedSize(input);
  EXPECT_GE(packed, optimal) << what;
  EXPECT_LE(packed * 100, optimal * 101) << what << ": optimum " << optimal;
}

TEST(SmallestPacking, DemoSongsPackWithinOnePercentOfTheOptimum) {
  for (int id = 0; id < 112; ++id) ExpectNearOptimal(DemoSong(id), "demo song " + std::to_string(id));
}

TEST(SmallestPacking, ImportedCorpusSongsPackWithinOnePercentOfTheOptimum) {
  const std::vector<CorpusFile> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << kNoCorpus;
  int songs = 0;
  for (const CorpusFile& file : files) {
    if (songs == 50) break;
    ByteBuffer mid, bin;
    ASSERT_TRUE(ReadWholeFile(file.path, mid));
    Messages messages;
    const std::int32_t length = ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, bin, {}, messages);
    if (length == 0) continue;
    bin.resize(static_cast<std::size_t>(length));
    ExpectNearOptimal(bin, file.name);
    ++songs;
  }
  EXPECT_EQ(songs, 50) << "the corpus has fewer importable songs than the test takes";
}

ByteBuffer Noise(std::size_t size, std::uint32_t seed) {
  ByteBuffer b(size);
  for (std::uint8_t& byte : b) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
}

ByteBuffer Repeat(const ByteBuffer& block, std::size_t size) {
  ByteBuffer b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = block[i % block.size()];
  return b;
}

ByteBuffer Concat(ByteBuffer a, const ByteBuffer& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Seven three-byte words in turn, each followed by a noise byte: matches of three
// or four bytes only, where a reference saves little over literals.
ByteBuffer Words() {
  const ByteBuffer words = Noise(21, 17);
  const ByteBuffer noise = Noise(600, 19);
  ByteBuffer b;
  for (std::size_t i = 0; i < noise.size(); ++i) {
    const std::size_t w = (i * 3) % 7 * 3;
    b.insert(b.end(), words.begin() + static_cast<std::ptrdiff_t>(w),
             words.begin() + static_cast<std::ptrdiff_t>(w + 3));
    b.push_back(noise[i]);
  }
  return b;
}

struct EdgeCase {
  const char* name;
  ByteBuffer input;
  std::int64_t packed;  // the size worked out by hand; -1: only the bound by the optimum
  int farthest;         // the distance the best parse has to use; 0: any
};

std::vector<EdgeCase> EdgeCases() {
  const ByteBuffer block18 = Noise(18, 7);
  const ByteBuffer block4096 = Noise(4096, 11);
  const ByteBuffer block4097 = Noise(4097, 13);
  return {
      {"empty", {}, 8, 0},
      {"one byte", {0x42}, 10, 0},
      {"one zero", {0x00}, 10, 0},
      // The first zero is a literal: the ring's zeros are not this stream's bytes.
      {"three zeros", ByteBuffer(3, 0), 8 + 4, 0},
      {"nineteen zeros", ByteBuffer(19, 0), 8 + 4, 1},  // a literal and one 18-byte reference: 26 bits
      {"zeros, longer than the ring", ByteBuffer(9001, 0), 8 + (9 + 500 * 17 + 7) / 8, 1},
      {"a long run of one byte", ByteBuffer(5000, 0xA5), -1, 1},
      {"an 18-byte block repeated", Repeat(block18, 18 * 40), 8 + (18 * 9 + 39 * 17 + 7) / 8, 18},
      {"an 18-byte block repeated, one byte short", Repeat(block18, 18 * 40 - 1), -1, 18},
      {"a 4096-byte block repeated: the farthest distance", Repeat(block4096, 4096 + 180), -1, 4096},
      {"a 4097-byte block repeated: one byte too far", Repeat(block4097, 4097 + 180), -1, 0},
      {"noise", Noise(20000, 3), -1, 0},
      {"a pattern not a multiple of 8 long", Repeat({'t', 'a', 'r', 'r', 'o', 'w'}, 10001), -1, 6},
      {"zeros mixed into data", Concat(ByteBuffer(100, 0), Concat(Noise(3000, 5), ByteBuffer(200, 0))), -1, 0},
      {"three-byte words between noise", Words(), -1, 0},
  };
}

class SmallestEdgeCase : public testing::TestWithParam<EdgeCase> {};

TEST_P(SmallestEdgeCase, PacksNearTheOptimumAndDecodesBack) {
  const EdgeCase& c = GetParam();
  const std::int64_t packed = PackAndCheck(c.input, c.name);
  ASSERT_GT(packed, 0);
  const std::int64_t optimal = OptimalPackedSize(c.input);
  EXPECT_GE(packed, optimal);
  EXPECT_LE(packed * 100, optimal * 101) << "optimum " << optimal;
  if (c.packed >= 0) {
    EXPECT_EQ(packed, c.packed);
  }
  if (c.farthest > 0) {
    ByteBuffer stream;
    CompressSongSmallest(static_cast<std::int32_t>(c.input.size()), c.input, stream);
    EXPECT_EQ(WalkStream(stream).farthest, c.farthest);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SmallestEdgeCase, testing::ValuesIn(EdgeCases()),
                         [](const testing::TestParamInfo<EdgeCase>& param) { return TestCaseName(param.param.name); });

TEST(SmallestPacking, AnInputLongerThanASegmentStaysNearTheOptimum) {
  // Demo songs one after another, each a little changed, past 1 MiB.
  ByteBuffer input;
  for (int round = 0; input.size() < (std::size_t{1} << 20) + 300'000; ++round) {
    ByteBuffer song = DemoSong(round % 112);
    for (std::size_t i = 16; i < song.size(); i += 8) song[i] = static_cast<std::uint8_t>(song[i] + round);
    input = Concat(std::move(input), song);
  }
  ExpectNearOptimal(input, "songs past one segment");
}

TEST(SmallestPacking, RefusesLengthsOutsideTheInput) {
  ByteBuffer packed;
  EXPECT_EQ(CompressSongSmallest(-1, ByteBuffer(4, 1), packed), 0);
  EXPECT_EQ(CompressSongSmallest(5, ByteBuffer(4, 1), packed), 0);
}

TEST(SmallestPacking, PacksOnlyTheGivenLength) {
  const ByteBuffer input = Concat(ByteBuffer(40, 0x11), Noise(40, 1));
  ByteBuffer packed, expected;
  ASSERT_GT(CompressSongSmallest(40, input, packed), 0);
  ASSERT_GT(CompressSongSmallest(40, ByteBuffer(40, 0x11), expected), 0);
  EXPECT_EQ(packed, expected);
}

}  // namespace
