// The Standard MIDI File reader: header check, event decoding, byte routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "import/midi_reader.h"
#include "support/smf_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The two vectors must be different objects, because inserting a vector's own range into itself is
// undefined.
void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

using smf::Chunk;
// "MThd", the header length, format, track count, division, extra header bytes.
using smf::Header;

// The smallest track used here: a delta of 0, then the end-of-track meta event with length 0.
const Bytes kEotTrack = Chunk({0x00, 0xFF, 0x2F, 0x00});

// Takes the header by value, so the tracks are appended to a copy. The chunk count is independent
// of the track count written in the header, which lets zeroTracks declare none and still carry
// one.
Bytes File(Bytes header, int chunks) {
  for (int i = 0; i < chunks; ++i) Append(header, kEotTrack);
  return header;
}

// Expected for format 0 with three tracks. The file is still accepted in that case, so the message
// comes together with a usable header.
const char* const kFormat0Warning =
    "I don't know which crappy MIDI program you use,\r\nbut it generates bad MIDI Headers!";

// ---------------------------------------------------------------- header

struct HeaderCase {
  // Becomes the last part of the test name through the lambda at the instantiation, so it must be
  // unique in the table and hold only letters, digits and underscores.
  const char* name;
  Bytes file;
  // Whether a header is returned at all. When false, the numbers below are placeholders and only
  // the messages are compared.
  bool ok;
  // The length as stored in the file, not as measured: wrongHeaderLength expects 6 although ten
  // header bytes are there.
  std::int32_t headerLength;
  std::int16_t format;
  std::int16_t trackCount;
  // Signed, so a division with its top bit set comes out negative: 0xE728 is 59176, and 59176 -
  // 65536 gives -6360.
  std::int16_t division;
  // Counted from the start of the file as 8 + headerLength: 14 for a length of 6, 18 for a length
  // of 10.
  std::int32_t firstChunk;
  // True for format 1, even with a single track, and for format 0 that declares several tracks.
  // Formats 2 and 7 expect false.
  bool merge;
  // The exact list, in order. An empty list also asserts that nothing was reported.
  Messages messages;
};

Message Error(const char* text) { return Message{text, Icon::Error, Buttons::Ok}; }

// Accepted headers come first, then rejected ones. The rejected rows tell two kinds of error text
// apart from the truncation text, so a new row has to pick the message as well as the result.
std::vector<HeaderCase> HeaderCases() {
  const Message warning{kFormat0Warning, Icon::Question, Buttons::Ok};
  Bytes wrongLength = Header(6, 0, 1, 96, {0, 0, 0, 0});  // 10 header bytes, length says 6
  // The track really starts at 18, but the row expects firstChunk 14, which is computed from the
  // stored length. The header reader does not look for the chunk itself.
  Append(wrongLength, kEotTrack);
  return {
      {"format0", File(Header(6, 0, 1, 96), 1), true, 6, 0, 1, 96, 14, false, {}},
      {"headerLength10", File(Header(10, 0, 1, 480, {1, 2, 3, 4}), 1), true, 10, 0, 1, 480, 18, false, {}},
      {"wrongHeaderLength", wrongLength, true, 6, 0, 1, 96, 14, false, {}},
      {"format0ThreeTracksWarns", File(Header(6, 0, 3, 96), 3), true, 6, 0, 3, 96, 14, true, {warning}},
      {"format1SingleTrackMerges", File(Header(6, 1, 1, 96), 1), true, 6, 1, 1, 96, 14, true, {}},
      {"format1", File(Header(6, 1, 4, 96), 4), true, 6, 1, 4, 96, 14, true, {}},
      {"format2ReadDirectly", File(Header(6, 2, 2, 96), 2), true, 6, 2, 2, 96, 14, false, {}},
      {"otherFormatReadDirectly", File(Header(6, 7, 2, 96), 2), true, 6, 7, 2, 96, 14, false, {}},
      {"smpteDivisionNegative", File(Header(6, 0, 1, 0xE728), 1), true, 6, 0, 1, -6360, 14, false, {}},
      {"noMThd",
       File({'M', 'T', 'h', 'x', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, 1),
       false,
       0,
       0,
       0,
       0,
       0,
       false,
       {Error("This is no MIDI-File!")}},
      {"tooShortForTag", {'M', 'T', 'h'}, false, 0, 0, 0, 0, 0, false, {Error("This is no MIDI-File!")}},
      {"empty", {}, false, 0, 0, 0, 0, 0, false, {Error("This is no MIDI-File!")}},
      {"zeroTracks", File(Header(6, 1, 0, 96), 1), false, 0, 0, 0, 0, 0, false, {Error("Error in MIDI-File!")}},
      {"headerCutAt13",
       Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0},
       false,
       0,
       0,
       0,
       0,
       0,
       false,
       {Error(kMidiTruncatedText)}},
      // 8 + headerLength would wrap around 32 bits.
      {"headerLengthWraps",
       File(Header(0xFFFFFFF8u, 0, 1, 96), 1),
       false,
       0,
       0,
       0,
       0,
       0,
       false,
       {Error(kMidiTruncatedText)}},
      {"headerLengthPastEnd", File(Header(100, 0, 1, 96), 1), false, 0, 0, 0, 0, 0, false, {Error(kMidiTruncatedText)}},
  };
}

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Messages are compared before the early return, so failing rows are checked for their text and
// successful rows for silence or the warning.
TEST_P(HeaderTest, ChecksAndDecides) {
  const HeaderCase& c = GetParam();
  Messages messages;
  const auto header = ReadMidiHeader(c.file, static_cast<std::int32_t>(c.file.size()), messages);
  EXPECT_EQ(messages, c.messages);
  // Has to be an ASSERT: the lines below dereference the optional, which must not happen when it
  // is empty.
  ASSERT_EQ(header.has_value(), c.ok);
  if (!c.ok) return;
  EXPECT_EQ(header->headerLength, c.headerLength);
  EXPECT_EQ(header->format, c.format);
  EXPECT_EQ(header->trackCount, c.trackCount);
  EXPECT_EQ(header->division, c.division);
  EXPECT_EQ(header->firstChunk, c.firstChunk);
  EXPECT_EQ(header->merge, c.merge);
}

// Without the name lambda the cases would be numbered; with it a failure reads like
// Reader/HeaderTest.ChecksAndDecides/format0.
INSTANTIATE_TEST_SUITE_P(Reader, HeaderTest, ::testing::ValuesIn(HeaderCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ReaderHeader, FirstChunkOfLongAndWrongHeaders) {
  Messages messages;
  // Four extra header bytes move the first chunk from 14 to 18, and the tag must be found exactly
  // there.
  const Bytes longHeader = File(Header(10, 0, 1, 96, {1, 2, 3, 4}), 1);
  EXPECT_TRUE(BytesEqual(longHeader, ReadMidiHeader(longHeader, 40, messages)->firstChunk, "MTrk"));
  // A header length that does not match the real header: the chunk check at firstChunk fails.
  Bytes wrong = Header(6, 0, 1, 96, {0, 0, 0, 0});
  Append(wrong, kEotTrack);
  // firstChunk is 14 here and points at the four zero bytes, while the tag sits at 18.
  EXPECT_FALSE(BytesEqual(wrong, ReadMidiHeader(wrong, 40, messages)->firstChunk, "MTrk"));
  // The list is shared by both calls, so this covers the mismatched header too: it is noticed only
  // when the chunk tag is compared, not by a message.
  EXPECT_TRUE(messages.empty());
}

// The buffer holds all 26 bytes, but the caller says 13, one less than the 14 the header needs.
// The passed length has to win.
TEST(ReaderHeader, UsesTheGivenLengthNotTheBuffer) {
  const Bytes file = File(Header(6, 0, 1, 96), 1);
  Messages messages;
  EXPECT_FALSE(ReadMidiHeader(file, 13, messages).has_value());
  EXPECT_EQ(messages, Messages{Error(kMidiTruncatedText)});
}

TEST(ReaderHeader, EveryCutOfTheHeaderFails) {
  // No tracks are added, so the file is just the 14 header bytes and each cut from 0 to 13 falls
  // inside the header.
  const Bytes file = File(Header(6, 1, 1, 96), 0);
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    Messages messages;
    EXPECT_FALSE(ReadMidiHeader(part, static_cast<std::int32_t>(cut), messages).has_value()) << cut;
    // Only the number of messages is checked, since the text depends on the cut: 3 bytes are too
    // few for the tag, while 13 have a valid tag but a truncated header.
    EXPECT_EQ(messages.size(), 1u) << cut;
  }
}

// ---------------------------------------------------------------- events

struct EventCase {
  const char* name;
  // The size of this vector is also the end passed to the reader.
  Bytes bytes;
  // Running status before the call; 0 means no channel status has been seen yet.
  std::uint8_t runningIn;
  ReadResult result;
  std::int32_t endPos;  // position after the call
  std::int32_t delta;
  std::uint8_t status;
  // Depends on the status: the first data byte of a channel message, the type of a meta event, or
  // the first payload byte of a SysEx.
  std::uint8_t data1;
  std::uint8_t data2;
  // Payload length of a meta event or SysEx, and 0 for channel messages.
  std::int32_t dataLength;
  // Compared for status 0xFF only, so the SysEx rows leave it empty even when dataLength is 3.
  Bytes metaData;
  // Channel messages store their own status here; meta events and SysEx leave the incoming one as
  // it was.
  std::uint8_t runningOut;
};

// The zeros for the decoded fields are never compared. The end position of 0 is: a failed read
// must leave the position where it started.
EventCase Fails(const char* name, Bytes bytes, std::uint8_t runningIn, ReadResult result) {
  return {name, std::move(bytes), runningIn, result, 0, 0, 0, 0, 0, 0, {}, 0};
}

// In runningStatus, 0x05 is the delta and 0x3C is below 0x80, so it is data for the incoming 0x91
// and three bytes are used. Unsupported marks a status the reader does not decode, Truncated an
// event that cannot be completed, including a delta of more than five bytes. In metaLengthHuge the
// length is 0x7FFFFFFF, so adding it to the position would overflow 32 bits; the row demands a
// plain Truncated.
std::vector<EventCase> EventCases() {
  return {
      {"noteOn", {0x00, 0x90, 0x3C, 0x64}, 0, ReadResult::Ok, 4, 0, 0x90, 0x3C, 0x64, 0, {}, 0x90},
      {"runningStatus", {0x05, 0x3C, 0x00}, 0x91, ReadResult::Ok, 3, 5, 0x91, 0x3C, 0x00, 0, {}, 0x91},
      {"newStatusReplacesRunning", {0x00, 0xB2, 0x07, 0x64}, 0x91, ReadResult::Ok, 4, 0, 0xB2, 0x07, 0x64, 0, {}, 0xB2},
      {"pitchBend", {0x00, 0xE0, 0x00, 0x40}, 0, ReadResult::Ok, 4, 0, 0xE0, 0x00, 0x40, 0, {}, 0xE0},
      {"programChangeDoesNotTakeNextByte",
       {0x00, 0xC5, 0x10, 0x7F},
       0,
       ReadResult::Ok,
       3,
       0,
       0xC5,
       0x10,
       0,
       0,
       {},
       0xC5},
      {"programChangeAtEnd", {0x00, 0xC5, 0x10}, 0, ReadResult::Ok, 3, 0, 0xC5, 0x10, 0, 0, {}, 0xC5},
      {"channelPressureRunning", {0x00, 0x22}, 0xD3, ReadResult::Ok, 2, 0, 0xD3, 0x22, 0, 0, {}, 0xD3},
      {"twoByteDelta", {0x81, 0x00, 0x80, 0x3C, 0x00}, 0, ReadResult::Ok, 5, 128, 0x80, 0x3C, 0, 0, {}, 0x80},
      {"tempo",
       {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
       0x90,
       ReadResult::Ok,
       7,
       0,
       0xFF,
       0x51,
       0,
       3,
       {0x07, 0xA1, 0x20},
       0x90},
      {"metaLengthZero", {0x00, 0xFF, 0x03, 0x00, 0x90}, 0, ReadResult::Ok, 4, 0, 0xFF, 0x03, 0, 0, {}, 0},
      {"endOfTrack", {0x10, 0xFF, 0x2F, 0x00}, 0x90, ReadResult::Ok, 4, 16, 0xFF, 0x2F, 0, 0, {}, 0x90},
      {"sysEx", {0x00, 0xF0, 0x03, 0x43, 0x10, 0xF7}, 0x90, ReadResult::Ok, 6, 0, 0xF0, 0x43, 0, 3, {}, 0x90},
      {"emptySysExHasNoDataByte", {0x00, 0xF0, 0x00, 0x55}, 0, ReadResult::Ok, 3, 0, 0xF0, 0, 0, 0, {}, 0},
      Fails("escapedEventUnsupported", {0x00, 0xF7, 0x01, 0x00}, 0x90, ReadResult::Unsupported),
      Fails("songPositionUnsupported", {0x00, 0xF2, 0x00, 0x00}, 0x90, ReadResult::Unsupported),
      Fails("clockUnsupported", {0x00, 0xF8}, 0x90, ReadResult::Unsupported),
      Fails("dataByteBeforeAnyStatus", {0x00, 0x3C, 0x64}, 0, ReadResult::Unsupported),
      Fails("noteCutAfterFirstDataByte", {0x00, 0x90, 0x3C}, 0, ReadResult::Truncated),
      Fails("programChangeWithoutData", {0x00, 0xC0}, 0, ReadResult::Truncated),
      Fails("noStatusAfterDelta", {0x00}, 0x90, ReadResult::Truncated),
      Fails("deltaCut", {0x81}, 0x90, ReadResult::Truncated),
      Fails("deltaSixBytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x64}, 0, ReadResult::Truncated),
      Fails("metaTypeMissing", {0x00, 0xFF}, 0, ReadResult::Truncated),
      Fails("metaLengthMissing", {0x00, 0xFF, 0x01}, 0, ReadResult::Truncated),
      Fails("metaDataPastEnd", {0x00, 0xFF, 0x01, 0x05, 0x41, 0x42}, 0, ReadResult::Truncated),
      Fails("metaLengthHuge", {0x00, 0xFF, 0x01, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x41}, 0, ReadResult::Truncated),
      Fails("sysExDataPastEnd", {0x00, 0xF0, 0x04, 0x43, 0xF7}, 0, ReadResult::Truncated),
  };
}

class EventTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventTest, DecodesOnlyItsOwnBytes) {
  const EventCase& c = GetParam();
  TrackEvent event;
  event.runningStatus = c.runningIn;
  event.metaData = {9, 9, 9, 9, 9, 9, 9, 9};  // from an earlier meta event
  // A marker no row expects, so a delta written before a failure is noticed.
  event.delta = 77;
  std::int32_t position = 0;
  // The buffer holds exactly the case's bytes, so a read past them is caught under ASan.
  const ReadResult result = ReadTrackEvent(c.bytes, static_cast<std::int32_t>(c.bytes.size()), position, event);
  ASSERT_EQ(result, c.result);
  // Checked for failures as well: past the last byte used on success, still 0 otherwise.
  EXPECT_EQ(position, c.endPos);
  if (c.result != ReadResult::Ok) {
    // A failed event must not change what the next read depends on. In noteCutAfterFirstDataByte
    // the status 0x90 was already seen, yet running status has to remain 0.
    EXPECT_EQ(event.runningStatus, c.runningIn);
    EXPECT_EQ(event.delta, 77);
    return;
  }
  EXPECT_EQ(event.delta, c.delta);
  EXPECT_EQ(event.status, c.status);
  EXPECT_EQ(event.data1, c.data1);
  EXPECT_EQ(event.data2, c.data2);
  EXPECT_EQ(event.dataLength, c.dataLength);
  // The eight nines set above must be replaced, not appended to or partly overwritten: tempo
  // expects exactly three bytes and metaLengthZero none.
  if (c.status == 0xFF) {
    EXPECT_EQ(event.metaData, c.metaData);
  }
  EXPECT_EQ(event.runningStatus, c.runningOut);
}

INSTANTIATE_TEST_SUITE_P(Reader, EventTest, ::testing::ValuesIn(EventCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Reads events one after another from `start` until a failure or `end`.
struct Decoded {
  // Position just after the event, which the cut test uses to tell which events are complete.
  std::int32_t endPos;
  std::int32_t delta;
  std::uint8_t status, data1, data2;
  std::int32_t dataLength;
  Bytes metaData;
  // Compares every field, so one EXPECT_EQ covers a whole event.
  bool operator==(const Decoded&) const = default;
};

// One TrackEvent serves all reads, because running status travels from event to event inside it.
// Results go into copies for the same reason.
std::vector<Decoded> ReadAll(const Bytes& file, std::int32_t start, std::int32_t end, ReadResult& lastResult,
                             std::int32_t& lastPos) {
  std::vector<Decoded> events;
  TrackEvent event;
  std::int32_t position = start;
  // Stays Ok when start is already at end and the loop never runs, as with a cut of 0.
  lastResult = ReadResult::Ok;
  while (position < end) {
    const std::int32_t before = position;
    lastResult = ReadTrackEvent(file, end, position, event);
    if (lastResult != ReadResult::Ok) {
      // The position must be unmoved after a failure, so lastPos marks the end of the last
      // complete event.
      EXPECT_EQ(position, before);
      break;
    }
    // metaData has meaning only after a meta event. For others an empty vector is stored, so
    // leftovers in the reused event cannot disturb comparisons.
    events.push_back({position, event.delta, event.status, event.data1, event.data2, event.dataLength,
                      event.status == 0xFF ? event.metaData : Bytes{}});
  }
  lastPos = position;
  return events;
}

// Ten events in 45 bytes, without a chunk header, so reading starts at 0. They end at 4, 11, 14,
// 18, 20, 25, 33, 37, 41 and 45; the tests rely on these positions, so changing a byte count means
// updating them.
const Bytes kMixedTrack = {
    0x00, 0x90, 0x3C, 0x64,                         // note on
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // tempo
    0x10, 0x3C, 0x00,                               // note off by running status across the meta event
    0x83, 0x60, 0xC1, 0x05,                         // program change, two-byte delta
    0x00, 0x06,                                     // running status 0xC1
    0x00, 0xF0, 0x02, 0x7E, 0xF7,                   // SysEx
    0x00, 0xFF, 0x06, 0x04, 'l',  'o',  'o',  'p',  // marker
    0x00, 0xFF, 0x01, 0x00,                         // empty text
    0x00, 0xE3, 0x00, 0x40,                         // pitch bend
    0x00, 0xFF, 0x2F, 0x00,                         // end of track
};

TEST(ReaderEvents, RunningStatusSurvivesMetaAndSysEx) {
  ReadResult result = ReadResult::Ok;
  std::int32_t end = 0;
  const auto events = ReadAll(kMixedTrack, 0, static_cast<std::int32_t>(kMixedTrack.size()), result, end);
  EXPECT_EQ(result, ReadResult::Ok);
  // An ASSERT, because the lines below index into the vector.
  ASSERT_EQ(events.size(), 10u);
  // Status 0x90 comes from the first event, with the tempo event in between.
  EXPECT_EQ(events[2], (Decoded{14, 16, 0x90, 0x3C, 0x00, 0, {}}));
  // The delta bytes 0x83 0x60 give 3 * 128 + 96 = 480.
  EXPECT_EQ(events[3], (Decoded{18, 480, 0xC1, 0x05, 0, 0, {}}));
  EXPECT_EQ(events[4], (Decoded{20, 0, 0xC1, 0x06, 0, 0, {}}));
  // data1 is the first payload byte, 0x7E, and the length of 2 counts the closing 0xF7.
  EXPECT_EQ(events[5], (Decoded{25, 0, 0xF0, 0x7E, 0, 2, {}}));
  EXPECT_EQ(events[6], (Decoded{33, 0, 0xFF, 0x06, 0, 4, {'l', 'o', 'o', 'p'}}));
  EXPECT_EQ(events[7], (Decoded{37, 0, 0xFF, 0x01, 0, 0, {}}));
  EXPECT_EQ(events[9].endPos, static_cast<std::int32_t>(kMixedTrack.size()));
}

// Every cut of a track decodes the events that lie wholly before the cut, the
// same as the whole track, and then fails cleanly without moving. The buffer
// is cut too, so a read past the end shows under ASan.
TEST(ReaderEvents, EveryCutFailsCleanly) {
  ReadResult result = ReadResult::Ok;
  std::int32_t end = 0;
  const auto full = ReadAll(kMixedTrack, 0, static_cast<std::int32_t>(kMixedTrack.size()), result, end);
  for (std::size_t cut = 0; cut < kMixedTrack.size(); ++cut) {
    const Bytes part(kMixedTrack.begin(), kMixedTrack.begin() + static_cast<std::ptrdiff_t>(cut));
    std::int32_t stop = 0;
    const auto events = ReadAll(part, 0, static_cast<std::int32_t>(cut), result, stop);
    // Counts the events that end at or before the cut. For a cut of 16 those ending at 4, 11 and
    // 14 count and the one ending at 18 does not, so three are expected and reading stops at 14.
    std::size_t whole = 0;
    while (whole < full.size() && full[whole].endPos <= static_cast<std::int32_t>(cut)) ++whole;
    ASSERT_EQ(events.size(), whole) << cut;
    for (std::size_t i = 0; i < whole; ++i) EXPECT_EQ(events[i], full[i]) << cut;
    // If the cut falls exactly between two events, all bytes are used and the result is Ok, so a
    // failure is demanded only when bytes are left over.
    if (stop < static_cast<std::int32_t>(cut)) {
      EXPECT_EQ(result, ReadResult::Truncated) << cut;
    }
  }
}

TEST(ReaderEvents, EndBeforeBufferEndIsRespected) {
  // The bytes after `end` would complete the event, but they are not the event's.
  const Bytes bytes = {0x00, 0x90, 0x3C, 0x64};
  TrackEvent event;
  std::int32_t position = 0;
  EXPECT_EQ(ReadTrackEvent(bytes, 3, position, event), ReadResult::Truncated);
  EXPECT_EQ(position, 0);
  // With nothing left the answer is Truncated, not Ok, so callers have to test the position before
  // they read.
  position = 4;
  EXPECT_EQ(ReadTrackEvent(bytes, 4, position, event), ReadResult::Truncated);
  // A negative position must be refused before it is used as an index.
  position = -1;
  EXPECT_EQ(ReadTrackEvent(bytes, 4, position, event), ReadResult::Truncated);
}

TEST(ReaderEvents, Format2TracksFollowOneAnother) {
  // Two tracks read one after the other with one TrackEvent: the first event of
  // track 1 carries its own delta, counted from the end of track 0.
  Bytes file = Header(6, 2, 2, 96);
  Append(file, Chunk({0x00, 0x90, 0x3C, 0x64, 0x60, 0xFF, 0x2F, 0x00}));
  // 0x30 is the delta and 0x3E is below 0x80, so this note relies on the 0x90 of the previous
  // chunk.
  Append(file, Chunk({0x30, 0x3E, 0x64, 0x00, 0xFF, 0x2F, 0x00}));  // running status from track 0
  Messages messages;
  const auto header = ReadMidiHeader(file, static_cast<std::int32_t>(file.size()), messages);
  ASSERT_TRUE(header && !header->merge);
  // Declared outside the track loop so that running status reaches track 1; a fresh event for each
  // track would make its first note Unsupported.
  TrackEvent event;
  std::vector<std::pair<std::int32_t, std::uint8_t>> seen;
  std::int32_t p = header->firstChunk;
  for (int t = 0; t < header->trackCount; ++t) {
    ASSERT_TRUE(BytesEqual(file, p, "MTrk"));
    // The chunk is 8 bytes of tag and length plus the payload: 14 + 8 + 8 = 30 for the first
    // track, 30 + 8 + 7 = 45 for the second.
    const std::int32_t e = p + 8 + static_cast<std::int32_t>(ReadBigEndian32(file, p + 4));
    for (p += 8; p < e;) {
      // The limit passed is the end of the file, not of the chunk, so the loop condition and the
      // end-of-track break keep the reads inside the track.
      ASSERT_EQ(ReadTrackEvent(file, static_cast<std::int32_t>(file.size()), p, event), ReadResult::Ok);
      seen.emplace_back(event.delta, event.status);
      if (event.status == 0xFF && event.data1 == 0x2F) break;
    }
    // The next chunk is found from the stored length, not from where decoding stopped.
    p = e;
  }
  // The third delta is 0x30, not 0x60 + 0x30: deltas are not accumulated across the track
  // boundary.
  const std::vector<std::pair<std::int32_t, std::uint8_t>> expected = {
      {0, 0x90}, {0x60, 0xFF}, {0x30, 0x90}, {0, 0xFF}};
  EXPECT_EQ(seen, expected);
}

// ---------------------------------------------------------------- byte routines

struct VarLenCase {
  Bytes bytes;
  std::int32_t offset;
  // Exclusive, and allowed to lie past the buffer.
  std::int32_t end;
  std::int32_t value;
  // 0 means that no value could be read; the value is then not compared.
  std::int32_t byteCount;
};

class VarLenTest : public ::testing::TestWithParam<VarLenCase> {};

// A value of 0 is legal, so byteCount is what separates success from failure.
TEST_P(VarLenTest, Limits) {
  const VarLenCase& c = GetParam();
  const VarLen v = ReadVarLen(c.bytes, c.offset, c.end);
  EXPECT_EQ(v.byteCount, c.byteCount);
  if (c.byteCount != 0) {
    EXPECT_EQ(v.value, c.value);
  }
}

// Each byte adds seven bits: 0xFF 0x7F is 127 * 128 + 127 = 16383. With five bytes the first one
// decides the fit: 0x87 contributes 7 * 2^28 and stays below 2^31, 0x88 contributes 8 * 2^28 =
// 2^31 and is refused. Padding with 0x80 is accepted up to five bytes.
INSTANTIATE_TEST_SUITE_P(Reader, VarLenTest,
                         ::testing::Values(VarLenCase{{0x00}, 0, 1, 0, 1},            //
                                           VarLenCase{{0x7F, 0x90}, 0, 2, 127, 1},    //
                                           VarLenCase{{0x81, 0x00}, 0, 2, 128, 2},    //
                                           VarLenCase{{0xFF, 0x7F}, 0, 2, 16383, 2},  //
                                           VarLenCase{{0xFF, 0xFF, 0xFF, 0x7F}, 0, 4, 0x0FFFFFFF, 4},
                                           VarLenCase{{0x87, 0xFF, 0xFF, 0xFF, 0x7F}, 0, 5, 0x7FFFFFFF, 5},
                                           VarLenCase{{0x80, 0x80, 0x80, 0x80, 0x00}, 0, 5, 0, 5},
                                           // 2^31 and above do not fit.
                                           VarLenCase{{0x88, 0x80, 0x80, 0x80, 0x00}, 0, 5, 0, 0},
                                           VarLenCase{{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0, 5, 0, 0},
                                           // Six bytes are too many, even for a small value.
                                           VarLenCase{{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, 6, 0, 0},
                                           // Cut by the end, though the buffer goes on.
                                           VarLenCase{{0x81, 0x00}, 0, 1, 0, 0}, VarLenCase{{0x81}, 0, 1, 0, 0},
                                           VarLenCase{{0x81, 0x00}, 1, 2, 0, 1}, VarLenCase{{0x00}, 1, 1, 0, 0},
                                           VarLenCase{{0x00}, -1, 1, 0, 0},
                                           VarLenCase{{0x00}, 0, 5, 0, 1}));  // end past the buffer is clamped

TEST(ReaderBytes, BigEndianAndSwaps) {
  const Bytes b = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE};
  EXPECT_EQ(ReadBigEndian32(b, 0), 0x12345678u);
  EXPECT_EQ(ReadBigEndian32(b, 2), 0x5678FFFEu);
  // The 16-bit read is signed, so 0xFFFE becomes -2, while the 32-bit read above is unsigned.
  EXPECT_EQ(ReadBigEndian16(b, 4), -2);
  EXPECT_EQ(ReadBigEndian16(b, 0), 0x1234);
  // Four bytes from offset 3 would end at 7, past the six available. The 0 looks the same as a
  // stored zero, so callers that need to know must check the range themselves.
  EXPECT_EQ(ReadBigEndian32(b, 3), 0u);  // out of range reads nothing
  EXPECT_EQ(ReadBigEndian16(b, 5), 0);
  EXPECT_EQ(ReadBigEndian16(b, -1), 0);
  EXPECT_EQ(ByteSwap32(0x12345678u), 0x78563412u);
  EXPECT_EQ(ByteSwap32(0x000000FFu), 0xFF000000u);
  EXPECT_EQ(ByteSwap16(0x1234), 0x3412);
  // The result is unsigned: as a signed 16-bit value it would be -256 and not equal 0xFF00.
  EXPECT_EQ(ByteSwap16(0x00FF), 0xFF00);
}

}  // namespace
