/*
 * Checks DecompressSong and CompressSong against hand-built streams, exact packed sizes and round
 * trips. A packed song is an 8-byte header of two little-endian lengths, then groups of a flag
 * byte and up to eight items; a set flag bit, lowest first, means a literal, a clear one a
 * reference into a 4096-byte ring. The decode table builds its streams with Packed, so it judges
 * the decoder without the encoder, while the encode tests use the decoder for the way back.
 * Damaged input ends either in 0 and an empty output or in the full unpacked length with zeros for
 * what the stream lacked.
 */
#include "codec/lzss.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>
#include "support/test_support.h"

namespace {

// A packed song from its two header fields and the stream bytes.
ByteBuffer Packed(std::uint32_t packedLength, std::uint32_t unpackedLength, const ByteBuffer& stream) {
  ByteBuffer b(8, 0);
  PutU32LE(b.data(), packedLength);
  PutU32LE(b.data() + 4, unpackedLength);
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}
// The same with packedLength = the stream's length.
ByteBuffer Packed(std::uint32_t unpackedLength, const ByteBuffer& stream) {
  return Packed(static_cast<std::uint32_t>(stream.size()), unpackedLength, stream);
}
ByteBuffer Bytes(const std::string& s) { return ByteBuffer(s.begin(), s.end()); }
// Builds the output expected when a stream ends early: the decoder still delivers the full
// unpacked length, with zeros for the bytes it never got. For "X" and a total of 5 that is 'X' and
// four zeros.
ByteBuffer WithZeros(ByteBuffer b, std::size_t total) {
  b.resize(total, 0);
  return b;
}

// No case uses this value as a real size, so the negative size case (-5) still reaches the decoder
// unchanged.
constexpr std::int32_t kWhole = std::numeric_limits<std::int32_t>::min();

struct DecodeCase {
  const char* name;
  ByteBuffer packed;
  std::int32_t inputSize;  // kWhole: the whole buffer
  std::int32_t result;
  ByteBuffer output;  // expected when result != 0
};

// Ring positions: the write position starts at 0xFEE; after n output bytes it is 0xFEE + n.
// A reference b1 b2: position b1 | (b2 & 0xF0) << 4, length (b2 & 0x0F) + 3.
std::vector<DecodeCase> DecodeCases() {
  // In the two-byte pattern case, flag 0x03 marks two literals, then a reference. 0xEE 0xF3 gives
  // position 0xEE | 0xF00 = 0xFEE and length 3 + 3 = 6, so after 'A' and 'B' it reads bytes it has
  // just written itself, which needs a byte-by-byte copy. The size limit is 9 output bytes per
  // stream byte, since a two-byte reference yields at most 18: three stream bytes allow 27 and
  // refuse 28, though that stream fills only 18 and the rest is zero.
  return {
      {"16 literals in two groups",
       Packed(16, {0xFF, 0, 1, 2, 3, 4, 5, 6, 7, 0xFF, 8, 9, 10, 11, 12, 13, 14, 15}),
       kWhole,
       16,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"first item a reference into the zero ring", Packed(3, {0x00, 0x00, 0x00}), kWhole, 3, {0, 0, 0}},
      {"reference to the last byte written repeats it 18 times", Packed(19, {0x01, 'A', 0xEE, 0xFF}), kWhole, 19,
       ByteBuffer(19, 'A')},
      {"overlapping reference repeats a two-byte pattern", Packed(8, {0x03, 'A', 'B', 0xEE, 0xF3}), kWhole, 8,
       Bytes("ABABABAB")},
      {"reference after literals into the zero ring behind them",
       Packed(6, {0x07, 'x', 'y', 'z', 0x00, 0x00}),
       kWhole,
       6,
       {'x', 'y', 'z', 0, 0, 0}},
      {"reference high nibble selects bits 8 to 11", Packed(4, {0x01, 'Q', 0xEE, 0xF0}), kWhole, 4, Bytes("QQQQ")},
      {"truncated reference: packed count ends after b1", Packed(5, {0x01, 'X', 0xEE}), kWhole, 5,
       WithZeros(Bytes("X"), 5)},
      {"truncated reference: input ends after b1", Packed(6, 5, {0x01, 'X', 0xEE}), kWhole, 5,
       WithZeros(Bytes("X"), 5)},
      {"input ends between a flag byte and its literal",
       Packed(20, 9, {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFF}), kWhole, 9, WithZeros(Bytes("abcdefgh"), 9)},
      {"short last group stops at the packed count, not at the input end",
       Packed(4, 8, {0x07, 'a', 'b', 'c', 'd', 'e', 'f', 'g'}), kWhole, 8, WithZeros(Bytes("abc"), 8)},
      {"packedLength larger than the input", Packed(1000, 3, {0xFF, 'a', 'b', 'c'}), kWhole, 3, Bytes("abc")},
      {"packedLength smaller than the stream", Packed(2, 3, {0xFF, 'a', 'b', 'c'}), kWhole, 3,
       WithZeros(Bytes("a"), 3)},
      {"input size smaller than the buffer", Packed(3, {0xFF, 'a', 'b', 'c'}), 11, 3, WithZeros(Bytes("ab"), 3)},
      {"input size larger than the buffer counts only the buffer", Packed(3, {0xFF, 'a', 'b', 'c'}), 1000, 3,
       Bytes("abc")},
      {"stream longer than unpackedLength is cut there", Packed(2, {0xFF, 'a', 'b', 'c', 'd'}), kWhole, 2, Bytes("ab")},
      {"reference running past unpackedLength is cut there", Packed(4, {0x01, 'A', 0xEE, 0xFF}), kWhole, 4,
       Bytes("AAAA")},
      {"unpackedLength exactly 9 times the stream is accepted", Packed(27, {0x00, 0x00, 0x0F}), kWhole, 27,
       ByteBuffer(27, 0)},
      {"unpackedLength above 9 times the stream is refused", Packed(28, {0x00, 0x00, 0x0F}), kWhole, 0, {}},
      {"huge unpackedLength from a few bytes is refused", Packed(0x7FFFFFFF, {0x00, 0x00, 0x0F}), kWhole, 0, {}},
      {"unpackedLength of 2^31 or more is refused", Packed(0x80000000u, {0xFF, 'a', 'b', 'c'}), kWhole, 0, {}},
      {"packedLength of 2^31 or more is refused", Packed(0x80000000u, 3, {0xFF, 'a', 'b', 'c'}), kWhole, 0, {}},
      {"unpackedLength 0 is a failure", Packed(0, {0xFF, 'a'}), kWhole, 0, {}},
      {"header only", Packed(0, 16, {}), kWhole, 0, {}},
      {"header only with unpackedLength 0", Packed(0, 0, {}), kWhole, 0, {}},
      {"seven bytes", ByteBuffer{1, 0, 0, 0, 1, 0, 0}, kWhole, 0, {}},
      {"empty input", ByteBuffer{}, kWhole, 0, {}},
      {"input size below 8 on a longer buffer", Packed(3, {0xFF, 'a', 'b', 'c'}), 7, 0, {}},
      {"negative input size", Packed(3, {0xFF, 'a', 'b', 'c'}), -5, 0, {}},
  };
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesWithinItsBuffers) {
  const DecodeCase& c = GetParam();
  ByteBuffer out{9, 9, 9};  // stale contents must not survive
  const std::int32_t size = c.inputSize == kWhole ? static_cast<std::int32_t>(c.packed.size()) : c.inputSize;
  EXPECT_EQ(DecompressSong(size, c.packed, out), c.result);
  if (c.result != 0) {
    EXPECT_EQ(out, c.output);
  } else {
    EXPECT_TRUE(out.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeTest, testing::ValuesIn(DecodeCases()),
                         [](const testing::TestParamInfo<DecodeCase>& param) {
                           return TestCaseName(param.param.name);
                         });

TEST(DecodeTest, RingWrapsAfter4096Bytes) {
  // 4096 literals fill the ring once; a reference to position 0xFEE then reads the
  // first literal again (the ring position was overwritten by it), not zero.
  ByteBuffer stream;
  ByteBuffer expected;
  // Byte 0 lands at 0xFEE, byte 17 at 0xFFF, byte 18 wraps to 0 and byte 4095 ends at 0xFED, so
  // the next write position is 0xFEE again.
  for (int i = 0; i < 4096; ++i) {
    if (i % 8 == 0) stream.push_back(0xFF);
    // The sequence starts 1, 8, 15, so the three bytes read back differ from the zeros the ring
    // starts with.
    const auto b = static_cast<std::uint8_t>(i * 7 + 1);
    stream.push_back(b);
    expected.push_back(b);
  }
  // 4096 is a multiple of 8, so the last literal group is full and the decoder takes this byte as
  // a new flag byte.
  stream.push_back(0x00);  // one reference
  stream.push_back(0xEE);
  stream.push_back(0xF0);
  for (int i = 0; i < 3; ++i) expected.push_back(expected[static_cast<std::size_t>(i)]);
  ByteBuffer out;
  ASSERT_EQ(DecompressSong(static_cast<std::int32_t>(stream.size() + 8), Packed(4099, stream), out), 4099);
  EXPECT_EQ(out, expected);
}

struct EncodeCase {
  std::int32_t length;
  // Nine bytes need two flag bytes, 9 + 2 + 8 = 19, while eight fill one group exactly and give
  // 17.
  std::int32_t result;  // L + ceil(L / 8) + 8
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, StoresLiteralsAndRoundTrips) {
  const EncodeCase& c = GetParam();
  ByteBuffer input(static_cast<std::size_t>(c.length));
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 37 + 11);
  input.push_back(0xEE);  // a byte beyond the length must not be packed
  ByteBuffer packed;
  ASSERT_EQ(CompressSong(c.length, input, packed), c.result);
  ASSERT_EQ(packed.size(), static_cast<std::size_t>(c.result));
  EXPECT_EQ(GetU32LE(packed.data()), static_cast<std::uint32_t>(c.result - 8));
  EXPECT_EQ(GetU32LE(packed.data() + 4), static_cast<std::uint32_t>(c.length));
  // Flag bytes sit at 8, 17, 26 and so on. A short last group has 0xFF too: for length 9 the flag
  // at 17 is followed by one literal, and the packed length marks the end.
  for (std::size_t g = 8; g < packed.size(); g += 9) EXPECT_EQ(packed[g], 0xFF) << "flag byte at " << g;

  ByteBuffer out;
  // An empty song packs to a bare header, and the decoder answers an unpacked length of 0 with the
  // same 0 as a failure, so there is no round trip to compare.
  if (c.length == 0) {
    EXPECT_EQ(DecompressSong(c.result, packed, out), 0);  // nothing to unpack
  } else {
    ASSERT_EQ(DecompressSong(c.result, packed, out), c.length);
    input.pop_back();
    EXPECT_EQ(out, input);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, EncodeTest,
                         testing::Values(EncodeCase{0, 8}, EncodeCase{1, 10}, EncodeCase{7, 16}, EncodeCase{8, 17},
                                         EncodeCase{9, 19}, EncodeCase{15, 25}, EncodeCase{16, 26}, EncodeCase{17, 28},
                                         EncodeCase{4100, 4621}));

TEST(EncodeTest, SixteenByteSequenceGivesTheDocumentedBytes) {
  ByteBuffer input;
  for (std::uint8_t i = 0; i < 16; ++i) input.push_back(i);
  ByteBuffer packed;
  // 16 literals, 2 flag bytes and 8 header bytes make 26; the packed length field holds 18, the
  // size without the header.
  ASSERT_EQ(CompressSong(16, input, packed), 26);
  const ByteBuffer expected = {18, 0, 0, 0, 16,   0, 0, 0,  0xFF, 0,  1,  2,  3,
                               4,  5, 6, 7, 0xFF, 8, 9, 10, 11,   12, 13, 14, 15};
  EXPECT_EQ(packed, expected);
  ByteBuffer out;
  EXPECT_EQ(DecompressSong(26, packed, out), 16);
  EXPECT_EQ(out, input);
}

TEST(EncodeTest, RefusesLengthsOutsideTheInput) {
  const ByteBuffer input(10, 1);
  ByteBuffer packed;
  EXPECT_EQ(CompressSong(-1, input, packed), 0);
  EXPECT_EQ(CompressSong(11, input, packed), 0);
}

// Every prefix of a packed song decodes inside its buffers: either refused or the
// full unpackedLength with a prefix of the song and zeros after it.
TEST(DecodeTest, EveryPrefixOfAPackedSongStaysInBounds) {
  ByteBuffer input(200);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i % 13);
  ByteBuffer packed;
  const std::int32_t total = CompressSong(200, input, packed);
  // The header keeps its packed length of 225 while the input shrinks, so the end of the input has
  // to stop the decoder. The last round is the complete 233 bytes.
  for (std::int32_t n = 0; n <= total; ++n) {
    const ByteBuffer prefix(packed.begin(), packed.begin() + n);
    ByteBuffer out;
    const std::int32_t r = DecompressSong(n, prefix, out);
    if (r == 0) {
      // Below 8 bytes the product is negative and passes. 22 stream bytes allow 198, too few for
      // 200, but 23 allow 207, so from prefix 31 on a refusal fails the test.
      ASSERT_LT(9 * (n - 8), 200) << "refused although the stream could hold the song, prefix " << n;
      continue;
    }
    ASSERT_EQ(r, 200);
    ASSERT_EQ(out.size(), 200u);
    // Stream bytes less one flag byte for each started group of nine. Prefix 31 has 23 stream
    // bytes, 31 / 9 = 3 of them flags, so 20 literals must match and the other 180 bytes be zero.
    const std::size_t produced = static_cast<std::size_t>(n - 8) - static_cast<std::size_t>(n - 8 + 8) / 9;
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < produced ? input[i] : 0) << n << " " << i;
  }
}

}  // namespace
