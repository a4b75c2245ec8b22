/*
 * Compares PackSong and PackSongChecked with reference packings made directly by CompressSong and
 * CompressSongSmallest. The faulty encoders fail outright or spoil one aspect of a good packing,
 * its bytes, its returned count or its header length, and each must lead to the store-only packing
 * plus one warning. Invalid lengths are a separate path: they return 0 and add no message.
 */
#include "codec/pack_song.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/lzss.h"
#include "codec/lzss_smallest.h"
#include "demo/demo_songs.h"

namespace {

ByteBuffer StoreOnly(const ByteBuffer& song) {
  ByteBuffer packed;
  const std::int32_t n = CompressSong(static_cast<std::int32_t>(song.size()), song, packed);
  // The returned count says how many bytes are valid, so the buffer is cut to it before it serves
  // as a reference.
  packed.resize(static_cast<std::size_t>(n));
  return packed;
}

TEST(PackSong, StoreIsStoreOnlyAndSmallestIsTheSmallestPacking) {
  const ByteBuffer song = DemoSong(30);
  const auto length = static_cast<std::int32_t>(song.size());
  Messages messages;
  ByteBuffer stored, smallest, expected;
  const std::int32_t s = PackSong(PackMethod::Store, length, song, stored, messages);
  stored.resize(static_cast<std::size_t>(s));
  EXPECT_EQ(stored, StoreOnly(song));
  const std::int32_t n = PackSong(PackMethod::Smallest, length, song, smallest, messages);
  ASSERT_EQ(CompressSongSmallest(length, song, expected), n);
  // Neither buffer is cut to n first, so PackSong must also hand back a buffer of the same size as
  // the encoder's.
  EXPECT_EQ(smallest, expected);
  EXPECT_LT(n, s / 2);
  EXPECT_TRUE(messages.empty());
}

// Encoders whose output is not the song: the checked packing must notice.
std::int32_t FlipsAByte(std::int32_t length, const ByteBuffer& input, ByteBuffer& output) {
  const std::int32_t n = CompressSongSmallest(length, input, output);
  output[static_cast<std::size_t>(n) - 1] ^= 0x01;  // the last literal or reference byte
  return n;
}
std::int32_t CutsTheStream(std::int32_t length, const ByteBuffer& input, ByteBuffer& output) {
  const std::int32_t n = CompressSongSmallest(length, input, output) - 4;
  // Keeps the header in agreement with the shorter count. The decoder fills a missing tail with
  // zeros and still reports the full length, so a check of lengths alone would miss the loss.
  PutU32LE(output.data(), static_cast<std::uint32_t>(n - 8));
  return n;
}
std::int32_t Fails(std::int32_t, const ByteBuffer&, ByteBuffer& output) {
  output.clear();
  return 0;
}
std::int32_t ClaimsMoreThanItWrote(std::int32_t length, const ByteBuffer& input, ByteBuffer& output) {
  const std::int32_t n = CompressSongSmallest(length, input, output);
  // The stream and its header stay right and would still decode to the song, so decoding alone
  // would not expose the count.
  return n + 100;
}
std::int32_t WrongLengthInTheHeader(std::int32_t length, const ByteBuffer& input, ByteBuffer& output) {
  const std::int32_t n = CompressSongSmallest(length, input, output);
  // The stream is untouched and its first length bytes still decode correctly; what differs is the
  // unpacked length, eight too many.
  PutU32LE(output.data() + 4, static_cast<std::uint32_t>(length + 8));
  return n;
}

struct FaultyEncoder {
  const char* name;
  SongEncoder encoder;
};

class CheckedPacking : public testing::TestWithParam<FaultyEncoder> {};

TEST_P(CheckedPacking, FallsBackToStoreOnlyAndSaysSo) {
  const ByteBuffer song = DemoSong(77);
  Messages messages;
  ByteBuffer packed;
  const std::int32_t n =
      PackSongChecked(GetParam().encoder, static_cast<std::int32_t>(song.size()), song, packed, messages);
  packed.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(packed, StoreOnly(song));
  // The whole list is compared, so a second message fails the test just as a missing one does.
  EXPECT_EQ(messages, (Messages{Message{kPackCheckFailed, Icon::Warning, Buttons::Ok}}));
}

INSTANTIATE_TEST_SUITE_P(Encoders, CheckedPacking,
                         testing::Values(FaultyEncoder{"FlipsAByte", FlipsAByte},
                                         FaultyEncoder{"CutsTheStream", CutsTheStream}, FaultyEncoder{"Fails", Fails},
                                         FaultyEncoder{"ClaimsMoreThanItWrote", ClaimsMoreThanItWrote},
                                         FaultyEncoder{"WrongLengthInTheHeader", WrongLengthInTheHeader}),
                         [](const testing::TestParamInfo<FaultyEncoder>& p) { return std::string(p.param.name); });

TEST(PackSong, EmptyAndInvalidInputsGoAsStoreOnlyWithoutAWarning) {
  for (PackMethod method : {PackMethod::Store, PackMethod::Smallest}) {
    Messages messages;
    ByteBuffer packed;
    // An empty song is a valid packing, a bare header with both lengths 0, and so differs from the
    // 0 returned below for a negative length or for 5 bytes claimed of a 4-byte input.
    EXPECT_EQ(PackSong(method, 0, {}, packed, messages), 8);
    EXPECT_EQ(packed, ByteBuffer(8, 0));
    EXPECT_EQ(PackSong(method, -1, ByteBuffer(4, 1), packed, messages), 0);
    EXPECT_EQ(PackSong(method, 5, ByteBuffer(4, 1), packed, messages), 0);
    EXPECT_TRUE(messages.empty());
  }
}

}  // namespace
