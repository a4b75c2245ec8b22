/*
 * Checks the conversion of a binary record sequence into a MIDI file down to the byte. MakeBin
 * builds an input from Rec entries and Export runs ConvertBinToMid on it; the tables then compare
 * the whole output with a file put together from byte fragments, or check that a refused input
 * leaves one error message and an empty output. Outputs too long to spell out go through
 * Summarize, which checks their structure and counts events, so the tests can work out the
 * expected counts and sizes. The last tests call the writers for delta times and big-endian
 * numbers directly, with filler bytes around the target that reveal stray writes.
 */
#include "sequence/bin_to_mid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sequence/bin_sequence.h"
#include "support/smf_builder.h"

namespace {

// Type bytes as a record holds them; a record may hold any other byte there too.
constexpr std::uint8_t Channel = static_cast<std::uint8_t>(bin::RecordType::Channel);
constexpr std::uint8_t Tempo = static_cast<std::uint8_t>(bin::RecordType::Tempo);
// A marker record does not say whether it starts or ends the loop; its place among the markers
// decides. The first opens the loop, the second closes it, and later ones are written as plain
// repeat-end events.
constexpr std::uint8_t LoopMarker = static_cast<std::uint8_t>(bin::RecordType::LoopMarker);

// One eight-byte record: a 32-bit delta time, then four single bytes. The delta is unsigned so
// that a case can give bit patterns such as 0x80000000, which the export has to refuse as a
// negative time.
struct Rec {
  std::uint32_t delta;
  std::uint8_t e0, e1, e2, type;
};

// Layout: a 16-byte little-endian header (division, record count, two zero words), then eight
// bytes per record, so two records make 32 bytes. The count covers `records` only. The `trailing`
// bytes keep the 0xEE filler: they lengthen the input without adding an event, which lets a case
// move the output bound byte by byte.
ByteBuffer MakeBin(std::uint32_t division, const std::vector<Rec>& records, std::size_t trailing = 0) {
  ByteBuffer b(16 + 8 * records.size() + trailing, 0xEE);
  PutU32LE(b.data(), division);
  PutU32LE(b.data() + 4, static_cast<std::uint32_t>(records.size()));
  PutU32LE(b.data() + 8, 0);
  PutU32LE(b.data() + 12, 0);
  for (std::size_t k = 0; k < records.size(); ++k) {
    std::uint8_t* p = b.data() + 16 + 8 * k;
    PutU32LE(p, records[k].delta);
    p[4] = records[k].e0;
    p[5] = records[k].e1;
    p[6] = records[k].e2;
    p[7] = records[k].type;
  }
  return b;
}

using Bytes = std::vector<std::uint8_t>;

using smf::Cat;

// The whole file around a track body (which ends with the end of track).
Bytes MidiFile(int division, const Bytes& track) { return smf::File(0, division, {smf::Chunk(track)}); }

// Carries its own delta time of 0, unlike the loop events below, which need a delta in front of
// them. It does not fit a case whose last record is skipped, because the end of track then takes
// over that record's time.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
const Bytes kLoopStartText = {0xFF, 0x06, 0x09, 'l', 'o', 'o', 'p', 'S', 't', 'a', 'r', 't'};
const Bytes kLoopEndText = {0xFF, 0x06, 0x07, 'l', 'o', 'o', 'p', 'E', 'n', 'd'};
const Bytes kRepeatEnd = {0xFF, 0x00, 0x00};

// The loop count is stored in one byte, so 255 is the largest value that arrives unchanged; 256
// would become 0.
ExportOptions Options(int loops, bool ctrl111 = false) {
  ExportOptions o;
  o.exportLoopCount = static_cast<std::uint8_t>(loops);
  o.loopCtrl111 = ctrl111;
  return o;
}

struct Exported {
  std::int32_t result = 0;
  ByteBuffer output;
  Messages messages;
};

// A negative `inputLength` stands for the size of the buffer. Any other value is passed on as the
// claimed length, whether or not the buffer really holds that many bytes.
Exported Export(const ByteBuffer& bin, const ExportOptions& options, std::int64_t inputLength = -1) {
  Exported e;
  e.output = {1, 2, 3};  // whatever was there before is replaced
  const std::int32_t length =
      inputLength < 0 ? static_cast<std::int32_t>(bin.size()) : static_cast<std::int32_t>(inputLength);
  e.result = ConvertBinToMid(length, bin, e.output, options, e.messages);
  return e;
}

// Records of the loop example: A loop start, B a note, C loop end, D a note.
const std::vector<Rec> kLoopSong = {
    {5, 0, 0, 0, LoopMarker},         // A
    {10, 0x90, 0x3C, 0x64, Channel},  // B
    {20, 0, 0, 0, LoopMarker},        // C
    {30, 0x80, 0x3C, 0x00, Channel},  // D
};
// B and D with their delta times included. Both deltas are below 0x80 and therefore take a single
// byte, so the same fragment can be appended once per pass.
const Bytes kB = {10, 0x90, 0x3C, 0x64};
const Bytes kD = {30, 0x80, 0x3C, 0x00};

struct ExportCase {
  std::string name;
  ByteBuffer bin;
  ExportOptions options;
  Bytes expected;  // the whole file
};

std::vector<ExportCase> ExportCases() {
  std::vector<ExportCase> c;
  // The smallest possible output: 14 bytes of file header, 8 of track header and the 4-byte end of
  // track, 26 in all. The track length field counts only those last 4 bytes.
  c.push_back(
      {"EmptySequence", MakeBin(96, {}), Options(2), {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0,
                                                      0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}});
  c.push_back({"NoteOnNoteOff",
               MakeBin(96, {{0, 0x90, 0x3C, 0x64, Channel}, {96, 0x80, 0x3C, 0x00, Channel}}),
               Options(2),
               {'M', 'T', 'h', 'd', 0,  0,    0,    6,    0,    0,    0,    1,    0,    0x60, 'M',  'T',  'r',
                'k', 0,   0,   0,   12, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
  // Delta times on both sides of a length change: 128 is the first value to need two bytes (81
  // 00), 16384 the first to need three, and 0x7FFFFFFF, the largest a record may hold, takes five.
  c.push_back({"DeltaTimes",
               MakeBin(480, {{128, 0xB0, 7, 100, Channel},
                             {0, 0xB0, 10, 64, Channel},
                             {16384, 0xE1, 0x00, 0x40, Channel},
                             {0x7FFFFFFF, 0xA2, 0x3C, 0x10, Channel}}),
               Options(2),
               MidiFile(480, Cat({{0x81, 0x00, 0xB0, 7, 100},
                                  {0x00, 0xB0, 10, 64},
                                  {0x81, 0x80, 0x00, 0xE1, 0x00, 0x40},
                                  {0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0xA2, 0x3C, 0x10},
                                  kEnd}))});
  // Both records have a non-zero third byte, 0x55 and 0x77, so a writer that always copied two
  // data bytes would show up here.
  c.push_back({"ProgramChangeAndPressureWriteOneDataByte",
               MakeBin(96, {{0, 0xC5, 0x10, 0x55, Channel}, {1, 0xD3, 0x40, 0x77, Channel}}), Options(2),
               MidiFile(96, Cat({{0x00, 0xC5, 0x10}, {0x01, 0xD3, 0x40}, kEnd}))});
  // The record holds the tempo lowest byte first and the MIDI event wants it highest first: 20 A1
  // 07 becomes 07 A1 20, which is 500,000 microseconds a quarter.
  c.push_back({"Tempo", MakeBin(96, {{0, 0x20, 0xA1, 0x07, Tempo}}), Options(2),
               MidiFile(96, Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEnd}))});
  // Only the low 16 bits of the division count.
  c.push_back({"DivisionLowWord", MakeBin(0xFFFF01E0u, {}), Options(2), MidiFile(480, kEnd)});
  // The 40 filler bytes would make five more records. The record count in the header, not the
  // length of the input, decides where reading stops.
  c.push_back({"BytesAfterLastRecordIgnored", MakeBin(96, {{0, 0x90, 0x3C, 0x64, Channel}}, 40), Options(2),
               MidiFile(96, Cat({{0x00, 0x90, 0x3C, 0x64}, kEnd}))});

  // The loop orders, for N = 1, 2, 3 and both ways of marking the loop.
  for (int n = 1; n <= 3; ++n) {
    for (bool ctrl111 : {false, true}) {
      const Bytes start = ctrl111 ? Bytes{0xB0, 0x6F, 0x00} : kLoopStartText;
      const Bytes end = ctrl111 ? Bytes{0xB0, 0x6F, 0x01} : kLoopEndText;
      // The first pass is written with the start and end events. The jump back goes to the record
      // after the start marker, so A and its delta of 5 appear once, while each further pass
      // repeats B and the 20 ticks before C.
      Bytes track = Cat({{5}, start, kB, {20}, end});
      // For n = 3 this runs twice, giving one loop end and two repeat ends; for n = 1 it does not
      // run and D follows the loop end directly.
      for (int pass = 2; pass <= n; ++pass) track = Cat({track, kB, {20}, kRepeatEnd});
      track = Cat({track, kD, kEnd});
      c.push_back({"Loop" + std::to_string(n) + (ctrl111 ? "Ctrl111" : "Markers"), MakeBin(96, kLoopSong),
                   Options(n, ctrl111), MidiFile(96, track)});
    }
  }
  // A single LoopMarker record is a loop start without any repeat.
  c.push_back({"LoopStartOnly",
               MakeBin(96, {{0, 0x90, 1, 2, Channel}, {7, 0, 0, 0, LoopMarker}, {3, 0x80, 1, 0, Channel}}), Options(3),
               MidiFile(96, Cat({{0x00, 0x90, 1, 2}, {7}, kLoopStartText, {3, 0x80, 1, 0}, kEnd}))});
  // A third marker after the loop end is written once, as FF 00 00, and starts nothing.
  c.push_back({"MarkerAfterLoopEnd",
               MakeBin(96, {{0, 0, 0, 0, LoopMarker},
                            {1, 0x90, 1, 2, Channel},
                            {2, 0, 0, 0, LoopMarker},
                            {4, 0, 0, 0, LoopMarker},
                            {8, 0x80, 1, 0, Channel}}),
               Options(2, true),
               MidiFile(96, Cat({{0, 0xB0, 0x6F, 0},
                                 {1, 0x90, 1, 2},
                                 {2, 0xB0, 0x6F, 1},
                                 {1, 0x90, 1, 2},
                                 {2},
                                 kRepeatEnd,
                                 {4},
                                 kRepeatEnd,
                                 {8, 0x80, 1, 0},
                                 kEnd}))});

  // Records without a MIDI event are skipped; their time goes to the next event written.
  c.push_back({"SkippedRecordsCarryTheirTime",
               MakeBin(96, {{5, 0x70, 1, 2, Channel},
                            {6, 0xF0, 1, 2, Channel},
                            {7, 0xFF, 1, 2, Channel},
                            {3, 0x90, 0x3C, 0x64, Channel},
                            {100, 1, 2, 3, 7},
                            {28, 0x80, 0x3C, 0, Channel}}),
               Options(2), MidiFile(96, Cat({{21, 0x90, 0x3C, 0x64}, {0x81, 0x00, 0x80, 0x3C, 0}, kEnd}))});
  // Only the data bytes that belong to the message count: e2 of a program change is not written.
  c.push_back({"DataByteWithTopBitSetIsSkipped",
               MakeBin(96, {{1, 0x90, 0x3C, 0x80, Channel},
                            {2, 0xB0, 0xFF, 0x00, Channel},
                            {3, 0xC0, 0x80, 0x00, Channel},
                            {4, 0xC1, 0x05, 0x80, Channel},
                            {5, 0x91, 0x3C, 0x7F, Channel}}),
               Options(2), MidiFile(96, Cat({{10, 0xC1, 0x05}, {5, 0x91, 0x3C, 0x7F}, kEnd}))});
  // 200 ticks are left over after the last event written. They go into the delta of the end of
  // track as 81 48, since 1 * 128 + 72 = 200, so the track keeps its full length.
  c.push_back({"SkippedLastRecordTimeGoesToEndOfTrack",
               MakeBin(96, {{0, 0x90, 0x3C, 0x64, Channel}, {200, 0x00, 0, 0, Channel}}), Options(2),
               MidiFile(96, Cat({{0x00, 0x90, 0x3C, 0x64}, {0x81, 0x48, 0xFF, 0x2F, 0x00}}))});
  // The skipped record's 4 ticks and the marker's 2 make 6 in front of the loop end. The carried
  // time has to build up anew on each pass, so both repeat ends get 6 as well.
  c.push_back({"SkippedRecordInsideLoopCarriesOnEveryPass",
               MakeBin(96, {{0, 0, 0, 0, LoopMarker}, {4, 0x12, 0, 0, Channel}, {2, 0, 0, 0, LoopMarker}}), Options(3),
               MidiFile(96, Cat({{0}, kLoopStartText, {6}, kLoopEndText, {6}, kRepeatEnd, {6}, kRepeatEnd, kEnd}))});
  return c;
}

class ExportTable : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportTable, WritesExactFile) {
  const ExportCase& c = GetParam();
  Exported e = Export(c.bin, c.options);
  EXPECT_TRUE(e.messages.empty());
  ASSERT_EQ(e.result, static_cast<std::int32_t>(c.expected.size()));
  EXPECT_EQ(e.output, c.expected);
}

// The case names become part of the test names, so they have to be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Export, ExportTable, testing::ValuesIn(ExportCases()),
                         [](const testing::TestParamInfo<ExportCase>& p) { return p.param.name; });

// Tempo records with five-byte delta times: the longest output per record (11 bytes).
ByteBuffer LongestRecords(int count, std::size_t trailing) {
  // The delta 0x10000000 is the smallest that needs five bytes; the tempo event adds six (FF 51 03
  // and three data bytes). Eight bytes of input thus become eleven of output, which lets the
  // output outgrow its bound.
  std::vector<Rec> r(static_cast<std::size_t>(count), Rec{0x10000000, 0x20, 0xA1, 0x07, Tempo});
  return MakeBin(96, r, trailing);
}

struct FailureCase {
  std::string name;
  ByteBuffer bin;
  // Wider than the 32-bit length handed to the export, so that -1 can mean the whole buffer while
  // 0x80000000 remains a distinct positive value here.
  std::int64_t inputLength;  // -1: the whole buffer
  ExportOptions options;
};

std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> c;
  const ByteBuffer twoNotes = MakeBin(96, {{0, 0x90, 0x3C, 0x64, Channel}, {96, 0x80, 0x3C, 0x00, Channel}});
  c.push_back({"DivisionZero", MakeBin(0, {}), -1, Options(2)});
  // The full 32-bit field is not zero, but its low 16 bits are, and only those count.
  c.push_back({"DivisionZeroLowWord", MakeBin(0x00010000u, {}), -1, Options(2)});
  // Read as a signed 16-bit number, 0xE250 is -7600.
  c.push_back({"DivisionNegative", MakeBin(0xE250, {}), -1, Options(2)});
  // The header promises two records, but the length of 24 covers only the header and the first.
  c.push_back({"RecordMissing", twoNotes, static_cast<std::int64_t>(twoNotes.size()) - 8, Options(2)});
  c.push_back({"ShorterThanHeader", MakeBin(96, {}), 12, Options(2)});
  // The length claims 40 bytes where the buffer holds 32, so the length has to be checked against
  // the buffer as well as against the record count.
  c.push_back({"LengthBeyondBuffer", twoNotes, static_cast<std::int64_t>(twoNotes.size()) + 8, Options(2)});
  // Not negative in this 64-bit field, so it is not taken for "whole buffer"; the cast to 32 bits
  // turns it into the most negative length.
  c.push_back({"LengthNegative", twoNotes, 0x80000000LL, Options(2)});
  {
    ByteBuffer b = MakeBin(96, {{0, 0x90, 0x3C, 0x64, Channel}}, 64);
    // The 64 trailing bytes make sure the input is not refused merely for being short: 16 + 8 * -1
    // is 8, which would pass a plain comparison with the length.
    PutU32LE(b.data() + 4, 0xFFFFFFFFu);  // -1 records
    c.push_back({"RecordCountNegative", b, -1, Options(2)});
  }
  {
    ByteBuffer b = MakeBin(96, {}, 64);
    // Eight times this count is 0 in 32-bit arithmetic, so a size computed that way would look
    // like a bare header.
    PutU32LE(b.data() + 4, 0x80000000u);
    c.push_back({"RecordCountMostNegative", b, -1, Options(2)});
  }
  c.push_back(
      {"NegativeDelta", MakeBin(96, {{0, 0x90, 1, 1, Channel}, {0x80000000u, 0x80, 1, 0, Channel}}), -1, Options(2)});
  // The negative delta stands inside the loop: found on the first pass, nothing is written.
  c.push_back({"NegativeDeltaInLoop",
               MakeBin(96, {{0, 0, 0, 0, LoopMarker}, {0xFFFFFFFFu, 0x90, 1, 1, Channel}, {0, 0, 0, 0, LoopMarker}}),
               -1, Options(3)});
  // The skipped record's time plus the next delta is 0x80000000, one more than a signed 32-bit
  // number can hold. Each delta is valid by itself; only the sum is refused.
  c.push_back({"CarriedTimeTooLong", MakeBin(96, {{0x7FFFFFF0, 0x00, 0, 0, Channel}, {0x10, 0x90, 1, 1, Channel}}), -1,
               Options(2)});
  // The same sum with no event after it: the time would only reach the end of track, and the input
  // is refused all the same.
  c.push_back({"CarriedTimeOfSkippedRecordsTooLong",
               MakeBin(96, {{0x7FFFFFF0, 0x00, 0, 0, Channel}, {0x10, 0x00, 0, 0, 9}}), -1, Options(2)});
  // 26 + 11 * 100 bytes of output against a bound of 816 + t + 256.
  c.push_back({"OutputOneByteBeyondBound", LongestRecords(100, 53), -1, Options(1)});
  // 26 + 11 * 1000 = 11,026 bytes of output against a bound of 8,016 + 256 = 8,272.
  c.push_back({"OutputFarBeyondBound", LongestRecords(1000, 0), -1, Options(1)});
  return c;
}

class ExportFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ExportFailure, RefusedWithMessage) {
  const FailureCase& c = GetParam();
  Exported e;
  // An entry already in the list shows that the export appends its error instead of clearing or
  // replacing what the caller collected. The bytes put into the output next must be gone after the
  // failure.
  e.messages.push_back(Message{"earlier", Icon::Warning, Buttons::Ok});
  e.output = {1, 2, 3};
  const std::int32_t length =
      c.inputLength < 0 ? static_cast<std::int32_t>(c.bin.size()) : static_cast<std::int32_t>(c.inputLength);
  e.result = ConvertBinToMid(length, c.bin, e.output, c.options, e.messages);
  EXPECT_EQ(e.result, 0);
  EXPECT_TRUE(e.output.empty());
  const Messages expected = {Message{"earlier", Icon::Warning, Buttons::Ok},
                             Message{"Error in BIN-File!", Icon::Error, Buttons::Ok}};
  EXPECT_EQ(e.messages, expected);
}

INSTANTIATE_TEST_SUITE_P(Export, ExportFailure, testing::ValuesIn(FailureCases()),
                         [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

TEST(ExportBound, OutputExactlyAtBoundIsWritten) {
  // One trailing byte more than in OutputOneByteBeyondBound, where the bound is 1125 for the same
  // 1126 bytes. Together the two cases fix the limit as inclusive.
  const ByteBuffer bin = LongestRecords(100, 54);  // bound 870 + 256 = 1126 = 26 + 11 * 100
  Exported e = Export(bin, Options(1));
  ASSERT_EQ(e.result, 1126);
  EXPECT_TRUE(e.messages.empty());
  EXPECT_EQ(Bytes(e.output.end() - 4, e.output.end()), kEnd);
  // The last record is still complete, 11 bytes just before the end of track, so nothing was cut
  // off to make the output fit.
  EXPECT_EQ(Bytes(e.output.end() - 15, e.output.end() - 4),
            (Bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
}

// Walks a file written by the export strictly: its header, delta times of at most five
// bytes, a status byte on every event, data bytes below 0x80, and one end of track as the
// last event. Counts the events by kind.
struct TrackSummary {
  bool wellFormed = false;
  std::int64_t loopStarts = 0, loopEnds = 0, repeatEnds = 0, notes = 0, endsOfTrack = 0;
};

// Every early return leaves wellFormed false, with the counts as far as the walk got. The flag is
// set only at the end, so check it before relying on the counts.
TrackSummary Summarize(const ByteBuffer& f) {
  TrackSummary s;
  // The shortest valid file has 26 bytes. The string_view needs its explicit length because the
  // header contains zero bytes. The division at offset 12 is left unchecked, and the track length
  // must cover everything after the first 22 bytes.
  if (f.size() < 26 || !BytesEqual(f, 0, std::string_view("MThd\0\0\0\x06\0\0\0\x01", 12)) ||
      !BytesEqual(f, 14, "MTrk") || GetU32BE(f.data() + 18) != f.size() - 22)
    return s;
  std::size_t p = 22;
  while (p < f.size()) {
    if (s.endsOfTrack != 0) return s;  // events after the end of track
    // Steps over the bytes with the top bit set. Up to four are allowed; a fifth would make the
    // delta time longer than five bytes. The loop stops on the final delta byte, and the increment
    // after it moves on to the status byte.
    for (int n = 0; p < f.size() && (f[p] & 0x80); ++n, ++p)
      if (n == 4) return s;  // delta time
    if (++p >= f.size()) return s;
    const std::uint8_t status = f[p];
    if (status == 0xFF) {
      if (p + 2 >= f.size()) return s;
      const std::uint8_t type = f[p + 1], len = f[p + 2];
      // The two texts are told apart by length alone: "loopStart" has 9 characters and "loopEnd"
      // has 7. Loops marked with controller 111 are not counted here; they pass as ordinary
      // channel events.
      if (type == 0x06 && len == 9) ++s.loopStarts;
      if (type == 0x06 && len == 7) ++s.loopEnds;
      if (type == 0x00) ++s.repeatEnds;
      if (type == 0x2F) ++s.endsOfTrack;
      // A length that reaches past the end of the file ends the walk with p beyond the size, which
      // the final comparison rejects.
      p += 3u + len;
    } else if (status >= 0x80 && status < 0xF0) {
      if ((status & 0xF0) == 0x90) ++s.notes;
      // Program change and channel pressure have one data byte, the other channel messages two. A
      // wrong count here would make the walk read data as the next delta time.
      const std::size_t dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      if (p + dataBytes >= f.size()) return s;
      for (std::size_t i = 1; i <= dataBytes; ++i)
        if (f[p + i] & 0x80) return s;
      p += 1 + dataBytes;
    } else {
      return s;
    }
  }
  s.wellFormed = p == f.size() && s.endsOfTrack == 1;
  return s;
}

// Past 32,767 markers the counter must not wrap and start the jumps again.
TEST(ExportLoopMarkers, ManyMarkersDoNotRestartTheLoop) {
  const int markers = 40000;
  std::vector<Rec> r(static_cast<std::size_t>(markers), Rec{0, 0, 0, 0, LoopMarker});
  // Placed between the first and second marker, so the note lies inside the loop and its count
  // tells how many passes were written.
  r.insert(r.begin() + 1, Rec{1, 0x90, 0x3C, 0x40, Channel});
  Exported e = Export(MakeBin(96, r), Options(2));
  ASSERT_GT(e.result, 0);
  const TrackSummary s = Summarize(e.output);
  EXPECT_TRUE(s.wellFormed);
  EXPECT_EQ(s.loopStarts, 1);
  EXPECT_EQ(s.loopEnds, 1);
  EXPECT_EQ(s.notes, 2);
  // The second pass's loop end, then every later marker once.
  EXPECT_EQ(s.repeatEnds, 1 + (markers - 2));
  // In order: the headers, the loop start with its delta, the note twice, the loop end, four bytes
  // for each of the 39,999 repeat ends, and the end of track, 160,054 bytes in total.
  EXPECT_EQ(e.result, 22 + (1 + 12) + 2 * 4 + (1 + 10) + 4 * s.repeatEnds + 4);
}

TEST(ExportLoopMarkers, TwoHundredFiftyFivePassesOfALargeSong) {
  // 255 is the largest loop count the option can hold. Each pass takes 20,000 * 4 + 10,000 =
  // 90,000 bytes, so the whole file comes to 22,951,070 bytes and tests offsets far beyond 16
  // bits.
  const int notes = 20000;
  std::vector<Rec> r;
  r.push_back({0, 0, 0, 0, LoopMarker});
  for (int k = 0; k < notes; ++k)
    r.push_back({static_cast<std::uint32_t>(k % 2 ? 0 : 200), 0x90, static_cast<std::uint8_t>(k % 128),
                 static_cast<std::uint8_t>(k % 2 ? 0 : 100), Channel});
  r.push_back({0, 0, 0, 0, LoopMarker});
  r.push_back({0, 0xB0, 7, 100, Channel});
  Exported e = Export(MakeBin(96, r), Options(255));
  ASSERT_GT(e.result, 0);
  EXPECT_EQ(e.output.size(), static_cast<std::size_t>(e.result));
  const TrackSummary s = Summarize(e.output);
  EXPECT_TRUE(s.wellFormed);
  EXPECT_EQ(s.loopStarts, 1);
  EXPECT_EQ(s.loopEnds, 1);
  EXPECT_EQ(s.repeatEnds, 254);
  // The velocity-0 records count too, because Summarize goes by the status byte alone.
  EXPECT_EQ(s.notes, 255LL * notes);
  EXPECT_EQ(s.endsOfTrack, 1);
  // Half the notes carry a two-byte delta time.
  EXPECT_EQ(e.result, 22 + 13 + 255LL * (notes * 4 + notes / 2) + 11 + 254 * 4 + 4 + 4);
}

// Sequences of random records, many of them malformed or at the output bound: each
// export either fails with its message or writes a file that reads back cleanly.
TEST(ExportRandom, WellFormedFileOrFailure) {
  // A fixed seed makes a failing round repeatable. The low bits of such a generator repeat after
  // short periods, so they are shifted out and each draw has 24 bits. Adding or removing a draw
  // changes everything that follows it.
  std::uint32_t state = 2024;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int written = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<Rec> r(next() % 40);
    for (Rec& rec : r) {
      const std::uint32_t pick = next() % 16;
      // Of 16 picks, nine give a short delta below 200, five a delta that needs five bytes, and
      // two a value from 0xFFFFFFF0 up, which is negative as a signed number.
      rec.delta = pick < 9 ? next() % 200 : pick < 14 ? 0x10000000 + next() : 0xFFFFFFF0u + next() % 16;
      rec.e0 = static_cast<std::uint8_t>(next());
      // About a third of the data bytes are drawn from the full range, so some have the top bit
      // set and make their record one to skip.
      rec.e1 = static_cast<std::uint8_t>(next() % 3 == 0 ? next() : next() % 128);
      rec.e2 = static_cast<std::uint8_t>(next() % 3 == 0 ? next() : next() % 128);
      rec.type = static_cast<std::uint8_t>(next() % 8 == 0 ? next() : next() % 3);
    }
    const ByteBuffer bin = MakeBin(1 + next() % 1000, r, next() % 3 == 0 ? next() % 24 : 0);
    const int loops = 1 + static_cast<int>(next() % 4);
    Exported e = Export(bin, Options(loops, next() % 2 == 0));
    if (e.result == 0) {
      ++refused;
      ASSERT_EQ(e.messages.size(), 1u);
      EXPECT_TRUE(e.output.empty());
      continue;
    }
    ++written;
    ASSERT_EQ(e.output.size(), static_cast<std::size_t>(e.result));
    // The bound grows with the loop count: input size times passes, plus 256.
    EXPECT_LE(e.output.size(), bin.size() * static_cast<std::size_t>(loops) + 256);
    EXPECT_TRUE(Summarize(e.output).wellFormed) << "round " << round;
  }
  // Both outcomes must turn up often, or the checks inside the loop would prove little about one
  // of them.
  EXPECT_GT(written, 300);
  EXPECT_GT(refused, 300);
}

struct VarLenCase {
  std::int32_t value;
  Bytes bytes;
};

class VarLen : public testing::TestWithParam<VarLenCase> {};

TEST_P(VarLen, WritesGroupsMostSignificantFirst) {
  const VarLenCase& c = GetParam();
  // The longest value takes five bytes, indexes 2 to 6, so even then a filler byte remains on each
  // side to show a write outside the range.
  ByteBuffer b(8, 0xAA);
  ASSERT_EQ(WriteVarLen(b, 2, c.value), static_cast<std::int32_t>(c.bytes.size()));
  EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 2 + static_cast<std::ptrdiff_t>(c.bytes.size())), c.bytes);
  EXPECT_EQ(b[1], 0xAA);
  EXPECT_EQ(b[2 + c.bytes.size()], 0xAA);
}

INSTANTIATE_TEST_SUITE_P(Export, VarLen,
                         testing::Values(VarLenCase{0, {0x00}}, VarLenCase{127, {0x7F}}, VarLenCase{128, {0x81, 0x00}},
                                         VarLenCase{16383, {0xFF, 0x7F}}, VarLenCase{16384, {0x81, 0x80, 0x00}},
                                         VarLenCase{0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
                                         VarLenCase{0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
                                         VarLenCase{0x7FFFFFFF, {0x87, 0xFF, 0xFF, 0xFF, 0x7F}}));

TEST(VarLenLimits, RefusesNegativeValuesAndMissingRoom) {
  ByteBuffer b(4, 0xAA);
  EXPECT_EQ(WriteVarLen(b, 0, -1), 0);
  EXPECT_EQ(WriteVarLen(b, 2, 16384), 0);  // needs three bytes, two left
  EXPECT_EQ(WriteVarLen(b, -1, 0), 0);
  EXPECT_EQ(WriteVarLen(b, 4, 0), 0);
  // Has to come before the next call, which does write: 16383 needs exactly the two bytes left
  // from offset 2.
  EXPECT_EQ(b, ByteBuffer(4, 0xAA));
  EXPECT_EQ(WriteVarLen(b, 2, 16383), 2);
}

TEST(BigEndian, WritesLowBytesMostSignificantFirst) {
  struct Case {
    std::int32_t count;
    Bytes bytes;
  };
  for (const Case& c :
       {Case{1, {0x04}}, Case{2, {0x03, 0x04}}, Case{3, {0x02, 0x03, 0x04}}, Case{4, {0x01, 0x02, 0x03, 0x04}}}) {
    // Four bytes written from offset 1 end at index 4, so the first and last filler bytes must
    // survive for every count.
    ByteBuffer b(6, 0xAA);
    WriteBigEndian(b, 1, 0x01020304, c.count);
    Bytes expected(6, 0xAA);
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + 1);
    EXPECT_EQ(Bytes(b.begin(), b.end()), expected) << c.count;
  }
  ByteBuffer b(4, 0xAA);
  WriteBigEndian(b, 2, 0x01020304, 4);  // would pass the end
  // A count of 5 is more than a 32-bit value has. Like the calls around it, with too little room
  // or a negative offset, it must leave the buffer untouched rather than write a part.
  WriteBigEndian(b, 0, 0x01020304, 5);
  WriteBigEndian(b, -1, 0x01020304, 2);
  EXPECT_EQ(b, ByteBuffer(4, 0xAA));
}

}  // namespace
