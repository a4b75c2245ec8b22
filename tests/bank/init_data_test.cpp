/*
 * Tests the 24-byte init data block in both directions. A file of messages is stored with a length
 * byte put in behind each opening byte, and a 0 in place of an opening byte ends the list;
 * decoding drops the length bytes again. Two limits apply to a file, 21 bytes in length and 23
 * bytes once stored, and a refused file must leave the image untouched. The helpers build an image
 * around a block and cut the block out again, so that the tests also see writes beside it.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bank/init_data.h"
#include "bank/song_bank.h"

namespace {

// An unsigned copy of the offset for indexing and sizes; iterator arithmetic below uses the
// constant itself.
constexpr std::size_t kAt = static_cast<std::size_t>(kInitDataOffset);

// An image just long enough for the block, with marker bytes around it.
ByteBuffer ImageWithBlock(const ByteBuffer& block) {
  // Puts 8 marker bytes behind the block and fills everything before it with the same value, so a
  // write on either side shows. A block shorter than 24 bytes is filled up with 0.
  ByteBuffer image(kAt + 24 + 8, 0xEE);
  for (std::size_t k = 0; k < 24; ++k) image[kAt + k] = k < block.size() ? block[k] : 0;
  return image;
}

ByteBuffer Block(const ByteBuffer& image) {
  return ByteBuffer(image.begin() + kInitDataOffset, image.begin() + kInitDataOffset + 24);
}

// The length includes the opening and closing bytes: Message(21, 0x11) is 0xF0, 19 bytes of 0x11
// and 0xF7. It must be at least 1, as front() and back() need an element.
ByteBuffer Message(std::size_t length, std::uint8_t fill) {
  ByteBuffer m(length, fill);
  m.front() = 0xF0;
  m.back() = 0xF7;
  return m;
}

ByteBuffer Concat(std::initializer_list<ByteBuffer> parts) {
  ByteBuffer out;
  for (const ByteBuffer& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct EncodeCase {
  const char* name;
  ByteBuffer file;
  ByteBuffer stored;  // the block's bytes; the rest of the 24 are 0
  ByteBuffer dumped;  // what decoding gives back
};

class InitDataEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(InitDataEncodeTest, StoresAndDumpsBack) {
  const EncodeCase& c = GetParam();
  // Starting from 0x33 in all 24 bytes shows that encoding also clears what lies behind the new
  // messages.
  ByteBuffer image = ImageWithBlock(ByteBuffer(24, 0x33));
  ASSERT_EQ(EncodeInitDataBlock(image, c.file), std::nullopt);
  ByteBuffer expected = c.stored;
  expected.resize(24, 0);
  EXPECT_EQ(Block(image), expected);
  // The bytes around the block stay.
  EXPECT_EQ(image[kAt - 1], 0xEE);
  EXPECT_EQ(image[kAt + 24], 0xEE);
  EXPECT_EQ(DecodeInitDataBlock(image), c.dumped);
}

// Its stored form has the length 0x0A: the 9 data bytes and the closing 0xF7, without the opening
// byte. These constants must stay above the case table, which copies them while it is initialised.
const ByteBuffer kEleven = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7};
const ByteBuffer kFive = {0xF0, 0x41, 0x10, 0x42, 0xF7};
const ByteBuffer kSix = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};

// An empty list is stored as 24 zeros and dumps as a single 0, so a file that is empty or starts
// with 0 does not come back as it was.
const EncodeCase kEncodeCases[] = {
    {"ElevenByteMessage", kEleven, {0xF0, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7, 0x00}, kEleven},
    {"TwoMessages",
     Concat({kFive, kSix}),
     {0xF0, 0x04, 0x41, 0x10, 0x42, 0xF7, 0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7, 0x00},
     Concat({kFive, kSix})},
    {"EmptyFile", {}, {}, {0}},
    {"StartsWithZero", {0x00, 0xF0, 0xF7}, {}, {0}},
    {"ZeroInsideMessageIsData", {0xF0, 0x00, 0xF7}, {0xF0, 0x02, 0x00, 0xF7}, {0xF0, 0x00, 0xF7}},
    {"ZeroBetweenMessagesEnds", {0xF0, 0xF7, 0x00, 0xF0, 0xF7}, {0xF0, 0x01, 0xF7}, {0xF0, 0xF7}},
    // Without a closing 0xF7 the length byte stays 0, and the dump then reads the
    // next byte as an entry of its own (0x41 with 0x10 bytes).
    {"UnclosedMessage", {0xF0, 0x41, 0x10}, {0xF0, 0x00, 0x41, 0x10}, Concat({{0xF0, 0x41}, ByteBuffer(16, 0)})},
    {"TwentyOneBytesOneMessage", Message(21, 0x11), Concat({{0xF0, 20}, ByteBuffer(19, 0x11), {0xF7}}),
     Message(21, 0x11)},
    // 21 bytes in two messages fill all 24 bytes.
    {"TwentyOneBytesTwoMessages", Concat({Message(10, 0x22), Message(11, 0x33)}),
     Concat({{0xF0, 9}, ByteBuffer(8, 0x22), {0xF7, 0xF0, 10}, ByteBuffer(9, 0x33), {0xF7}}),
     Concat({Message(10, 0x22), Message(11, 0x33)})},
    // 20 bytes in three messages: 20 + 3 = 23 fits.
    {"TwentyBytesThreeMessages", Concat({Message(6, 1), Message(7, 2), Message(7, 3)}),
     Concat(
         {{0xF0, 5}, ByteBuffer(4, 1), {0xF7, 0xF0, 6}, ByteBuffer(5, 2), {0xF7, 0xF0, 6}, ByteBuffer(5, 3), {0xF7}}),
     Concat({Message(6, 1), Message(7, 2), Message(7, 3)})},
};

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, InitDataEncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const testing::TestParamInfo<EncodeCase>& p) { return std::string(p.param.name); });

struct RefusalCase {
  const char* name;
  ByteBuffer file;
  bool tooLong;  // refused by the 21-byte rule
};

// 21 bytes in three messages need 21 + 3 = 24 bytes, which leaves no room for the final 0. Eleven
// messages in 21 bytes would need 32. Both pass the length rule and must fail on the second limit.
TEST(InitDataEncode, RefusesWhatDoesNotFitAndKeepsBlock) {
  const RefusalCase cases[] = {
      {"TwentyTwoBytes", Message(22, 0x44), true},
      {"ManyBytes", ByteBuffer(5000, 0x01), true},
      {"TwentyOneBytesThreeMessages", Concat({Message(7, 1), Message(7, 2), Message(7, 3)}), false},
      {"TwentyOneOpeningBytes", ByteBuffer(21, 0xF7), false},  // 0xF7 opens, then closes, ...
      {"ElevenShortMessages",
       Concat({Message(2, 0), Message(2, 0), Message(2, 0), Message(2, 0), Message(2, 0), Message(2, 0), Message(2, 0),
               Message(2, 0), Message(2, 0), Message(2, 0), ByteBuffer{0xF0}}),
       false},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer image = ImageWithBlock({0xF0, 0x01, 0xF7, 0x00});
    const ByteBuffer before = image;
    const auto error = EncodeInitDataBlock(image, c.file);
    ASSERT_TRUE(error.has_value());
    // Separates the two refusals: a file within 21 bytes must not be told that it is too long.
    if (c.tooLong)
      EXPECT_EQ(*error, "You can't insert more than 21 bytes!");
    else
      EXPECT_NE(*error, "You can't insert more than 21 bytes!");
    EXPECT_FALSE(error->empty());
    EXPECT_EQ(image, before);
  }
}

TEST(InitDataBlock, ImageTooShortForTheBlockIsRefused) {
  // The three lengths leave none of the block, a cut right before its first byte, and a block that
  // lacks just its last byte.
  for (std::size_t length : {std::size_t{0}, kAt, kAt + 23}) {
    ByteBuffer image(length, 0xF0);
    const ByteBuffer before = image;
    EXPECT_TRUE(DecodeInitDataBlock(image).empty());
    EXPECT_TRUE(EncodeInitDataBlock(image, kFive).has_value());
    EXPECT_EQ(image, before);
  }
  // Exactly long enough is fine.
  ByteBuffer image(kAt + 24, 0);
  EXPECT_EQ(EncodeInitDataBlock(image, kFive), std::nullopt);
  EXPECT_EQ(DecodeInitDataBlock(image), kFive);
}

// Damaged blocks: decoding stops at the block's end and never gives more than 23 bytes.
TEST(InitDataDecode, LengthsPastTheBlockAreCut) {
  struct Case {
    const char* name;
    ByteBuffer block;
    ByteBuffer dumped;
  };
  // The length byte 0xFF claims 255 bytes where 22 remain, so the dump is the opening byte and
  // those 22.
  ByteBuffer full(24, 0x55);
  full[0] = 0xF0;
  full[1] = 0xFF;
  ByteBuffer lastEntry = Concat({{0xF0, 19}, ByteBuffer(19, 7), {0xF0, 9, 1}});  // entry at 21: 9 bytes, 1 there
  ByteBuffer startsAt22 = Concat({{0xF0, 20}, ByteBuffer(20, 7), {0x99, 5}});    // first byte at 22
  // One entry that fills the block exactly: 24 bytes less the length byte give 23, the longest
  // dump there can be.
  ByteBuffer noTerminator = Concat({{0xF0, 22}, ByteBuffer(22, 8)});
  const Case cases[] = {
      {"LengthFarPastEnd", full, Concat({{0xF0}, ByteBuffer(22, 0x55)})},
      {"LastEntryCut", lastEntry, Concat({{0xF0}, ByteBuffer(19, 7), {0xF0, 1}})},
      {"EntryStartingAt22", startsAt22, Concat({{0xF0}, ByteBuffer(20, 7), {0x99}})},
      {"FullBlockWithoutTerminator", noTerminator, Concat({{0xF0}, ByteBuffer(22, 8)})},
      {"EmptyBlock", ByteBuffer(24, 0), {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeInitDataBlock(ImageWithBlock(c.block)), c.dumped);
  }
  // The fixed seed makes each run test the same 3000 blocks, so a failing round can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    ByteBuffer block(24);
    // At least a quarter of the bytes are 0, so list ends and zero lengths turn up often; evenly
    // spread bytes would seldom have them.
    for (auto& b : block) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
    const ByteBuffer out = DecodeInitDataBlock(ImageWithBlock(block));
    // Even an empty block dumps one byte, its 0.
    ASSERT_GE(out.size(), 1u);
    ASSERT_LE(out.size(), 23u);
  }
}

// What a dump gives back, inserted again, stores the same block (for blocks of
// closed messages).
TEST(InitDataBlock, DumpThenInsertKeepsTheBlock) {
  const ByteBuffer blocks[] = {
      {0xF0, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7, 0x00},
      Concat({{0xF0, 9}, ByteBuffer(8, 0x22), {0xF7, 0xF0, 10}, ByteBuffer(9, 0x33), {0xF7}}),
  };
  for (const ByteBuffer& block : blocks) {
    const ByteBuffer image = ImageWithBlock(block);
    // The 0x77 filling rules out a match with bytes that were there before the insert.
    ByteBuffer copy = ImageWithBlock(ByteBuffer(24, 0x77));
    ASSERT_EQ(EncodeInitDataBlock(copy, DecodeInitDataBlock(image)), std::nullopt);
    EXPECT_EQ(Block(copy), Block(image));
  }
}

}  // namespace
