// Merging the tracks of a format-1 file into one track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "import/merge.h"
#include "import/mid_to_bin.h"
#include "import/midi_reader.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// A format-1 file (division 96, header length 6 plus `extra`) with one chunk per
// track, each track given as its event bytes.
Bytes Smf(const std::vector<Bytes>& tracks, const Bytes& extra = {}, int format = 1) {
  std::vector<Bytes> chunks;
  for (const Bytes& t : tracks) chunks.push_back(smf::Chunk(t));
  return smf::File(format, 96, chunks, -1, extra);
}

// Everything one merge call hands back, kept together so that a test can check the code, the image
// and the messages side by side.
struct Merged {
  MergeResult code = MergeResult::Ok;
  Bytes merged;
  Messages messages;
};

// Image and messages start out empty on each call, so whatever a test finds in them comes from
// this one merge.
Merged Merge(const Bytes& file) {
  Merged r;
  r.code = MergeTracks(file, static_cast<std::int32_t>(file.size()), r.merged, r.messages);
  return r;
}

// The event bytes of the merged track, after checking its header and chunk length.
Bytes MergedEvents(const Bytes& merged, std::size_t headerLength = 6) {
  // The chunk starts after the 4-byte tag, the 4-byte length and the header data: at 14 for the
  // plain header, at 18 when four extra bytes make headerLength 10.
  const std::size_t chunk = 8 + headerLength;
  EXPECT_GE(merged.size(), chunk + 8);
  // EXPECT_GE reports a short image but does not leave the function, so this return keeps the
  // reads and the iterators below inside the buffer.
  if (merged.size() < chunk + 8) return {};
  EXPECT_TRUE(BytesEqual(merged, static_cast<std::int64_t>(chunk), "MTrk"));
  // The length field counts what follows the 8-byte chunk head. An image of 34 bytes with its
  // chunk at 14 must say 34 - 14 - 8 = 12.
  EXPECT_EQ(ReadBigEndian32(merged, static_cast<std::int32_t>(chunk + 4)), merged.size() - chunk - 8);
  return Bytes(merged.begin() + static_cast<std::ptrdiff_t>(chunk + 8), merged.end());
}

Message Error(const std::string& text) { return Message{text, Icon::Error, Buttons::Ok}; }

// Delta 0, then the end-of-track meta event with length 0. Tests append it to a track or use it as
// a whole track without events.
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

using smf::Cat;

// ---------------------------------------------------------------- worked examples

struct ExampleCase {
  const char* name;
  // Event bytes without chunk heads; Smf() wraps each entry in its own chunk.
  std::vector<Bytes> tracks;
  Bytes events;  // the merged track's events
};

// Deltas above 127 take two bytes of seven bits each: 0x83 0x60 is 3 * 128 + 96 = 480, 0x85 0x50
// is 5 * 128 + 80 = 720 and 0x84 0x58 is 4 * 128 + 88 = 600. Expected events carry deltas against
// the previous event of the merged track, not of their own track: events at 0, 8 and 16 from two
// tracks come out with deltas 0, 8 and 8.
std::vector<ExampleCase> ExampleCases() {
  return {
      {"twoNoteOnsAtTickZero",
       {Cat({{0x00, 0x90, 0x3C, 0x64}, kEot}), Cat({{0x00, 0x91, 0x40, 0x64}, kEot})},
       {0x00, 0x90, 0x3C, 0x64, 0x00, 0x91, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00}},
      {"tempoTrackThenNotesFrom96",
       {Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEot}),
        Cat({{0x60, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00}, kEot})},
       {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F,
        0x00}},
      {"portAndChannelPrefixVanish",
       {Cat({{0x00, 0xFF, 0x21, 0x01, 0x00, 0x00, 0xFF, 0x20, 0x01, 0x00, 0x00, 0x90, 0x3C, 0x64}, kEot})},
       {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}},
      // The end-of-track at 16 does not end the track; its time goes to the next delta.
      {"bytesAfterEndOfTrackAreEvents",
       {{0x00, 0x90, 0x3C, 0x64, 0x10, 0xFF, 0x2F, 0x00, 0x10, 0x80, 0x3C, 0x00}},
       {0x00, 0x90, 0x3C, 0x64, 0x20, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
      // Explicit statuses stay; running status stays where the last written status allows it.
      {"explicitAndImplicitStatus",
       {{0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64}, {0x00, 0x90, 0x40, 0x64, 0x00, 0x41, 0x64}},
       {0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64, 0x00, 0x90, 0x40, 0x64, 0x00, 0x41, 0x64, 0x00, 0xFF, 0x2F, 0x00}},
      // An implicit 0x90 after a written 0x91 needs its status byte.
      {"implicitStatusDifferingFromLastWritten",
       {{0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00}, {0x08, 0x91, 0x40, 0x64}},
       {0x00, 0x90, 0x3C, 0x64, 0x08, 0x91, 0x40, 0x64, 0x08, 0x90, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
      // Tracks ending at 480, 720 and 600: the merged end lies at 720.
      {"endIsTheLatestEndOfTrack",
       {{0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0xFF, 0x2F, 0x00},
        {0x00, 0x91, 0x3C, 0x64, 0x85, 0x50, 0xFF, 0x2F, 0x00},
        {0x00, 0x92, 0x3C, 0x64, 0x84, 0x58, 0xFF, 0x2F, 0x00}},
       {0x00, 0x90, 0x3C, 0x64, 0x00, 0x91, 0x3C, 0x64, 0x00, 0x92, 0x3C, 0x64, 0x85, 0x50, 0xFF, 0x2F, 0x00}},
      // Same tick in three tracks, several events each: by track, then file order.
      {"simultaneousGroupedByTrack",
       {{0x10, 0xC0, 0x01, 0x00, 0x02}, {0x00, 0xC1, 0x07, 0x10, 0xC1, 0x08}, {0x10, 0xFF, 0x01, 0x01, 'x'}},
       {0x00, 0xC1, 0x07, 0x10, 0xC0, 0x01, 0x00, 0x02, 0x00, 0xC1,
        0x08, 0x00, 0xFF, 0x01, 0x01, 'x',  0x00, 0xFF, 0x2F, 0x00}},
      // SysEx is copied with its length; the running status after it is written out again.
      {"sysExCopied",
       {{0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x3C, 0x00}},
       {0x00, 0x90, 0x3C, 0x64, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x90, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
      // Every chunk empty: the end of track still gets its delta.
      {"allTracksEmpty", {{}, {}}, {0x00, 0xFF, 0x2F, 0x00}},
      {"onlyEndsOfTrack", {kEot, kEot}, {0x00, 0xFF, 0x2F, 0x00}},
  };
}

class MergeExampleTest : public ::testing::TestWithParam<ExampleCase> {};

// The messages are checked as well as the code, because a merge that succeeds must not leave a
// warning behind.
TEST_P(MergeExampleTest, GivesTheMergedTrack) {
  const ExampleCase& c = GetParam();
  const Merged r = Merge(Smf(c.tracks));
  ASSERT_EQ(r.code, MergeResult::Ok);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(MergedEvents(r.merged), c.events);
  // The image is a format-0 file with one track.
  EXPECT_EQ(ReadBigEndian16(r.merged, 8), 0);
  // Offset 10 is the track count, which becomes 1 whatever the number of source tracks.
  EXPECT_EQ(ReadBigEndian16(r.merged, 10), 1);
}

// GoogleTest builds the test name from this string, so the names within the table must be unique
// and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Merge, MergeExampleTest, ::testing::ValuesIn(ExampleCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MergeHeader, LongHeaderCopiedExactly) {
  // Four extra bytes give a header length of 10, so the first chunk lies at 8 + 10 = 18 rather
  // than 14.
  const Bytes file = Smf({Cat({{0x00, 0x90, 0x3C, 0x64}, kEot}), kEot}, {0xAA, 0xBB, 0xCC, 0xDD});
  const Merged r = Merge(file);
  ASSERT_EQ(r.code, MergeResult::Ok);
  const Bytes head(r.merged.begin(), r.merged.begin() + 18);
  // Two fields differ from the source header: the format goes from 1 to 0 and the track count from
  // 2 to 1. The length 10, the division 0x60 (96) and the four extra bytes stay as they were.
  const Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 10, 0, 0, 0, 1, 0x00, 0x60, 0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(head, expected);
  EXPECT_EQ(MergedEvents(r.merged, 10), (Bytes{0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}));
  // The reader takes the merged image as a single-track file at the same first chunk.
  Messages messages;
  const auto header = ReadMidiHeader(r.merged, static_cast<std::int32_t>(r.merged.size()), messages);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->firstChunk, 18);
  // The source file had two tracks and needed a merge; its image must not ask for another one.
  EXPECT_FALSE(header->merge);
  EXPECT_TRUE(messages.empty());
}

// A format-0 file claiming three tracks is merged like a format-1 file.
TEST(MergeHeader, FormatZeroWithThreeTracksMerges) {
  // None of the tracks has an end of track. The merge still adds one, here with delta 0 because
  // the last event is also at tick 0.
  const Bytes file = Smf({{0x00, 0xC0, 0x01}, {0x00, 0xC1, 0x02}, {0x00, 0xC2, 0x03}}, {}, 0);
  Messages messages;
  const auto header = ReadMidiHeader(file, static_cast<std::int32_t>(file.size()), messages);
  ASSERT_TRUE(header && header->merge);
  const Merged r = Merge(file);
  ASSERT_EQ(r.code, MergeResult::Ok);
  EXPECT_EQ(MergedEvents(r.merged),
            (Bytes{0x00, 0xC0, 0x01, 0x00, 0xC1, 0x02, 0x00, 0xC2, 0x03, 0x00, 0xFF, 0x2F, 0x00}));
}

// ---------------------------------------------------------------- failures

struct FailureCase {
  const char* name;
  Bytes file;
  MergeResult code;
  // An empty list is itself an expectation: NoMThd and BadTrack come back with a code and no
  // message, while the other failures in the table add exactly one.
  Messages messages;
};

std::vector<FailureCase> FailureCases() {
  // Track 0 holds 30 bytes, so track 1's events start at 14 + 38 + 8 = 60 (0x3C).
  Bytes track0;
  for (int i = 0; i < 10; ++i) Append(track0, {0x00, 0xC0, 0x05});  // 30 bytes

  Bytes moreTracksClaimed = Smf({kEot, kEot});
  // Byte 11 is the low byte of the track count. The file ends neatly after its second chunk, so
  // the third is missing as a whole, which has a different text from a chunk that is cut.
  moreTracksClaimed[11] = 3;
  Bytes chunkPastEnd = Smf({kEot, kEot});
  // The second chunk still claims four event bytes but has three left.
  chunkPastEnd.pop_back();
  Bytes tagCut = Smf({kEot});
  Append(tagCut, {'M', 'T'});
  // The count must be raised to 2 as well. With a count of 1 the two stray bytes would lie behind
  // the last claimed track instead of standing for the start of a second one.
  tagCut[11] = 2;
  Bytes lengthCut = Smf({kEot});
  // The tag is complete this time, but two of the four length bytes are missing.
  Append(lengthCut, {'M', 'T', 'r', 'k', 0, 0});
  lengthCut[11] = 2;
  Bytes notMTrk = Smf({kEot, kEot});
  // The first chunk takes 8 + 4 = 12 bytes, so the second tag starts at 26.
  notMTrk[14 + 12] = 'X';  // second chunk's tag
  Bytes noMThd = Smf({kEot});
  // One letter in the wrong case is enough: the tag is compared byte for byte.
  noMThd[3] = 'D';
  Bytes headerPastEnd = Smf({kEot});
  // Byte 7 is the low byte of the header length. 0x40 puts the end of the header at 8 + 64 = 72,
  // in a file of 26 bytes.
  headerPastEnd[7] = 0x40;

  // Five groups of seven bits: 7 * 2^28 + (2^28 - 1) = 2^31 - 1, the largest tick that fits. The
  // case below that adds one more tick must be refused, and LastTickStillFits covers the limit
  // itself.
  const Bytes bigDelta = {0x87, 0xFF, 0xFF, 0xFF, 0x7F};
  // Positions in the expected texts are hexadecimal file offsets. With track0 in front, the second
  // track's events start at 0x3C; a one-byte delta puts the first status at 0x3D. In escapedEvent
  // a four-byte note and another delta come first, which gives 0x3C + 5 = 0x41. Without track0 the
  // events start at 14 + 8 = 22, so the status is at 23, or 0x17.
  return {
      // The offsets are those of the byte where a status byte is expected.
      {"bareDataByteFirst",
       Smf({track0, {0x00, 0x3C, 0x64}}),
       MergeResult::BadEvent,
       {Error("Invalid Event at Pos 3D")}},
      {"escapedEvent",
       Smf({track0, {0x00, 0x90, 0x3C, 0x64, 0x00, 0xF7, 0x01, 0x00}}),
       MergeResult::BadEvent,
       {Error("Invalid Event at Pos 41")}},
      {"systemCommon", Smf({{0x00, 0xF2, 0x00, 0x00}}), MergeResult::BadEvent, {Error("Invalid Event at Pos 17")}},
      {"realTime", Smf({track0, {0x05, 0xFE}}), MergeResult::BadEvent, {Error("Invalid Event at Pos 3D")}},
      {"noMThd", noMThd, MergeResult::NoMThd, {}},
      {"notMTrk", notMTrk, MergeResult::BadTrack, {}},
      {"moreTracksClaimedThanChunks", moreTracksClaimed, MergeResult::Truncated, {Error(kMissingTracksText)}},
      {"chunkLengthPastEnd", chunkPastEnd, MergeResult::Truncated, {Error(kMidiTruncatedText)}},
      {"chunkTagCut", tagCut, MergeResult::Truncated, {Error(kMidiTruncatedText)}},
      {"chunkLengthCut", lengthCut, MergeResult::Truncated, {Error(kMidiTruncatedText)}},
      {"headerLengthPastEnd", headerPastEnd, MergeResult::Truncated, {Error(kMidiTruncatedText)}},
      {"eventDataCutByChunkEndAndFile",
       Smf({{0x00, 0xFF, 0x01, 0x05, 'a'}}),
       MergeResult::Truncated,
       {Error(kMidiTruncatedText)}},
      {"deltaTooLong",
       Smf({{0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x64}}),
       MergeResult::Truncated,
       {Error(kMidiTruncatedText)}},
      // 2^31 - 1 is the last tick; one more does not fit.
      {"ticksPastLimit",
       Smf({Cat({bigDelta, {0x90, 0x3C, 0x64, 0x01, 0x80, 0x3C, 0x00}})}),
       MergeResult::TooLong,
       {Error(kTicksTooLargeText)}},
  };
}

class MergeFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MergeFailureTest, FailsWithoutImage) {
  const FailureCase& c = GetParam();
  const Merged r = Merge(c.file);
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(r.messages, c.messages);
  // A caller must not find a half-written image after a failure, so the output has to be empty
  // whatever stage the merge had reached.
  EXPECT_TRUE(r.merged.empty());
}

INSTANTIATE_TEST_SUITE_P(Merge, MergeFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The counterpart of ticksPastLimit. The second track's event at tick 0 is written first, and the
// note then keeps its full five-byte delta since it counts from tick 0. The end of track falls on
// the same last tick with delta 0.
TEST(MergeLimits, LastTickStillFits) {
  const Bytes file = Smf({{0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64}, {0x00, 0xC0, 0x01}});
  const Merged r = Merge(file);
  ASSERT_EQ(r.code, MergeResult::Ok);
  EXPECT_EQ(MergedEvents(r.merged),
            (Bytes{0x00, 0xC0, 0x01, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00}));
}

// Every cut of a valid file fails cleanly; the buffer is cut too, so a read
// past its end shows under ASan.
TEST(MergeLimits, EveryCutFails) {
  // A mix of tempo, SysEx, running status, a two-byte delta and a text event, so that cuts fall
  // inside each of these forms as well as inside the header and the chunk heads.
  const Bytes file = Smf({Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xF0, 0x02, 0x7E, 0xF7}, kEot}),
                          Cat({{0x60, 0x90, 0x3C, 0x64, 0x81, 0x00, 0x3C, 0x00, 0x00, 0xFF, 0x03, 0x01, 'a'}, kEot})});
  // The uncut file has to merge first; otherwise the cuts could fail for a reason that has nothing
  // to do with their length.
  ASSERT_EQ(Merge(file).code, MergeResult::Ok);
  // Starts with the empty buffer and ends one byte short of the 63-byte file. Even that last cut
  // must fail, because the final chunk then claims more bytes than are left.
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    const Merged r = Merge(part);
    EXPECT_NE(r.code, MergeResult::Ok) << cut;
    EXPECT_TRUE(r.merged.empty()) << cut;
  }
}

// ---------------------------------------------------------------- CopyTrackEvent

struct CopyCase {
  const char* name;
  Bytes input;              // the event, its delta already consumed
  std::uint8_t runningIn;   // the track's running status
  std::uint8_t lastStatus;  // the last status written
  CopyResult result;
  // Stays 0 for Invalid and Truncated: a refused event leaves the cursor where it was. A skipped
  // event is read past.
  std::int32_t readEnd;  // readPos after the call
  Bytes written;
  // Changes for skipped events too. A dropped meta event leaves 0xFF here although nothing was
  // written, so the next event with an implied status gets its status byte written out.
  std::uint8_t lastStatusOut;
};

class CopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTest, CopiesOrRefuses) {
  const CopyCase& c = GetParam();
  TrackCursor cursor;
  cursor.readPos = 0;
  cursor.chunkEnd = static_cast<std::int32_t>(c.input.size());
  cursor.runningStatus = c.runningIn;
  MergeWriter writer;
  // Starting at 2 shows that the copy goes to writePos and not to the front of the buffer.
  writer.writePos = 2;
  writer.lastStatus = c.lastStatus;
  // The filler 0xEE in the first two bytes would reveal a write before writePos. Four bytes are
  // also too few for the longer cases: longMeta needs 2 + 8 = 10, so the buffer has to grow during
  // the copy.
  ByteBuffer out(4, 0xEE);
  const CopyResult result = CopyTrackEvent(c.input, static_cast<std::int32_t>(c.input.size()), out, cursor, writer);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(cursor.readPos, c.readEnd);
  EXPECT_EQ(writer.lastStatus, c.lastStatusOut);
  EXPECT_EQ(writer.writePos, 2 + static_cast<std::int32_t>(c.written.size()));
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(out[1], 0xEE);
  // An assertion rather than an expectation, since the slice on the next line would run past a
  // buffer that is too short.
  ASSERT_GE(out.size(), 2 + c.written.size());
  EXPECT_EQ(Bytes(out.begin() + 2, out.begin() + 2 + static_cast<std::ptrdiff_t>(c.written.size())), c.written);
}

// A runningIn of 0 means that the track has had no channel status yet, so a data byte in that
// place is Invalid. implicitDiffering reads one byte and writes two: 0xC3 takes a single data
// byte, and its status must be added because 0x90 was written last. The two cut cases leave
// lastStatus at 0x80, so a failed copy changes neither position nor status.
INSTANTIATE_TEST_SUITE_P(
    Merge, CopyTest,
    ::testing::Values(
        CopyCase{"explicitWritten", {0x90, 0x3C, 0x64}, 0, 0x90, CopyResult::Written, 3, {0x90, 0x3C, 0x64}, 0x90},
        CopyCase{"implicitSameAsLast", {0x3C, 0x64}, 0x90, 0x90, CopyResult::Written, 2, {0x3C, 0x64}, 0x90},
        CopyCase{"implicitDiffering", {0x3C}, 0xC3, 0x90, CopyResult::Written, 1, {0xC3, 0x3C}, 0xC3},
        CopyCase{"longMeta",
                 {0xFF, 0x01, 0x05, 'h', 'e', 'l', 'l', 'o'},
                 0,
                 0,
                 CopyResult::Written,
                 8,
                 {0xFF, 0x01, 0x05, 'h', 'e', 'l', 'l', 'o'},
                 0xFF},
        CopyCase{"portSkipped", {0xFF, 0x21, 0x01, 0x00}, 0, 0x90, CopyResult::Skipped, 4, {}, 0xFF},
        CopyCase{"endOfTrackSkipped", {0xFF, 0x2F, 0x00}, 0x90, 0x90, CopyResult::Skipped, 3, {}, 0xFF},
        CopyCase{"bareDataByte", {0x3C, 0x64}, 0, 0x90, CopyResult::Invalid, 0, {}, 0x90},
        CopyCase{"escapedRefusedUntouched", {0xF7, 0x01, 0x00}, 0x90, 0x90, CopyResult::Invalid, 0, {}, 0x90},
        CopyCase{"tuneRequestRefused", {0xF6}, 0x90, 0x91, CopyResult::Invalid, 0, {}, 0x91},
        CopyCase{"cutNote", {0x90, 0x3C}, 0, 0x80, CopyResult::Truncated, 0, {}, 0x80},
        CopyCase{"cutSkippedMeta", {0xFF, 0x21, 0x01}, 0, 0x80, CopyResult::Truncated, 0, {}, 0x80}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Five bytes copied to position 1 need a buffer of at least six, and it starts with two. The SysEx
// is its status, the length 3 and three data bytes, all copied as they stand.
TEST(MergeCopy, GrowsTheBufferWhenFull) {
  const Bytes input = {0xF0, 0x03, 0x01, 0x02, 0xF7};
  TrackCursor cursor;
  cursor.chunkEnd = 5;
  MergeWriter writer;
  writer.writePos = 1;
  ByteBuffer out(2, 0);
  ASSERT_EQ(CopyTrackEvent(input, 5, out, cursor, writer), CopyResult::Written);
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(writer.writePos, 6);
  EXPECT_EQ(Bytes(out.begin() + 1, out.begin() + 6), input);
}

// ---------------------------------------------------------------- order against a reference

// The merge as plain passes: each pass scans every track for the smallest tick
// and then every track again for the events on it.
Bytes ReferenceMerge(const Bytes& f) {
  // Works without checks on tags, lengths or event bytes, so it must be given a file that is known
  // to be valid; the random test calls it after the merge under test has returned Ok. L is the
  // header length, which puts the first chunk at 8 + L.
  const std::size_t L = ReadBigEndian32(f, 4);
  const int n = ReadBigEndian16(f, 10);
  Bytes out(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(8 + L));
  out[8] = 0;
  out[9] = 0;
  out[10] = 0;
  out[11] = 1;
  // The four zeros hold the place of the chunk length, which is filled in at the end when the size
  // is known.
  Append(out, {'M', 'T', 'r', 'k', 0, 0, 0, 0});
  // pos is the next unread byte and time the tick of the last event taken. next is the tick of the
  // event waiting at pos and has a meaning only while pos < end.
  struct Track {
    std::size_t pos, end;
    std::int64_t time, next;
    std::uint8_t running;
  };
  std::vector<Track> tracks;
  std::size_t p = 8 + L;
  for (int t = 0; t < n; ++t) {
    const std::size_t len = ReadBigEndian32(f, static_cast<std::int32_t>(p + 4));
    tracks.push_back({p + 8, p + 8 + len, 0, 0, 0});
    p += 8 + len;
  }
  // Gives the absolute tick of the waiting event without consuming its delta. The byte count goes
  // out through `bytes` so that the caller can step over the delta when it takes the event.
  auto peek = [&](const Track& t, std::int32_t& bytes) {
    const VarLen v = ReadVarLen(f, static_cast<std::int32_t>(t.pos), static_cast<std::int32_t>(f.size()));
    bytes = v.byteCount;
    return t.time + v.value;
  };
  for (Track& t : tracks) {
    std::int32_t bytes = 0;
    // An empty chunk is left out: a read at its end would take bytes of the next chunk for a
    // delta.
    if (t.pos < t.end) t.next = peek(t, bytes);
  }
  std::uint8_t lastStatus = 0;
  std::int64_t lastTime = 0;
  // True when an event was written last, so that anything following on the same tick needs a delta
  // of its own first. False means a delta is already written and waiting for an event.
  bool pending = false;
  bool anyPass = false;
  // The size and tick from before the waiting delta, kept so that the delta can be taken back if
  // the tick turns out to hold nothing but dropped events.
  std::size_t savedSize = 0;
  std::int64_t savedTime = 0;
  for (;;) {
    std::int64_t T = -1;
    for (const Track& t : tracks)
      if (t.pos < t.end && (T < 0 || t.next < T)) T = t.next;
    // Reached on the first pass when all chunks are empty. Otherwise the check at the end of a
    // pass leaves the loop.
    if (T < 0) break;
    anyPass = true;
    savedSize = out.size();
    savedTime = lastTime;
    smf::PutVarLen(out, static_cast<std::uint32_t>(T - lastTime));
    lastTime = T;
    pending = false;
    for (Track& t : tracks) {
      if (t.pos >= t.end || t.next > T) continue;
      // Takes all events this track has on tick T before the next track gets its turn. This gives
      // the order by track, then by file position.
      while (t.pos < t.end) {
        std::int32_t bytes = 0;
        const std::int64_t when = peek(t, bytes);
        // The event belongs to a later pass. Its tick is remembered and its delta stays unread, so
        // a later peek gives the same tick again.
        if (when > T) {
          t.next = when;
          break;
        }
        t.pos += static_cast<std::size_t>(bytes);
        t.time = when;
        // Another event follows on this tick, so a zero delta is written. If that event is
        // dropped, the delta remains and serves the next one that is kept.
        if (pending) {
          savedSize = out.size();
          savedTime = lastTime;
          out.push_back(0);
          pending = false;
        }
        std::uint8_t status = f[t.pos];
        const bool isExplicit = (status & 0x80) != 0;
        if (isExplicit) {
          ++t.pos;
          // Meta and SysEx events do not touch the running status, so data bytes after a SysEx
          // still belong to the channel status before it.
          if (status < 0xF0) t.running = status;
        } else {
          status = t.running;
        }
        // An explicit status is written even when it repeats the last one. An implied status is
        // written only when the merged track's last status differs from it, as after another
        // track's event or a SysEx.
        if (isExplicit || status != lastStatus) {
          out.push_back(status);
          lastStatus = status;
        }
        std::size_t length = 0;
        if (status == 0xFF || status == 0xF0) {
          // A meta event has its type byte before the length, a SysEx has not; q is the place of
          // the length.
          const std::size_t q = t.pos + (status == 0xFF ? 1 : 0);
          const VarLen v = ReadVarLen(f, static_cast<std::int32_t>(q), static_cast<std::int32_t>(f.size()));
          // Counts the type byte if there is one, the length bytes and the data. For FF 01 05 and
          // five letters this is 1 + 1 + 5 = 7, the status being already consumed.
          length = q - t.pos + static_cast<std::size_t>(v.byteCount + v.value);
          const std::uint8_t type = f[t.pos];
          if (status == 0xFF && (type == 0x20 || type == 0x21 || type == 0x2F)) {
            // Takes back the status byte pushed just above; a meta status is explicit, so it was
            // certainly pushed. lastStatus keeps 0xFF, which matches what CopyTrackEvent leaves
            // behind for a skipped event.
            out.pop_back();
            t.pos += length;
            continue;
          }
        } else {
          length = (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
        }
        out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(t.pos),
                   f.begin() + static_cast<std::ptrdiff_t>(t.pos + length));
        t.pos += length;
        pending = true;
      }
    }
    // This check must come before the removal below. If the last pass had only dropped events, its
    // delta stays and becomes the delta of the final end of track.
    if (std::all_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.pos >= t.end; })) break;
    if (!pending) {
      // Only dropped events on this tick, so its delta goes and the time moves back with it. With
      // ends of track at 480, 600 and 720, the first two deltas are removed and the third counts
      // the full 720 from tick 0.
      out.resize(savedSize);
      lastTime = savedTime;
    }
  }
  // An end of track right after a written event needs a zero delta. So does a file of empty
  // chunks, where no pass wrote one. In the remaining case the waiting delta is used.
  if (pending || !anyPass) out.push_back(0);
  Append(out, {0xFF, 0x2F, 0x00});
  const std::uint32_t chunkLength = static_cast<std::uint32_t>(out.size() - (8 + L + 8));
  for (int i = 0; i < 4; ++i)
    out[8 + L + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(chunkLength >> (24 - 8 * i));
  return out;
}

// A random valid track: channel events with and without running status, the
// dropped meta events (end of track in the middle too), text, tempo and SysEx.
Bytes RandomTrack(std::mt19937& rng, int events, int maxDelta) {
  // Both bounds are inclusive.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  smf::Track t;
  t.RunningStatus();
  for (int i = 0; i < events; ++i) {
    // At least a quarter of the deltas are 0, so events share ticks even when maxDelta is large.
    const auto delta = static_cast<std::uint32_t>(pick(0, 3) == 0 ? 0 : pick(0, maxDelta));
    const int kind = pick(0, 9);
    if (kind <= 5) {
      // Statuses 0x80 to 0xE3 on four channels; so few channels make repeated statuses likely.
      const int status = 0x80 + 16 * pick(0, 6) + pick(0, 3);
      // Now and then the status is written again where running status could leave it out.
      const bool writeStatus = t.Running() == status && pick(0, 2) == 0;
      const int data1 = pick(0, 127);
      const bool twoDataBytes = (status >> 4) != 0xC && (status >> 4) != 0xD;
      t.Channel(delta, status, data1, twoDataBytes ? pick(0, 127) : -1, writeStatus);
    } else if (kind == 6) {
      const int types[] = {0x20, 0x21, 0x2F};
      // Dropped types with one data byte each, the end of track included, so its length must be
      // read rather than taken as 0.
      t.Ev(delta, {0xFF, types[pick(0, 2)], 0x01, 0x00});
    } else if (kind == 7) {
      const int length = pick(0, 3);
      t.Ev(delta, {0xFF, 0x01, length});
      for (int k = 0; k < length; ++k) t.Raw({'a'});
    } else if (kind == 8) {
      t.Ev(delta, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    } else {
      t.Ev(delta, {0xF0, 0x02, 0x7E, 0xF7});
    }
  }
  // About half the tracks get a closing end of track. With no events and no end the chunk is
  // empty, which is valid input too.
  if (pick(0, 1) == 0) t.Raw(kEot);
  return t.Events();
}

// Many events on one tick; a song's spacing; gaps beyond the merge's window of
// ticks, up to 2^20, so tracks wait outside it and come back in.
constexpr int kMaxDeltas[] = {2, 200, 1 << 20, 70000};

TEST(MergeOrder, MatchesReferenceOnRandomFiles) {
  // A fixed seed makes a failing round repeatable. The standard fixes the numbers of mt19937 but
  // not those of the distributions, so another standard library may produce other files.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 300; ++round) {
    // Rounds 0 to 249 use 1 to 12 tracks; the last 50 use 450 to 499.
    const int trackCount = round < 250 ? 1 + round % 12 : 200 + round;
    std::vector<Bytes> tracks;
    for (int t = 0; t < trackCount; ++t)
      tracks.push_back(RandomTrack(rng, std::uniform_int_distribution<int>(0, 12)(rng), kMaxDeltas[round % 4]));
    const Bytes extra = round % 5 == 0 ? Bytes{0x11, 0x22} : Bytes{};
    const Bytes file = Smf(tracks, extra);
    const Merged r = Merge(file);
    ASSERT_EQ(r.code, MergeResult::Ok) << round;
    ASSERT_EQ(r.merged, ReferenceMerge(file)) << round;
    // A merge can grow the data: an event with implied status, a delta and one data byte, becomes
    // three bytes when its status is written out. The growth must stay within twice the file size.
    ASSERT_LE(r.merged.size(), 2 * file.size()) << round;
  }
}

// The merged track, read back event by event, holds every kept event at its
// absolute tick: sorted by tick, then track, then file order.
TEST(MergeOrder, ReadBackGivesEventsByTickTrackAndFileOrder) {
  std::mt19937 rng(7);
  std::vector<Bytes> tracks;
  // Forty tracks with deltas of at most 4 share many ticks, which puts the ordering rules to the
  // test.
  for (int t = 0; t < 40; ++t) tracks.push_back(RandomTrack(rng, 30, 4));
  const Bytes file = Smf(tracks);

  struct Item {
    std::int64_t time;
    int track;
    int order;
    std::uint8_t status, data1;
    // Leaves out track and order, which cannot be read from the merged track. Wrong order still
    // shows, because the lists are compared element by element.
    bool operator==(const Item& o) const { return time == o.time && status == o.status && data1 == o.data1; }
  };
  std::vector<Item> expected;
  std::int64_t latest = 0;
  std::int32_t p = 14;
  for (int t = 0; t < 40; ++t) {
    const std::int32_t end = p + 8 + static_cast<std::int32_t>(ReadBigEndian32(file, p + 4));
    // A new event object for each track: besides the position it is all that passes from one read
    // to the next, and nothing may carry over from the previous track.
    TrackEvent event;
    std::int64_t time = 0;
    for (p += 8; p < end;) {
      ASSERT_EQ(ReadTrackEvent(file, end, p, event), ReadResult::Ok);
      time += event.delta;
      // Taken before the dropped events are sorted out, since a dropped end of track can still
      // decide where the merged track ends.
      latest = std::max(latest, time);
      const bool dropped = event.status == 0xFF && (event.data1 == 0x20 || event.data1 == 0x21 || event.data1 == 0x2F);
      if (!dropped) expected.push_back({time, t, static_cast<int>(expected.size()), event.status, event.data1});
    }
  }
  // The sort is stable, so events equal in tick and track keep the file order in which they were
  // collected.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Item& a, const Item& b) { return a.time != b.time ? a.time < b.time : a.track < b.track; });

  const Merged r = Merge(file);
  ASSERT_EQ(r.code, MergeResult::Ok);
  std::vector<Item> got;
  TrackEvent event;
  std::int64_t time = 0;
  const std::int32_t end = static_cast<std::int32_t>(r.merged.size());
  // The merged events start after the 14-byte header and the 8-byte chunk head.
  for (std::int32_t q = 22; q < end;) {
    ASSERT_EQ(ReadTrackEvent(r.merged, end, q, event), ReadResult::Ok);
    time += event.delta;
    got.push_back({time, 0, 0, event.status, event.data1});
  }
  ASSERT_FALSE(got.empty());
  const Item last = got.back();
  // The final end of track is checked by itself, as the expected list holds no such event.
  got.pop_back();
  EXPECT_EQ(last.status, 0xFF);
  EXPECT_EQ(last.data1, 0x2F);
  EXPECT_EQ(last.time, latest);
  EXPECT_EQ(got, expected);
}

// ------------------------------------------------ single pass against two passes

struct Imported {
  std::int32_t length = 0;
  Bytes bin;
  Messages messages;
  bool operator==(const Imported&) const = default;
};

Imported SinglePass(const Bytes& file, const ImportOptions& options) {
  Imported r;
  r.length = ConvertMidToBin(static_cast<std::int32_t>(file.size()), file, r.bin, options, r.messages);
  // A length of 0 means that the import was refused. Any bytes left in the buffer are then no
  // result and would disturb the comparison.
  if (r.length == 0) r.bin.clear();
  return r;
}

// The import as it was done in two passes: the merged image written whole, then
// read back as a file of one track.
Imported TwoPasses(const Bytes& file, const ImportOptions& options) {
  // Merges whatever header->merge says, so files with one track go through the merged image as
  // well. Messages of all steps gather in one list, which must equal that of the single pass.
  Imported r;
  const auto size = static_cast<std::int32_t>(file.size());
  const auto header = ReadMidiHeader(file, size, r.messages);
  // Stops here because MergeTracks reports faults in the header too, and going on could list the
  // same message twice.
  if (!header) return r;
  Bytes merged;
  if (MergeTracks(file, size, merged, r.messages) != MergeResult::Ok) return r;
  r.length = ConvertMidToBin(static_cast<std::int32_t>(merged.size()), merged, r.bin, options, r.messages);
  if (r.length == 0) r.bin.clear();
  return r;
}

std::vector<ImportOptions> SomeOptions() {
  ImportOptions noFix;
  noFix.fixLoopPoints = false;
  ImportOptions standardize;
  standardize.standardizeMidis = true;
  return {ImportOptions{}, noFix, standardize};
}

// Loop markers and controller 111 at the head of some tracks, so that loops
// open and close in the merged order, and late ends of track.
Bytes WithLoopEvents(std::mt19937& rng, Bytes track) {
  static const std::vector<Bytes> kHeads = {
      {0x00, 0xFF, 0x06, 0x09, 'l', 'o', 'o', 'p', 'S', 't', 'a', 'r', 't'},
      {0x05, 0xFF, 0x06, 0x07, 'l', 'o', 'o', 'p', 'E', 'n', 'd'},
      {0x00, 0xB3, 0x6F, 0x00},
      {0x03, 0xFF, 0x06, 0x06, 'C', 'h', 'o', 'r', 'u', 's'},
  };
  // Six outcomes for four heads: 4 and 5 leave the track without one. The even ones, among them
  // loopStart and controller 111 (0x6F), also get an end of track 64 ticks after the track's last
  // event.
  const int pick = std::uniform_int_distribution<int>(0, 5)(rng);
  Bytes out = pick < static_cast<int>(kHeads.size()) ? kHeads[static_cast<std::size_t>(pick)] : Bytes{};
  Append(out, track);
  // An end of track well after the last event: the time an open loop's end takes.
  if (pick % 2 == 0) Append(out, {0x40, 0xFF, 0x2F, 0x00});
  return out;
}

TEST(SinglePassImport, GivesWhatTheMergedImageGivesOnRandomFiles) {
  std::mt19937 rng(4401);
  for (int round = 0; round < 200; ++round) {
    std::vector<Bytes> tracks;
    const int trackCount = 1 + round % 17;
    for (int t = 0; t < trackCount; ++t)
      tracks.push_back(WithLoopEvents(rng, RandomTrack(rng, std::uniform_int_distribution<int>(0, 20)(rng), 30)));
    // One extra byte in some rounds moves the first chunk to the odd offset 15.
    Bytes file = Smf(tracks, round % 7 == 0 ? Bytes{0x01} : Bytes{});
    // Refused files count as well: both ways must give length 0 and the same messages.
    if (round % 9 == 0) file.resize(file.size() - 3);  // cut into the last track
    for (const ImportOptions& options : SomeOptions())
      ASSERT_EQ(SinglePass(file, options), TwoPasses(file, options)) << "round " << round;
  }
}

TEST(SinglePassImport, GivesWhatTheMergedImageGivesOnTheCorpus) {
  const std::vector<CorpusFile> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << kNoCorpus;
  int merged = 0;
  for (const CorpusFile& corpusFile : files) {
    const Bytes file = ReadBytes(corpusFile.path);
    Messages ignored;
    const auto header = ReadMidiHeader(file, static_cast<std::int32_t>(file.size()), ignored);
    // Files that need no merge have nothing to compare here.
    if (!header || !header->merge) continue;
    ++merged;
    for (const ImportOptions& options : SomeOptions())
      EXPECT_EQ(SinglePass(file, options), TwoPasses(file, options)) << corpusFile.name;
  }
  // Without this the test would pass on a corpus in which no file is merged.
  EXPECT_GT(merged, 0);
}

}  // namespace
