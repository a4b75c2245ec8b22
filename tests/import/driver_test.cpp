// The MIDI import as the commands call it: small MIDI files built here, the
// finished BIN sequence or the messages that explain the failure.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "import/merge.h"
#include "import/mid_to_bin.h"
#include "import/midi_reader.h"
#include "sequence/bin_sequence.h"
#include "support/records.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {

using enum bin::RecordType;
// The type byte as it stands in a record.
constexpr std::uint8_t Byte(bin::RecordType type) { return static_cast<std::uint8_t>(type); }

using rec::Record;
using rec::Records;

using smf::OneTrack;
using smf::Track;

// --------------------------------------------------------- BIN records

using rec::At;
using rec::Ch;
using rec::Mark;
using rec::On;
// The note-offs of the files below carry release velocity 0.
Record Off(std::int32_t delta, int note) { return rec::Off(delta, note, 0, 0); }

struct Converted {
  std::int32_t result = 0;
  ByteBuffer output;
  Messages messages;
};

Converted Convert(const ByteBuffer& file, const ImportOptions& options = {}) {
  Converted c;
  c.output = {0xAA, 0xBB};  // stale contents must not survive
  c.result = ConvertMidToBin(static_cast<std::int32_t>(file.size()), file, c.output, options, c.messages);
  return c;
}

ImportOptions NoFix() {
  ImportOptions o;
  o.fixLoopPoints = false;
  return o;
}

// ------------------------------------------------------ successful files

struct ImportCase {
  std::string name;
  ByteBuffer file;
  Records expected;
  std::int32_t loopFlag = 0;
  std::int32_t loopStart = 0;
  ImportOptions options{};
  Messages messages{};
};

std::vector<ImportCase> ImportCases() {
  const Message formatZeroWarning{
      std::string("I don't know which crappy MIDI program you use,") + kCrLf + "but it generates bad MIDI Headers!",
      Icon::Question, Buttons::Ok};
  std::vector<ImportCase> cases;

  cases.push_back({"MetaOnlyGivesEmptySequence",
                   OneTrack(Track{}.Meta(0, 0x03, "Piano").Meta(0, 0x58, "\x04\x02\x18\x08").End(384)),
                   {}});
  cases.push_back({"PlaceholderTimeCarried",
                   OneTrack(Track{}.Ev(0, {0x90, 60, 100}).Meta(10, 0x03, "name").Ev(20, {0x80, 60, 0}).End()),
                   {On(0, 60), Off(30, 60)}});
  cases.push_back({"TempoStoredLittleEndian",
                   OneTrack(Track{}.Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).Ev(0, {0x99, 36, 100}).End()),
                   {Record{0, 0x20, 0xA1, 0x07, Tempo}, Ch(0, 0x99, 0x24, 0x64)}});
  // Malformed tempo events (fewer than three data bytes) carry only their time.
  cases.push_back(
      {"ShortTempoDropped",
       OneTrack(Track{}.Ev(5, {0xFF, 0x51, 0x02, 0x07, 0xA1}).Ev(3, {0xFF, 0x51, 0x00}).Ev(2, {0x90, 60, 100}).End()),
       {On(10, 60)}});
  cases.push_back({"ProgramChangeHasNoSecondByte",
                   OneTrack(Track{}.Ev(0, {0xC5, 0x10}).Ev(0, {0x11}).Ev(4, {0xD5, 0x40}).Ev(0, {0x95, 60, 90}).End()),
                   {Ch(0, 0xC5, 0x10, 0), Ch(0, 0xC5, 0x11, 0), Ch(4, 0xD5, 0x40, 0), Ch(0, 0x95, 60, 90)}});
  cases.push_back({"SysExLeavesOnlyTheNote",
                   OneTrack(Track{}.Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}).Ev(0, {0x90, 60, 100}).End()),
                   {On(0, 60)}});
  // Every channel message is kept as it is, controllers included.
  cases.push_back(
      {"ChannelMessagesUnchanged",
       OneTrack(
           Track{}.Ev(0, {0xB3, 7, 127}).Ev(1, {0xE3, 0x00, 0x40}).Ev(1, {0xA3, 60, 10}).Ev(1, {0x83, 60, 99}).End()),
       {Ch(0, 0xB3, 7, 127), Ch(1, 0xE3, 0, 0x40), Ch(1, 0xA3, 60, 10), Ch(1, 0x83, 60, 99)}});
  // Format 2: the tracks follow one another; track 1's first event lies its own
  // delta after track 0's end-of-track.
  cases.push_back({"FormatTwoTracksInSequence",
                   smf::File(2, 96,
                             {Track{}.Ev(0, {0x90, 60, 100}).Ev(96, {0x80, 60, 0}).End(10).Chunk(),
                              Track{}.Ev(5, {0x90, 62, 100}).End().Chunk()}),
                   {On(0, 60), Off(96, 60), On(15, 62)}});
  // Bytes after the end-of-track inside the chunk are skipped, and chunks after
  // the last claimed track are never looked at.
  cases.push_back({"AfterEndOfTrackSkipped",
                   smf::File(0, 96,
                             {Track{}.Ev(0, {0x90, 60, 100}).End(10).Raw({0x00, 0xF2, 0x00, 0x90}).Chunk(),
                              ByteBuffer{'J', 'U', 'N', 'K', 0xFF}},
                             1),
                   {On(0, 60)}});
  cases.push_back({"LongerHeaderSkipped",
                   smf::File(0, 96, {Track{}.Ev(0, {0x90, 60, 100}).End().Chunk()}, 1, ByteBuffer{1, 2, 3, 4}),
                   {On(0, 60)}});
  // Format 1: the merged track, by tick and then by track number.
  cases.push_back({"FormatOneMerged",
                   smf::File(1, 96,
                             {Track{}.Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}).End().Chunk(),
                              Track{}.Ev(0, {0x91, 60, 100}).Ev(96, {0x81, 60, 0}).End().Chunk(),
                              Track{}.Ev(48, {0x92, 64, 100}).Ev(48, {0x82, 64, 0}).End().Chunk()}),
                   {Record{0, 0x20, 0xA1, 0x07, Tempo}, Ch(0, 0x91, 60, 100), Ch(48, 0x92, 64, 100),
                    Ch(48, 0x81, 60, 0), Ch(0, 0x82, 64, 0)}});
  // A format-0 header claiming two tracks warns and is merged.
  cases.push_back(
      {"FormatZeroWithTwoTracksWarnsAndMerges",
       smf::File(0, 96, {Track{}.Ev(10, {0x90, 60, 100}).End().Chunk(), Track{}.Ev(5, {0x91, 61, 100}).End().Chunk()}),
       {Ch(5, 0x91, 61, 100), Ch(5, 0x90, 60, 100)},
       0,
       0,
       {},
       {formatZeroWarning}});

  // Loops. Controller 111 marks both ends, whatever its value and channel, and
  // never reaches the sequence as a controller.
  cases.push_back({"Controller111Pair",
                   OneTrack(Track{}
                                .Ev(0, {0x90, 60, 100})
                                .Ev(10, {0xB3, 111, 0})
                                .Ev(0, {0x90, 62, 100})
                                .Ev(10, {0x80, 62, 0})
                                .Ev(10, {0xB0, 111, 127})
                                .Ev(10, {0x80, 60, 0})
                                .End()),
                   {On(0, 60), Mark(10), On(0, 62), Off(10, 62), Mark(10)},
                   1,
                   1});
  // A third controller 111 opens the loop again: an end is appended, and both
  // are cut off after the second marker.
  cases.push_back({"ThirdController111Cut",
                   OneTrack(Track{}
                                .Ev(0, {0xB0, 111, 0})
                                .Ev(10, {0x90, 60, 100})
                                .Ev(10, {0x80, 60, 0})
                                .Ev(0, {0xB0, 111, 0})
                                .Ev(10, {0xB0, 111, 0})
                                .Ev(10, {0x90, 61, 100})
                                .End(5)),
                   {Mark(0), On(10, 60), Off(10, 60), Mark(0)},
                   1,
                   0,
                   NoFix()});
  // START and no end: the appended loop end lies on the end-of-track's tick.
  cases.push_back({"StartWithoutEnd",
                   OneTrack(Track{}.Ev(0, {0x90, 60, 100}).Marker(96, "START").Ev(48, {0x80, 60, 0}).End(100)),
                   {On(0, 60), Mark(96), Off(48, 60), Mark(100)},
                   1,
                   1});
  // Only an END marker: the record stays, no loop flag, nothing cut.
  cases.push_back({"EndOnlyNoLoop",
                   OneTrack(Track{}.Ev(0, {0x90, 60, 100}).Marker(10, "End").Ev(10, {0x80, 60, 0}).End()),
                   {On(0, 60), Mark(10), Off(10, 60)},
                   0,
                   0});
  // A stray END before START: the END's record becomes the loop start, the
  // START's the loop end, and the appended one is cut off.
  cases.push_back({"StrayEndBeforeStart",
                   OneTrack(Track{}
                                .Ev(0, {0x90, 60, 100})
                                .Marker(10, "END")
                                .Ev(10, {0x90, 61, 100})
                                .Marker(10, "Start")
                                .Ev(10, {0x80, 61, 0})
                                .End(10)),
                   {On(0, 60), Mark(10), On(10, 61), Mark(10)},
                   1,
                   1,
                   NoFix()});
  // Keywords count in marker events only.
  cases.push_back({"TextEventIsNoMarker",
                   OneTrack(Track{}
                                .Meta(0, 0x01, "LOOPSTART")
                                .Meta(0, 0x07, "START")
                                .Ev(10, {0x90, 60, 100})
                                .Marker(0, "Verse")
                                .Ev(10, {0x80, 60, 0})
                                .End()),
                   {On(10, 60), Off(10, 60)}});
  // An exported song: the loop between "loopStart" and "loopEnd", the further
  // pass cut off; the loop start counts kept records only.
  cases.push_back(
      {"ExportedMarkersRoundTrip",
       OneTrack(Track{}
                    .Meta(0, 0x03, "Song")
                    .Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
                    .Ev(0, {0x90, 60, 100})
                    .Ev(48, {0x80, 60, 0})
                    .Marker(0, "loopStart")
                    .Ev(0, {0x90, 62, 100})
                    .Ev(48, {0x80, 62, 0})
                    .Marker(0, "loopEnd")
                    .Ev(0, {0x90, 62, 100})
                    .Ev(48, {0x80, 62, 0})
                    .Marker(0, "loopEnd")
                    .End()),
       {Record{0, 0x20, 0xA1, 0x07, Tempo}, On(0, 60), Off(48, 60), Mark(0), On(0, 62), Off(48, 62), Mark(0)},
       1,
       3});
  // The driver runs the loop fixing: the events struck on the loop-start tick
  // before the marker play inside the loop, a note-off on the loop-end tick
  // comes before the loop end.
  cases.push_back({"LoopPointsFixed",
                   OneTrack(Track{}
                                .Ev(0, {0xC0, 5})
                                .Ev(0, {0x90, 60, 100})
                                .Marker(0, "Loop Start")
                                .Ev(10, {0x90, 62, 100})
                                .Ev(10, {0x80, 60, 0})
                                .Marker(10, "Loop End")
                                .Ev(0, {0x80, 62, 0})
                                .End()),
                   {Mark(0), Ch(0, 0xC0, 5, 0), On(0, 60), On(10, 62), Off(10, 60), Off(10, 62), Mark(0)},
                   1,
                   0});
  cases.push_back({"LoopPointsNotFixed",
                   OneTrack(Track{}
                                .Ev(0, {0xC0, 5})
                                .Ev(0, {0x90, 60, 100})
                                .Marker(0, "Loop Start")
                                .Ev(10, {0x90, 62, 100})
                                .Ev(10, {0x80, 60, 0})
                                .Marker(10, "Loop End")
                                .Ev(0, {0x80, 62, 0})
                                .End()),
                   {Ch(0, 0xC0, 5, 0), On(0, 60), Mark(0), On(10, 62), Off(10, 60), Mark(10)},
                   1,
                   2,
                   NoFix()});
  // In a format-1 file the marker of the conductor track lands in the merged order.
  cases.push_back(
      {"FormatOneLoopFromConductorTrack",
       smf::File(1, 96,
                 {Track{}.Marker(96, "loopStart").Marker(96, "loopEnd").End().Chunk(), Track{}
                                                                                           .Ev(0, {0x90, 60, 100})
                                                                                           .Ev(96, {0x80, 60, 0})
                                                                                           .Ev(0, {0x90, 61, 100})
                                                                                           .Ev(96, {0x80, 61, 0})
                                                                                           .Ev(0, {0x90, 62, 100})
                                                                                           .End(96)
                                                                                           .Chunk()}),
       {On(0, 60), Off(96, 60), Mark(0), On(0, 61), Off(96, 61), Mark(0)},
       1,
       2});
  return cases;
}

class ImportTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportTest, GivesTheSequence) {
  const ImportCase& c = GetParam();
  const Converted r = Convert(c.file, c.options);
  ASSERT_EQ(r.result, bin::SequenceLength(static_cast<std::int64_t>(c.expected.size()))) << r.messages.size();
  EXPECT_EQ(r.output.size(), static_cast<std::size_t>(r.result));
  EXPECT_EQ(bin::ReadRecords(r.output), c.expected);
  EXPECT_EQ(bin::RecordCount(r.output), static_cast<std::int32_t>(c.expected.size()));
  EXPECT_EQ(bin::LoopFlag(r.output), c.loopFlag);
  EXPECT_EQ(bin::LoopStart(r.output), c.loopStart);
  EXPECT_EQ(bin::Division(r.output), 96);
  EXPECT_EQ(r.messages, c.messages);
  EXPECT_TRUE(IsValidBinSequence(r.output, r.result));
}

INSTANTIATE_TEST_SUITE_P(Files, ImportTest, ::testing::ValuesIn(ImportCases()),
                         [](const ::testing::TestParamInfo<ImportCase>& p) { return p.param.name; });

TEST(ImportDivision, StoredSignExtended) {
  struct Case {
    int division;
    ByteBuffer expected;
  };
  for (const Case& c : {Case{480, {0xE0, 0x01, 0x00, 0x00}}, Case{0x7FFF, {0xFF, 0x7F, 0x00, 0x00}}}) {
    const Converted r = Convert(OneTrack(Track{}.Ev(0, {0x90, 60, 100}).End(), 0, c.division));
    ASSERT_EQ(r.result, 24) << c.division;
    EXPECT_EQ(ByteBuffer(r.output.begin(), r.output.begin() + 4), c.expected) << c.division;
  }
}

// ---------------------------------------------------------- EventToRecord

TrackEvent MakeEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, const std::string& meta = {}) {
  TrackEvent e;
  e.status = status;
  e.data1 = data1;
  e.data2 = data2;
  e.metaData.assign(meta.begin(), meta.end());
  e.dataLength = static_cast<std::int32_t>(meta.size());
  return e;
}

TEST(EventToRecord, WritesTheEventBytesAndTracksTheLoop) {
  struct Case {
    const char* what;
    TrackEvent event;
    bool openBefore;
    ByteBuffer expected;  // e0 e1 e2 type
    bool openAfter;
  };
  const std::vector<Case> cases = {
      {"note-on", MakeEvent(0x99, 36, 100), false, {0x99, 0x24, 0x64, Byte(Channel)}, false},
      {"program change drops data2", MakeEvent(0xC5, 0x10, 0x77), false, {0xC5, 0x10, 0, Byte(Channel)}, false},
      {"channel pressure drops data2", MakeEvent(0xD1, 0x40, 0x77), false, {0xD1, 0x40, 0, Byte(Channel)}, false},
      {"controller 111 opens", MakeEvent(0xBF, 111, 5), false, {0, 0, 0, Byte(LoopMarker)}, true},
      {"controller 111 closes", MakeEvent(0xB0, 111, 0), true, {0, 0, 0, Byte(LoopMarker)}, false},
      {"controller 110 is a controller", MakeEvent(0xB0, 110, 3), true, {0xB0, 110, 3, Byte(Channel)}, true},
      {"SysEx", MakeEvent(0xF0, 0x7E, 0), true, {0, 0, 0, 0}, true},
      {"tempo", MakeEvent(0xFF, 0x51, 0, "\x07\xA1\x20"), false, {0x20, 0xA1, 0x07, Byte(Tempo)}, false},
      {"short tempo", MakeEvent(0xFF, 0x51, 0, "\x07\xA1"), false, {0, 0, 0, 0}, false},
      {"begin marker", MakeEvent(0xFF, 0x06, 0, "Loop Start"), false, {0, 0, 0, Byte(LoopMarker)}, true},
      {"begin marker while open", MakeEvent(0xFF, 0x06, 0, "LOOPFROM"), true, {0, 0, 0, Byte(LoopMarker)}, true},
      {"end marker", MakeEvent(0xFF, 0x06, 0, "loopTo"), true, {0, 0, 0, Byte(LoopMarker)}, false},
      {"end marker while closed", MakeEvent(0xFF, 0x06, 0, "END"), false, {0, 0, 0, Byte(LoopMarker)}, false},
      {"other marker", MakeEvent(0xFF, 0x06, 0, "Chorus"), true, {0, 0, 0, 0}, true},
      {"cue point with keyword", MakeEvent(0xFF, 0x07, 0, "START"), false, {0, 0, 0, 0}, false},
      {"end of track", MakeEvent(0xFF, 0x2F, 0), false, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    ByteBuffer list(12, 0xEE);
    std::int32_t position = 4;
    LoopReadState loop;
    loop.loopOpen = c.openBefore;
    EventToRecord(list, position, loop, c.event);
    EXPECT_EQ(position, 8) << c.what;
    EXPECT_EQ(ByteBuffer(list.begin() + 4, list.begin() + 8), c.expected) << c.what;
    EXPECT_EQ(ByteBuffer(list.begin(), list.begin() + 4), ByteBuffer(4, 0xEE)) << c.what;
    EXPECT_EQ(ByteBuffer(list.begin() + 8, list.end()), ByteBuffer(4, 0xEE)) << c.what;
    EXPECT_EQ(loop.loopOpen, c.openAfter) << c.what;
    EXPECT_EQ(loop.loopStartIndex, -1) << c.what;
  }
  // No room: nothing written, the position stays.
  ByteBuffer list(6, 0xEE);
  std::int32_t position = 4;
  LoopReadState loop;
  EventToRecord(list, position, loop, MakeEvent(0x90, 60, 100));
  EXPECT_EQ(position, 4);
  EXPECT_EQ(list, ByteBuffer(6, 0xEE));
}

// ------------------------------------------------------ FinishBinSequence

TEST(FinishBinSequence, CompactsThenSettlesTheLoop) {
  const Record placeholder{0, 0, 0, 0, Channel};
  Record late = placeholder;
  late.deltaTime = 7;
  ByteBuffer seq = bin::MakeSequence(
      96, {At(placeholder, 5), On(1, 60), Mark(0), late, Off(3, 60), Mark(2), On(0, 61), Mark(0)}, 1, 99);
  auto length = static_cast<std::int32_t>(seq.size());
  Messages messages;
  ASSERT_TRUE(FinishBinSequence(seq, length, NoFix(), messages));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(bin::ReadRecords(seq), (Records{On(6, 60), Mark(0), Off(10, 60), Mark(2)}));
  EXPECT_EQ(bin::LoopStart(seq), 1);
  EXPECT_EQ(length, 16 + 4 * 8);
}

TEST(FinishBinSequence, CarriedTimeBeyond31BitsFails) {
  Record placeholder{0x7FFFFFFF, 0, 0, 0, Channel};
  ByteBuffer seq = bin::MakeSequence(96, {placeholder, On(1, 60)});
  const ByteBuffer before = seq;
  auto length = static_cast<std::int32_t>(seq.size());
  Messages messages;
  EXPECT_FALSE(FinishBinSequence(seq, length, {}, messages));
  EXPECT_EQ(seq, before);
  EXPECT_EQ(messages, (Messages{Message{kTicksTooLargeText, Icon::Error, Buttons::Ok}}));
}

// ---------------------------------------------------------- failing files

struct FailCase {
  std::string name;
  ByteBuffer file;
  std::vector<std::string> messages;  // every one with the error icon
};

std::vector<FailCase> FailCases() {
  std::vector<FailCase> cases;
  const Track good = Track{}.Ev(0, {0x90, 60, 100}).End();
  cases.push_back({"NoMThd", ByteBuffer{'R', 'I', 'F', 'F', 0, 0, 0, 0}, {"This is no MIDI-File!"}});
  cases.push_back({"TrackCountZero", smf::File(0, 96, {good.Chunk()}, 0), {"Error in MIDI-File!"}});
  cases.push_back(
      {"SecondChunkNotMTrk", smf::File(2, 96, {good.Chunk(), good.Chunk("MTrx")}), {"Track 1 is invalid!"}});
  // The merge reports a bad chunk tag with no message: the caller's own follows.
  cases.push_back({"FormatOneChunkNotMTrk", smf::File(1, 96, {good.Chunk(), good.Chunk("MTrx")}), {}});
  cases.push_back(
      {"MoreTracksClaimedThanThere", smf::File(2, 96, {good.Chunk(), good.Chunk()}, 3), {"Track 2 is invalid!"}});
  // A header length that does not match the real header misses the first chunk.
  {
    ByteBuffer file = OneTrack(good);
    file[7] = 8;
    cases.push_back({"HeaderLengthWrong", file, {"Track 0 is invalid!"}});
  }
  cases.push_back({"SystemMessageInTrack",
                   OneTrack(Track{}.Ev(0, {0x90, 60, 100}).Ev(0, {0xF2, 0, 0}).End()),
                   {"Error in MIDI-File!"}});
  cases.push_back({"EscapedEventInTrack", OneTrack(Track{}.Ev(0, {0xF7, 0x01, 0x00}).End()), {"Error in MIDI-File!"}});
  cases.push_back({"DataByteBeforeAnyStatus", OneTrack(Track{}.Ev(0, {0x3C, 0x64}).End()), {"Error in MIDI-File!"}});
  // A chunk that claims more bytes than the file holds is refused, also when its
  // events end in time, in every chunk that is read.
  cases.push_back({"ChunkPastEndOfFileEndingInTime",
                   smf::File(0, 96, {Track{}.Ev(0, {0x90, 60, 100}).End().Chunk("MTrk", 16 << 20)}),
                   {kMidiTruncatedText}});
  cases.push_back({"SecondChunkPastEndOfFile",
                   smf::File(2, 96, {good.Chunk(), Track{}.Ev(0, {0x90, 60, 100}).End().Chunk("MTrk", 100)}),
                   {kMidiTruncatedText}});
  // The chunk claims more bytes than the file holds and its events run off the end.
  cases.push_back({"EventCutOffAtEndOfFile",
                   smf::File(0, 96, {Track{}.Ev(0, {0x90, 60, 100}).Ev(0, {0x80, 60}).Chunk("MTrk", 100)}),
                   {kMidiTruncatedText}});
  cases.push_back({"MetaLongerThanFile",
                   smf::File(0, 96, {Track{}.Ev(0, {0xFF, 0x06, 0x20, 'S', 'T'}).Chunk("MTrk", 50)}),
                   {kMidiTruncatedText}});
  cases.push_back({"ChunkLengthMissing",
                   [] {
                     ByteBuffer file = smf::File(0, 96, {});
                     file[11] = 1;
                     for (char ch : std::string("MTrk\0\0", 6)) file.push_back(static_cast<std::uint8_t>(ch));
                     return file;
                   }(),
                   {kMidiTruncatedText}});
  // Time carried over placeholders beyond 2^31 - 1 ticks.
  cases.push_back({"CarriedTimeOverflows",
                   OneTrack(Track{}.Meta(0x7FFFFFFF, 0x01, "x").Ev(1, {0x90, 60, 100}).End()),
                   {kTicksTooLargeText}});
  {
    // The third track (track 2) holds a system message, which cannot be merged.
    const ByteBuffer chunk0 = good.Chunk();
    const ByteBuffer chunk1 = good.Chunk();
    const ByteBuffer file =
        smf::File(1, 96, {chunk0, chunk1, Track{}.Ev(0, {0x90, 60, 100}).Ev(5, {0xF1, 0x00}).End().Chunk()});
    const std::size_t badByte = 14 + chunk0.size() + chunk1.size() + 8 + 4 + 1;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%zX", badByte);
    cases.push_back({"FormatOneInvalidEventInTrackTwo", file, {std::string("Invalid Event at Pos ") + hex}});
  }
  return cases;
}

class ImportFailureTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(ImportFailureTest, FailsWithItsMessages) {
  const FailCase& c = GetParam();
  const Converted r = Convert(c.file);
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.output.empty());
  Messages expected;
  for (const std::string& text : c.messages) expected.push_back(Message{text, Icon::Error, Buttons::Ok});
  EXPECT_EQ(r.messages, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ImportFailureTest, ::testing::ValuesIn(FailCases()),
                         [](const ::testing::TestParamInfo<FailCase>& p) { return p.param.name; });

// A length below the buffer's size hides the rest of the buffer.
TEST(ImportInput, ReadsOnlyTheGivenLength) {
  const ByteBuffer file = OneTrack(Track{}.Ev(0, {0x90, 60, 100}).Ev(10, {0x80, 60, 0}).End());
  ByteBuffer out;
  Messages messages;
  EXPECT_EQ(ConvertMidToBin(static_cast<std::int32_t>(file.size()) - 4, file, out, {}, messages), 0);
  EXPECT_EQ(messages, (Messages{Message{kMidiTruncatedText, Icon::Error, Buttons::Ok}}));
  messages.clear();
  EXPECT_EQ(ConvertMidToBin(-5, file, out, {}, messages), 0);
  EXPECT_EQ(messages, (Messages{Message{"This is no MIDI-File!", Icon::Error, Buttons::Ok}}));
}

// A long song keeps every event, in order.
TEST(ImportInput, ManyEventsInOrder) {
  Track t;
  constexpr int kNotes = 20000;
  for (int k = 0; k < kNotes; ++k) t.Ev(1, {0x90 | (k % 16), k % 128, 1 + k % 127});
  t.End();
  const Converted r = Convert(OneTrack(t));
  ASSERT_EQ(r.result, bin::SequenceLength(kNotes));
  const Records out = bin::ReadRecords(r.output);
  for (int k = 0; k < kNotes; ++k)
    ASSERT_EQ(out[static_cast<std::size_t>(k)],
              Ch(1, static_cast<std::uint8_t>(0x90 | (k % 16)), static_cast<std::uint8_t>(k % 128),
                 static_cast<std::uint8_t>(1 + k % 127)))
        << k;
}

// ------------------------------------------------------------ import report

struct Reported {
  Converted converted;
  ImportReport report;
};

Reported ConvertReporting(const ByteBuffer& file, const ImportOptions& options = {}) {
  Reported r;
  r.converted.result = ConvertMidToBin(static_cast<std::int32_t>(file.size()), file, r.converted.output, options,
                                       r.converted.messages, r.report);
  return r;
}

// The records follow from the counts: every event read is kept or dropped, and
// the later steps add and remove what they say.
void ExpectCountsAddUp(const Reported& r, const std::string& what) {
  const ImportReport& report = r.report;
  const ImportReport::Kept& kept = report.kept;
  EXPECT_EQ(kept.channel + kept.tempo + kept.loopMarkers + report.DroppedOnRead(), report.events) << what;
  // A failed import counts the records it had made when it stopped.
  if (r.converted.result > 0) {
    EXPECT_EQ(report.records, bin::RecordCount(r.converted.output)) << what;
  }
  EXPECT_EQ(report.events - report.records,
            report.DroppedOnRead() - report.AddedAfterReading() + report.RemovedAfterReading())
      << what;
}

std::array<std::int64_t, 256> MetaCounts(std::initializer_list<std::pair<int, std::int64_t>> counts) {
  std::array<std::int64_t, 256> meta{};
  for (const auto& [type, n] : counts) meta[static_cast<std::size_t>(type)] = n;
  return meta;
}

using Source = ImportReport::LoopPoint::Source;

// The reading's counts of a report, compared in one go.
struct Reading {
  std::int16_t format;
  bool merged;
  std::int32_t tracksRead;
  std::int64_t events, channel, tempo, loopMarkers;
  bool operator==(const Reading&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Reading& r) {
  return os << "format " << r.format << (r.merged ? " merged" : "") << ", " << r.tracksRead << " tracks, " << r.events
            << " events: " << r.channel << " channel, " << r.tempo << " tempo, " << r.loopMarkers << " loop markers";
}
Reading ReadingOf(const ImportReport& r) {
  return {r.format, r.merged, r.tracksRead, r.events, r.kept.channel, r.kept.tempo, r.kept.loopMarkers};
}

// A marker-text loop with loop-point fixing: what moved on both marker ticks,
// the note closed at the loop end, and what was cut after it.
TEST(ImportReport, MarkerTextLoopWithFixingAndCut) {
  Track t;
  t.Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})  // 500,000 us per quarter
      .Meta(0, 0x03, "Song")
      .Ev(0, {0x90, 60, 100})
      .Ev(96, {0xB0, 7, 100})  // tick 96: moved after the loop start
      .Marker(0, "Loop Start")
      .Ev(0, {0x80, 60, 0})  // moved ahead of it
      .Ev(0, {0x90, 62, 100})
      .Ev(96, {0x90, 64, 100})  // still sounding at the loop end: closed there
      .Ev(96, {0x80, 62, 0})
      .Ev(96, {0x90, 67, 100})  // tick 384: moved after the loop end and cut
      .Marker(0, "loopEnd")
      .Ev(0, {0x80, 48, 0})  // moved ahead of it
      .Ev(48, {0x90, 69, 100})
      .Ev(48, {0x80, 69, 0})
      .End(96);
  const Reported r = ConvertReporting(OneTrack(t));
  ASSERT_GT(r.converted.result, 0);
  const ImportReport& report = r.report;
  EXPECT_EQ(ReadingOf(report), (Reading{0, false, 1, 15, 10, 1, 2}));
  EXPECT_EQ(report.dropped.meta, MetaCounts({{0x03, 1}, {0x2F, 1}}));

  ASSERT_TRUE(report.loop.looped);
  EXPECT_EQ(report.loop.start.source, Source::MarkerText);
  EXPECT_EQ(report.loop.start.text, "Loop Start");
  EXPECT_EQ(report.loop.start.tick, 96);
  EXPECT_DOUBLE_EQ(report.loop.start.seconds, 0.5);
  EXPECT_EQ(report.loop.end.source, Source::MarkerText);
  EXPECT_EQ(report.loop.end.text, "loopEnd");
  EXPECT_EQ(report.loop.end.tick, 384);
  EXPECT_DOUBLE_EQ(report.loop.end.seconds, 2.0);
  EXPECT_FALSE(report.loop.endAppended);

  const ImportReport::LoopFix& fix = report.loopFix;
  EXPECT_TRUE(fix.applied);
  EXPECT_EQ(fix.startNoteOffsMovedAhead, 1);
  EXPECT_EQ(fix.startEventsMovedAfter, 1);
  EXPECT_EQ(fix.endNoteOffsMovedAhead, 1);
  EXPECT_EQ(fix.endNoteOnsDropped, 1);
  EXPECT_EQ(fix.closedNotes, (std::vector<ImportReport::LoopFix::Note>{{0, 64}}));

  EXPECT_EQ(report.cut.records, 3);  // the note-on of the loop-end tick, then note 69 on and off
  EXPECT_EQ(report.cut.notes, 2);
  EXPECT_EQ(report.cut.ticks, 96);
  EXPECT_DOUBLE_EQ(report.cut.seconds, 0.5);
  EXPECT_EQ(report.trailingTicks, 96);
  EXPECT_DOUBLE_EQ(report.trailingSeconds, 0.5);
  EXPECT_FALSE(report.standardize.applied);
  EXPECT_EQ(report.records, 11);
  ExpectCountsAddUp(r, "marker loop");

  // Without fixing, nothing moves or closes, and the cut starts right after the marker.
  const Reported plain = ConvertReporting(OneTrack(t), NoFix());
  EXPECT_FALSE(plain.report.loopFix.applied);
  EXPECT_TRUE(plain.report.loopFix.closedNotes.empty());
  EXPECT_EQ(plain.report.cut.records, 3);  // note 48 off, note 69 on and off
  EXPECT_EQ(plain.report.cut.notes, 1);
  ExpectCountsAddUp(plain, "marker loop, no fixing");
}

// Controller 111 on channel 3 makes the loop of a format-1 file; the cut takes
// its time from the tempo in effect at the loop end.
TEST(ImportReport, Controller111LoopInAMergedFile) {
  Track tempo;
  tempo.Ev(0, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}).Meta(0, 0x03, "T").End(0);  // 1,000,000 us
  Track notes;
  notes.Ev(0, {0xC2, 5})
      .Ev(0, {0xB2, 111, 0})
      .Ev(0, {0x92, 60, 100})
      .Ev(192, {0x82, 60, 0})
      .Ev(0, {0xB2, 111, 1})
      .Ev(96, {0x92, 62, 100})
      .End(0);
  const Reported r = ConvertReporting(smf::File(1, 96, {tempo.Chunk(), notes.Chunk()}));
  ASSERT_GT(r.converted.result, 0);
  const ImportReport& report = r.report;
  EXPECT_EQ(ReadingOf(report), (Reading{1, true, 2, 10, 4, 1, 2}));
  EXPECT_EQ(report.headerTracks, 2);
  EXPECT_EQ(report.dropped.meta, MetaCounts({{0x03, 1}, {0x2F, 2}}));
  EXPECT_EQ(report.loop.start.source, Source::Controller111);
  EXPECT_EQ(report.loop.start.channel, 2);
  EXPECT_EQ(report.loop.start.tick, 0);
  EXPECT_EQ(report.loop.end.source, Source::Controller111);
  EXPECT_EQ(report.loop.end.tick, 192);
  EXPECT_DOUBLE_EQ(report.loop.end.seconds, 2.0);
  EXPECT_EQ(report.loop.end.microsPerQuarter, 1000000u);
  EXPECT_EQ(report.loopFix.startEventsMovedAfter, 2);  // the tempo and the program change of tick 0
  EXPECT_EQ(report.cut.records, 1);
  EXPECT_EQ(report.cut.notes, 1);
  EXPECT_DOUBLE_EQ(report.cut.seconds, 1.0);
  EXPECT_EQ(report.trailingTicks, 0);
  ExpectCountsAddUp(r, "controller 111 loop");
}

// No loop: SysEx and meta events dropped by kind, the silence before the end of
// track, and the bytes after it.
TEST(ImportReport, NoLoopWithSysExMetaEventsAndTrailingSilence) {
  Track t;
  t.Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
      .Meta(0, 0x58, std::string("\x04\x02\x18\x08", 4))
      .Meta(0, 0x59, std::string("\x00\x00", 2))
      .Meta(0, 0x01, "hi")
      .Meta(0, 0x21, std::string("\x00", 1))
      .Meta(0, 0x51, "\x07\xA1")  // too short for a tempo
      .Marker(0, "Verse")
      .Ev(0, {0x90, 60, 100})
      .Ev(96, {0x80, 60, 0})
      .End(384)
      .Raw({0x00, 0x90, 0x3C, 0x64});
  const Reported r = ConvertReporting(OneTrack(t));
  ASSERT_GT(r.converted.result, 0);
  const ImportReport& report = r.report;
  EXPECT_EQ(ReadingOf(report), (Reading{0, false, 1, 10, 2, 0, 0}));
  EXPECT_EQ(report.dropped.sysEx, 1);
  EXPECT_EQ(report.dropped.shortTempo, 1);
  EXPECT_EQ(report.dropped.meta, MetaCounts({{0x58, 1}, {0x59, 1}, {0x01, 1}, {0x21, 1}, {0x06, 1}, {0x2F, 1}}));
  EXPECT_EQ(report.bytesAfterEndOfTrack, 4);
  EXPECT_FALSE(report.loop.looped);
  EXPECT_EQ(report.loop.start.source, Source::None);
  EXPECT_EQ(report.cut.records, 0);
  EXPECT_EQ(report.trailingTicks, 384);
  EXPECT_DOUBLE_EQ(report.trailingSeconds, 2.0);
  EXPECT_EQ(report.records, 2);
  ExpectCountsAddUp(r, "no loop");
}

// A loop opened and never closed ends on the last event's tick; a lone loop
// end makes no loop and stays.
TEST(ImportReport, AppendedLoopEndAndLoopEndWithoutLoop) {
  Track open;
  open.Ev(0, {0x90, 60, 100}).Marker(96, "START").Ev(96, {0x80, 60, 0}).End(96);
  const Reported appended = ConvertReporting(OneTrack(open));
  ASSERT_GT(appended.converted.result, 0);
  EXPECT_TRUE(appended.report.loop.endAppended);
  EXPECT_EQ(appended.report.loop.end.source, Source::Appended);
  EXPECT_EQ(appended.report.loop.end.tick, 288);
  EXPECT_EQ(appended.report.trailingTicks, 0);
  ExpectCountsAddUp(appended, "appended loop end");

  Track lone;
  lone.Ev(0, {0x90, 60, 100}).Marker(96, "Ending").Ev(96, {0x80, 60, 0}).End(0);
  const Reported loneEnd = ConvertReporting(OneTrack(lone));
  EXPECT_FALSE(loneEnd.report.loop.looped);
  EXPECT_EQ(loneEnd.report.loop.markersWithoutLoop, 1);
  ExpectCountsAddUp(loneEnd, "loop end without loop");
}

// The standardizer's insertions and removals, and a 16-second lead-in re-timed
// to a quarter of a second.
TEST(ImportReport, StandardizerInsertionsRemovalsAndLeadIn) {
  Track t;
  t.Ev(0, {0xB0, 121, 0}).Ev(0, {0xB0, 7, 100}).Ev(3072, {0x90, 60, 100}).Ev(96, {0x80, 60, 0}).End(0);
  ImportOptions options;
  options.standardizeMidis = true;
  const Reported r = ConvertReporting(OneTrack(t), options);
  ASSERT_GT(r.converted.result, 0);
  const StandardizeReport& s = r.report.standardize;
  EXPECT_TRUE(s.applied);
  std::array<std::int64_t, 128> removed{};
  removed[121] = 1;
  EXPECT_EQ(s.removed, removed);
  std::array<std::int64_t, 128> inserted{};
  for (const int c : {0, 32, 10, 91, 93}) inserted[static_cast<std::size_t>(c)] = 1;
  EXPECT_EQ(s.inserted, inserted);
  EXPECT_EQ(s.insertedPrograms, 1);
  EXPECT_EQ(s.insertedBendRanges, 0);
  EXPECT_EQ(s.InsertedRecords(), 6);
  EXPECT_EQ(s.leadInTicksBefore, 3072);
  EXPECT_DOUBLE_EQ(s.leadInSecondsBefore, 16.0);
  EXPECT_EQ(s.leadInTicksAfter, 48);
  EXPECT_DOUBLE_EQ(s.leadInSecondsAfter, 0.25);
  EXPECT_EQ(r.report.records, 9);
  ExpectCountsAddUp(r, "standardized");

  // A bend away from the centre on a playing channel: its range is inserted, and
  // channel 10's bank select is rewritten for XG drums.
  Track bend;
  bend.Ev(0, {0xB9, 0, 5}).Ev(0, {0x99, 36, 100}).Ev(0, {0xE0, 0, 80}).Ev(0, {0x90, 60, 100}).End(0);
  options.xgDrums = true;
  const Reported b = ConvertReporting(OneTrack(bend), options);
  ASSERT_GT(b.converted.result, 0);
  EXPECT_EQ(b.report.standardize.insertedBendRanges, 1);
  EXPECT_EQ(b.report.standardize.inserted[101], 1);
  EXPECT_EQ(b.report.standardize.drumBankSelectsRewritten, 1);
  ExpectCountsAddUp(b, "bend range");
}

// A status the import cannot read stops it; the report says which, and where.
TEST(ImportReport, UnsupportedStatusStopsTheImportAndIsNamed) {
  for (const int format : {0, 1}) {
    Track t;
    t.Ev(0, {0x90, 60, 100}).Raw({0x00, 0xF2, 0x00, 0x00}).End(0);
    const Reported r = ConvertReporting(OneTrack(t, format));
    EXPECT_EQ(r.converted.result, 0) << format;
    EXPECT_EQ(r.report.dropped.unsupported, 1) << format;
    EXPECT_EQ(r.report.dropped.unsupportedStatus, 0xF2) << format;
    EXPECT_EQ(r.report.dropped.unsupportedOffset, 14 + 8 + 4 + 1) << format;
    EXPECT_EQ(r.report.events, 1) << format;
    EXPECT_EQ(r.report.kept.channel, 1) << format;  // what was read before it still adds up
  }
}

// SMPTE timing (the division word's top bit set: frames per second as a
// negative high byte, ticks per frame in the low one) becomes ticks per quarter
// note at one quarter note a second: division = frames per second x ticks per
// frame, 29.97 drop-frame counted as 30, one tempo record of 1,000,000
// microseconds first, and the file's own tempo events left out, so every event
// keeps its time in seconds. The records, the division and the report; the
// times against another reader are checked by tests/import/smpte_times_test.py.
TEST(ImportSmpte, ConvertsToTicksPerQuarterAtOneSecond) {
  struct Case {
    int highByte;
    int framesPerSecond;
  };
  for (const Case& c : {Case{0xE8, 24}, Case{0xE7, 25}, Case{0xE3, 30}, Case{0xE2, 30}}) {
    const int division = (c.highByte << 8) | 40;
    Track notes;
    notes.Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
        .Ev(100, {0x90, 60, 100})
        .Ev(0, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90})
        .Ev(150, {0x80, 60, 0})
        .End();
    for (const int format : {0, 1}) {
      const Reported r = ConvertReporting(OneTrack(notes, format, division));
      ASSERT_GT(r.converted.result, 0) << c.highByte;
      EXPECT_TRUE(IsValidBinSequence(r.converted.output, r.converted.result)) << c.highByte;
      EXPECT_EQ(bin::Division(r.converted.output), c.framesPerSecond * 40) << c.highByte;
      EXPECT_EQ(bin::ReadRecords(r.converted.output), (Records{rec::Tmp(0, 1000000), On(100, 60), Off(150, 60)}))
          << c.highByte;
      const ImportReport::Smpte& smpte = r.report.smpte;
      EXPECT_TRUE(smpte.converted);
      EXPECT_EQ(smpte.framesPerSecond, c.framesPerSecond);
      EXPECT_EQ(smpte.ticksPerFrame, 40);
      EXPECT_EQ(smpte.ticksPerQuarter, c.framesPerSecond * 40);
      EXPECT_EQ(smpte.tempoEventsLeftOut, 2);
      EXPECT_EQ(r.report.kept.tempo, 0);
      ExpectCountsAddUp(r, "SMPTE");
    }
  }
  // No ticks per frame times nothing, nor do no ticks per quarter note: refused
  // alike, in one track or merged from several.
  for (const ByteBuffer& file : {OneTrack(Track{}.Ev(0, {0x90, 60, 100}).End(), 0, 0xE700),
                                 OneTrack(Track{}.Ev(0, {0x90, 60, 100}).Ev(96, {0x80, 60, 0}).End(), 0, 0),
                                 OneTrack(Track{}.Ev(0, {0x90, 60, 100}).End(), 1, 0)}) {
    const Converted zero = Convert(file);
    EXPECT_EQ(zero.result, 0);
    EXPECT_EQ(zero.messages, (Messages{Message{kMidiFileErrorText, Icon::Error, Buttons::Ok}}));
  }
}

// Track counts are unsigned: a header with 65,535 tracks reads every one of them.
TEST(ImportTrackCount, SixtyFiveThousandTracksAreAllRead) {
  const ByteBuffer empty = Track{}.End().Chunk();
  for (const int format : {1, 2}) {
    std::vector<ByteBuffer> chunks(65535, empty);
    chunks.back() = Track{}.Ev(7, {0x93, 64, 90}).End().Chunk();
    const Reported r = ConvertReporting(smf::File(format, 96, chunks));
    ASSERT_GT(r.converted.result, 0) << format;
    EXPECT_EQ(bin::ReadRecords(r.converted.output), (Records{Ch(7, 0x93, 64, 90)})) << format;
    EXPECT_EQ(r.report.headerTracks, 65535);
    EXPECT_EQ(r.report.tracksRead, 65535);
  }
}

// An import that stops on an event its list cannot take counts the events before it only.
TEST(ImportReport, CountsOfAFailedImportAddUp) {
  const Reported r =
      ConvertReporting(OneTrack(Track{}.Ev(0, {0x90, 60, 100}).Meta(0x7FFFFFFF, 0x01, "x").Ev(1, {0x80, 60, 0}).End()));
  EXPECT_EQ(r.converted.result, 0);
  EXPECT_EQ(r.report.events, 2);
  EXPECT_EQ(r.report.kept.channel, 1);
  EXPECT_EQ(r.report.dropped.meta[0x01], 1);
  EXPECT_EQ(r.report.records, 1);  // read - dropped: the note-on it had made
  ExpectCountsAddUp(r, "failed");
}

// loopFix.applied says that fixing was on, also for a file that has no loop to fix.
TEST(ImportReport, LoopFixAppliedMeansFixingWasOn) {
  const ByteBuffer plain = OneTrack(Track{}.Ev(0, {0x90, 60, 100}).Ev(96, {0x80, 60, 0}).End());
  EXPECT_TRUE(ConvertReporting(plain).report.loopFix.applied);
  EXPECT_FALSE(ConvertReporting(plain, NoFix()).report.loopFix.applied);
}

// The report changes nothing: the same sequence and messages as without it.
TEST(ImportReport, CountsAddUpOnTheCorpusAndChangeNoOutput) {
  const std::vector<CorpusFile> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << kNoCorpus;
  ImportOptions standardize;
  standardize.standardizeMidis = true;
  for (const CorpusFile& entry : files) {
    const ByteBuffer file = ReadBytes(entry.path);
    for (const ImportOptions& options : {ImportOptions{}, NoFix(), standardize}) {
      const Converted plain = Convert(file, options);
      const Reported r = ConvertReporting(file, options);
      ASSERT_EQ(r.converted.result, plain.result) << entry.name;
      EXPECT_EQ(r.converted.messages, plain.messages) << entry.name;
      if (plain.result == 0) continue;
      EXPECT_EQ(r.converted.output, plain.output) << entry.name;
      ExpectCountsAddUp(r, entry.name);
    }
  }
}

// Every file of the shared corpus either converts to a well-formed sequence or
// fails with nothing left in the output.
TEST(ImportCorpus, EveryFileConvertsOrFailsCleanly) {
  const std::vector<CorpusFile> corpus = CorpusFiles();
  if (corpus.empty()) GTEST_SKIP() << kNoCorpus;
  int files = 0;
  for (const CorpusFile& entry : corpus) {
    const ByteBuffer file = ReadBytes(entry.path);
    for (bool fix : {true, false}) {
      ImportOptions options;
      options.fixLoopPoints = fix;
      const Converted r = Convert(file, options);
      if (r.result == 0) {
        // A merged file with a bad chunk tag fails without a message of its own.
        if (!r.messages.empty()) {
          EXPECT_EQ(r.messages.back().icon, Icon::Error) << entry.name;
        }
        EXPECT_TRUE(r.output.empty()) << entry.name;
        continue;
      }
      EXPECT_EQ(r.output.size(), static_cast<std::size_t>(r.result)) << entry.name;
      EXPECT_EQ(bin::SequenceLength(bin::RecordCount(r.output)), r.result) << entry.name;
      const Records records = bin::ReadRecords(r.output);
      int markers = 0;
      for (const Record& rec : records) {
        EXPECT_FALSE(bin::IsPlaceholder(rec)) << entry.name;
        EXPECT_GE(rec.deltaTime, 0) << entry.name;
        if (rec.type == LoopMarker) ++markers;
      }
      if (bin::LoopFlag(r.output) == 1) {
        ASSERT_GE(markers, 2) << entry.name;
        EXPECT_EQ(records.back().type, LoopMarker) << entry.name;
        EXPECT_EQ(records[static_cast<std::size_t>(bin::LoopStart(r.output))].type, LoopMarker) << entry.name;
      }
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
