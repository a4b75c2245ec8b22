/*
 * Runs short hand-written record lists through StandardizeSong and compares the result with
 * records worked out by hand. The Standardize helper builds a sequence, processes it, checks its
 * header and reads the records back. Three effects are covered: removing controllers, inserting
 * set-up events for channels that play notes, and retiming what comes before the first note. Since
 * insertion changes the number of records to be spread, tests of one effect hold the others still,
 * by keeping no controllers, by sending the set-up events in the song itself, or by comparing
 * without times.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "sequence/bin_sequence.h"
#include "standardize/standardizer.h"
#include "support/records.h"

namespace {

using enum bin::RecordType;

using rec::Ch;
using rec::Mark;
using rec::Record;
using rec::Records;
using rec::Tmp;

// Options with every keep entry false: only program change and bend range can be inserted.
StandardizeOptions NothingKept() {
  StandardizeOptions o;
  o.ControllerKeepTable.fill(false);
  return o;
}

// When ok is false, records stays empty and says nothing about the sequence.
struct Outcome {
  bool ok = false;
  Records records;
};

// Flag 1 and loop start 5 are values chosen to be recognized afterwards. StandardizeSong updates
// both the buffer and length, so the two must agree at the end.
Outcome Standardize(std::int32_t division, const Records& in, const StandardizeOptions& options) {
  ByteBuffer seq = bin::MakeSequence(division, in, 1, 5);
  auto length = static_cast<std::int32_t>(seq.size());
  Outcome out;
  out.ok = StandardizeSong(seq, length, options);
  // After a failure the sequence is not inspected; callers assert ok before they use the records.
  if (!out.ok) return out;
  out.records = bin::ReadRecords(seq);
  // The sequence stays well-formed, and the loop fields are not touched.
  EXPECT_EQ(static_cast<std::size_t>(length), seq.size());
  EXPECT_EQ(length, bin::SequenceLength(static_cast<std::int64_t>(out.records.size())));
  EXPECT_EQ(bin::RecordCount(seq), static_cast<std::int32_t>(out.records.size()));
  EXPECT_EQ(bin::Division(seq), division);
  EXPECT_EQ(bin::LoopFlag(seq), 1);
  EXPECT_EQ(bin::LoopStart(seq), 5);
  return out;
}

// Works on a copy, so callers can strip the times from an expectation and still use the original.
Records WithoutTimes(Records r) {
  for (Record& x : r) x.deltaTime = 0;
  return r;
}

std::vector<std::int32_t> Deltas(const Records& r) {
  std::vector<std::int32_t> out;
  for (const Record& x : r) out.push_back(x.deltaTime);
  return out;
}

// Volume and program are in the song, so only bank select, pan and the two effect levels are
// inserted. That makes c = 7 records before the note. They share 480 * 3 / 8 = 180 ticks, record k
// at floor(180 * k / 7): 25, 51, 77, 102, 128, 154, 180. The differences are the deltas 25, 26,
// 26, 25, 26, 26, 26. The note goes to 480 / 2 = 240, hence 60, and the note-off keeps its own
// 240.
TEST(StandardizeSong, WorkedExample) {
  const Records in = {Tmp(7), Ch(10, 0xB0, 7, 100), Ch(20, 0xC0, 5, 0), Ch(100, 0x90, 60, 100), Ch(240, 0x80, 60, 0)};
  const Outcome out = Standardize(480, in, StandardizeOptions{});
  ASSERT_TRUE(out.ok);
  const Records expected = {Tmp(0),
                            Ch(25, 0xB0, 0x00, 0x00),
                            Ch(26, 0xB0, 0x20, 0x00),
                            Ch(26, 0xB0, 0x0A, 0x40),
                            Ch(25, 0xB0, 0x5B, 0x28),
                            Ch(26, 0xB0, 0x5D, 0x00),
                            Ch(26, 0xB0, 7, 100),
                            Ch(26, 0xC0, 5, 0),
                            Ch(60, 0x90, 60, 100),
                            Ch(240, 0x80, 60, 0)};
  EXPECT_EQ(out.records, expected) << ::testing::PrintToString(out.records);
}

// With no records there is no channel playing notes, so even the start-up table inserts nothing,
// and the call still succeeds.
TEST(StandardizeSong, EmptySequenceIsLeftAlone) {
  const Outcome out = Standardize(480, {}, StandardizeOptions{});
  ASSERT_TRUE(out.ok);
  EXPECT_TRUE(out.records.empty());
}

TEST(StandardizeSong, RefusesALengthBeyondTheBuffer) {
  ByteBuffer seq = bin::MakeSequence(480, {Ch(0, 0x90, 60, 100)});
  auto length = static_cast<std::int32_t>(seq.size() + 8);
  EXPECT_FALSE(StandardizeSong(seq, length, StandardizeOptions{}));
  // A length inside the buffer is refused as well when it does not fit the sequence.
  length = 8;
  EXPECT_FALSE(StandardizeSong(seq, length, StandardizeOptions{}));
}

// The removed controller's time is added to the next kept record: 2147483647 + 1 does not fit in
// 32 bits. The call fails although the lead-in would give that note a new time anyway.
TEST(StandardizeSong, FailsWhenRemovedTimeWouldOverflow) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  const Outcome out = Standardize(480, {Ch(big, 0xB0, 121, 0), Ch(1, 0x90, 60, 100)}, StandardizeOptions{});
  EXPECT_FALSE(out.ok);
}

// The lead-in: `before` plain records (modulation, never inserted nor removed) and then a
// note-on; nothing is inserted because nothing is kept and the program is set later.
struct LeadInCase {
  std::int32_t division;
  int before;
  // For division 8 and 3 records the spread is 8 * 3 / 8 = 3 ticks, so the records fall on 1, 2
  // and 3 and the note on 8 / 2 = 4: four deltas of 1.
  std::vector<std::int32_t> deltas;  // of the `before` records and the note
};

class LeadIn : public ::testing::TestWithParam<LeadInCase> {};

TEST_P(LeadIn, SpreadsTheRecordsBeforeTheFirstNote) {
  const LeadInCase& lc = GetParam();
  Records in;
  // The old delta of 1000 must vanish entirely from the lead-in. The value i numbers the records.
  for (int i = 0; i < lc.before; ++i) in.push_back(Ch(1000, 0xB0, 1, i));
  in.push_back(Ch(1000, 0x90, 60, 100));
  // This also counts as the channel's program, although it comes after the note, so no program
  // change is inserted and the record count stays the same.
  in.push_back(Ch(77, 0xC0, 3, 0));  // after the note: keeps its delta
  const Outcome out = Standardize(lc.division, in, NothingKept());
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(out.records.size(), in.size()) << ::testing::PrintToString(out.records);
  std::vector<std::int32_t> expected = lc.deltas;
  expected.push_back(77);
  // Only the last record lies behind the first note, so only its 77 comes through unchanged.
  EXPECT_EQ(Deltas(out.records), expected);
}

// With D = 2147483647 and 3 records, the ticks are floor(D * k / 8): 268435455, 536870911 and
// 805306367. The note is at 1073741823.5, rounded to the even 1073741824, which gives the last
// delta 268435457. For negative divisions the expected values show that a first tick of exactly 0
// becomes 1, while a negative one gives delta 0: -1/2 rounds to 0 and becomes 1, but -3/2 rounds
// to -2 and gives 0. With one record, -3/8 floors to -1 and gives 0.
INSTANTIATE_TEST_SUITE_P(Divisions, LeadIn,
                         ::testing::Values(
                             // First record a note-on: D / 2, half to even, then at least tick 1.
                             LeadInCase{1, 0, {1}}, LeadInCase{3, 0, {2}}, LeadInCase{5, 0, {2}}, LeadInCase{7, 0, {4}},
                             LeadInCase{480, 0, {240}},
                             // Spread over three eighths of a quarter note.
                             LeadInCase{480, 7, {25, 26, 26, 25, 26, 26, 26, 60}}, LeadInCase{8, 3, {1, 1, 1, 1}},
                             // Tiny division: the first record gets tick 1, nothing goes back in time.
                             LeadInCase{1, 2, {1, 0, 0}},
                             // Products beyond 32 bits stay exact.
                             LeadInCase{2147483647, 3, {268435455, 268435456, 268435456, 268435457}},
                             // Negative (SMPTE) division: floor, not truncation; -1/2 rounds to 0 (even).
                             LeadInCase{-1, 0, {1}}, LeadInCase{-3, 0, {0}}, LeadInCase{-1, 1, {0, 0}},
                             LeadInCase{-6360, 2, {0, 0, 0}},
                             LeadInCase{std::numeric_limits<std::int32_t>::min(), 2, {0, 0, 0}}));

TEST(StandardizeSong, TempoRecordsAtTheHeadStayFirstWithNoTime) {
  StandardizeOptions o = NothingKept();
  // The bend to 80 after the note is off centre, which is what calls for the bend range. The 100
  // and 50 of the tempo records are dropped, not passed on to the next record.
  const Records in = {Tmp(100), Tmp(50), Ch(10, 0x90, 60, 100), Ch(5, 0xE0, 0, 80)};
  const Outcome out = Standardize(480, in, o);
  ASSERT_TRUE(out.ok);
  // Program change and bend range inserted after both tempo records; c = 4: ticks 45,
  // 90, 135, 180, then the note at 240.
  const Records expected = {Tmp(0),
                            Tmp(0),
                            Ch(45, 0xC0, 0, 0),
                            Ch(45, 0xB0, 101, 0),
                            Ch(45, 0xB0, 100, 0),
                            Ch(45, 0xB0, 6, 2),
                            Ch(60, 0x90, 60, 100),
                            Ch(5, 0xE0, 0, 80)};
  EXPECT_EQ(out.records, expected) << ::testing::PrintToString(out.records);
}

TEST(StandardizeSong, NoteOnWithVelocityZeroCountsAsANote) {
  // With the inserted program change there are c = 2 records before the note, at ticks 90 and 180,
  // and the note follows at 240. The note-off behind it keeps its 5.
  const Records in = {Ch(5, 0xB1, 1, 0), Ch(5, 0x91, 60, 0), Ch(5, 0x81, 60, 0)};
  const Outcome out = Standardize(480, in, NothingKept());
  ASSERT_TRUE(out.ok);
  // Channel 1 plays notes: its program change is inserted; the lead-in ends at the note.
  const Records expected = {Ch(90, 0xC1, 0, 0), Ch(90, 0xB1, 1, 0), Ch(60, 0x91, 60, 0), Ch(5, 0x81, 60, 0)};
  EXPECT_EQ(out.records, expected) << ::testing::PrintToString(out.records);
}

TEST(StandardizeSong, TempoInsideTheLeadInSharesTheNextRecordsTime) {
  // The tempo record in the middle is not counted, so c = 2 and the channel records fall on 90 and
  // 180. The tempo takes tick 180 from the program change after it, which is left with delta 0.
  const Records in = {Tmp(0), Ch(5, 0xB0, 1, 0), Tmp(5), Ch(5, 0xC0, 0, 0), Ch(5, 0x90, 60, 1)};
  const Outcome out = Standardize(480, in, NothingKept());
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(WithoutTimes(out.records), WithoutTimes(in));
  EXPECT_EQ(Deltas(out.records), (std::vector<std::int32_t>{0, 90, 90, 0, 60}));
}

TEST(StandardizeSong, LoopMarkerBeforeTheFirstNoteEndsTheLeadIn) {
  // The marker takes the place of the note: the one controller gets all 180 ticks, the marker sits
  // at 240, and the note behind it keeps its delta of 100. The program change at the end prevents
  // an insertion.
  const Records in = {Ch(10, 0xB0, 1, 0), Mark(10), Ch(100, 0x90, 60, 1), Ch(0, 0xC0, 0, 0)};
  const Outcome out = Standardize(480, in, NothingKept());
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(WithoutTimes(out.records), WithoutTimes(in));
  EXPECT_EQ(Deltas(out.records), (std::vector<std::int32_t>{180, 60, 100, 0}));
}

TEST(StandardizeSong, SongWithoutNotesGetsNothingInsertedButIsStillCleanedAndRetimed) {
  // Channel 0 has only a note-off, which does not count as playing a note, so the start-up table
  // adds nothing to either channel. Controller 121 is removed all the same.
  const Records in = {Ch(5, 0xB0, 7, 10), Ch(5, 0xB0, 121, 0), Ch(5, 0xB1, 10, 20), Ch(5, 0x80, 60, 0), Tmp(7)};
  const Outcome out = Standardize(480, in, StandardizeOptions{});
  ASSERT_TRUE(out.ok);
  // c = 3 (the note-off counts): ticks 60, 120, 180, and the trailing tempo at D / 2.
  const Records expected = {Ch(60, 0xB0, 7, 10), Ch(60, 0xB1, 10, 20), Ch(60, 0x80, 60, 0), Tmp(60)};
  EXPECT_EQ(out.records, expected) << ::testing::PrintToString(out.records);
}

TEST(StandardizeSong, SwitchesOffRemoveOnlyTheChannelModeMessages) {
  // Start-up table, switches off. The controller goes to channel 3, which plays no
  // note, so channel 0's inserted block is the same for every controller.
  for (int controller = 0; controller < 128; ++controller) {
    SCOPED_TRACE(controller);
    // Only these three go without a switch being set. Other numbers from 120 up, such as 122 and
    // 124 to 127, must stay.
    const bool removed = controller == 120 || controller == 121 || controller == 123;
    const Records in = {Ch(0, 0x90, 60, 1), Ch(30, 0xB3, controller, 0), Ch(40, 0x80, 60, 0)};
    const Outcome out = Standardize(480, in, StandardizeOptions{});
    ASSERT_TRUE(out.ok);
    // Channel 0 gets seven events: two bank selects, program, volume, pan and two effect levels.
    // The note is therefore at index 7, and with the note-off there are 9 records, or 10 if the
    // controller stays.
    ASSERT_EQ(out.records.size(), removed ? 9u : 10u) << ::testing::PrintToString(out.records);
    // Seven records end at tick 180 whatever the division by 7 leaves over, so the note at 240 has
    // delta 60.
    EXPECT_EQ(out.records[7], Ch(60, 0x90, 60, 1));
    if (!removed) {
      EXPECT_EQ(out.records[8], Ch(30, 0xB3, controller, 0));
    }
    // A removed record's time moves to the next kept one.
    EXPECT_EQ(out.records.back(), Ch(removed ? 70 : 40, 0x80, 60, 0));
  }
}

TEST(StandardizeSong, NoUncommonCtrlsRemovesControllersNotKept) {
  StandardizeOptions o;  // start-up table
  o.noUncommonCtrls = true;
  // The song already sends everything the start-up table would insert, so a difference in the
  // output can only come from removal. Controllers 71, 2 and 92 are not in the table and go; 1 and
  // 64 are in it and stay.
  const Records in = {Ch(0, 0xB0, 0, 0),   Ch(0, 0xB0, 32, 0), Ch(0, 0xC0, 0, 0),  Ch(0, 0xB0, 7, 90),
                      Ch(0, 0xB0, 10, 64), Ch(0, 0xB0, 91, 0), Ch(0, 0xB0, 93, 0), Ch(0, 0x90, 60, 1),
                      Ch(0, 0xB0, 1, 5),   Ch(0, 0xB0, 71, 5), Ch(0, 0xB0, 2, 5),  Ch(0, 0xB0, 64, 127),
                      Ch(0, 0xB0, 92, 5)};
  const Outcome out = Standardize(480, in, o);
  ASSERT_TRUE(out.ok);
  const Records expected = {Ch(0, 0xB0, 0, 0),   Ch(0, 0xB0, 32, 0),  Ch(0, 0xC0, 0, 0),  Ch(0, 0xB0, 7, 90),
                            Ch(0, 0xB0, 10, 64), Ch(0, 0xB0, 91, 0),  Ch(0, 0xB0, 93, 0), Ch(0, 0x90, 60, 1),
                            Ch(0, 0xB0, 1, 5),   Ch(0, 0xB0, 64, 127)};
  EXPECT_EQ(WithoutTimes(out.records), expected) << ::testing::PrintToString(out.records);
}

// Bank select on channel 10 (index 9); channel 1 (index 0) shows the other channels untouched.
struct DrumBankCase {
  const char* name;
  bool noBankSelectCh10;
  bool xgDrums;
  // Chooses between rewriting bank selects the song sends and inserting those it lacks.
  bool songSendsBank;
  Records expected;  // events only
};

class DrumBank : public ::testing::TestWithParam<DrumBankCase> {};

TEST_P(DrumBank, RewritesOrRemovesBankSelect) {
  const DrumBankCase& dc = GetParam();
  StandardizeOptions o = NothingKept();
  // With these two entries true, a missing bank select can be inserted, and removal on channel 10
  // must come from its own switch.
  o.ControllerKeepTable[0] = o.ControllerKeepTable[32] = true;
  o.noBankSelectCh10 = dc.noBankSelectCh10;
  o.xgDrums = dc.xgDrums;
  // Both channels have their program, so no program change is inserted. Channel 0 plays no note,
  // so nothing is inserted for it, and its bank values 5 and 6 must come through unchanged.
  Records in = {Ch(0, 0xC9, 0, 0), Ch(0, 0xC0, 0, 0), Ch(0, 0xB0, 0, 5), Ch(0, 0xB0, 32, 6)};
  if (dc.songSendsBank) {
    in.push_back(Ch(0, 0xB9, 0, 5));
    in.push_back(Ch(0, 0xB9, 32, 6));
  }
  in.push_back(Ch(0, 0x99, 36, 100));
  const Outcome out = Standardize(480, in, o);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(WithoutTimes(out.records), dc.expected) << ::testing::PrintToString(out.records);
}

// Has to match the first four records of the input built in DrumBank, because they are expected
// back as they are.
const Records kHead = {Ch(0, 0xC9, 0, 0), Ch(0, 0xC0, 0, 0), Ch(0, 0xB0, 0, 5), Ch(0, 0xB0, 32, 6)};
// Takes the first list by value, so appending to it leaves shared lists such as kHead unchanged.
Records Cat(Records a, const Records& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const Record kDrumNote = Ch(0, 0x99, 36, 100);

// Rewritten bank selects stay where the song had them, behind kHead, while inserted ones come
// before it. The song's 5 and 6 become 0 and 0, or 127 and 0 with xgDrums. When noBankSelectCh10
// is on, xgDrums has no effect, whether or not the song sends a bank.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrumBank,
    ::testing::Values(
        DrumBankCase{"BothOff", false, false, true, Cat(kHead, {Ch(0, 0xB9, 0, 0), Ch(0, 0xB9, 32, 0), kDrumNote})},
        DrumBankCase{"Xg", false, true, true, Cat(kHead, {Ch(0, 0xB9, 0, 127), Ch(0, 0xB9, 32, 0), kDrumNote})},
        DrumBankCase{"NoBank", true, false, true, Cat(kHead, {kDrumNote})},
        DrumBankCase{"NoBankWinsOverXg", true, true, true, Cat(kHead, {kDrumNote})},
        DrumBankCase{"XgInserted", false, true, false,
                     Cat({Ch(0, 0xB9, 0, 127), Ch(0, 0xB9, 32, 0)}, Cat(kHead, {kDrumNote}))},
        DrumBankCase{"PlainInserted", false, false, false,
                     Cat({Ch(0, 0xB9, 0, 0), Ch(0, 0xB9, 32, 0)}, Cat(kHead, {kDrumNote}))},
        DrumBankCase{"NoBankNoneInserted", true, true, false, Cat(kHead, {kDrumNote})}),
    [](const ::testing::TestParamInfo<DrumBankCase>& p) { return std::string(p.param.name); });

// Entry 0 is false here, so the bank select is removed rather than rewritten to 127, and none is
// inserted in its place.
TEST(StandardizeSong, NoUncommonCtrlsStillAppliesToDrumBankSelect) {
  StandardizeOptions o = NothingKept();
  o.noUncommonCtrls = true;
  o.xgDrums = true;
  const Records in = {Ch(0, 0xC9, 0, 0), Ch(0, 0xB9, 0, 5), Ch(0, 0x99, 36, 100)};
  const Outcome out = Standardize(480, in, o);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(WithoutTimes(out.records), (Records{Ch(0, 0xC9, 0, 0), Ch(0, 0x99, 36, 100)}));
}

// Bend range: the channel plays a note and program, then the listed messages.
struct BendCase {
  const char* name;
  Records messages;
  bool noUncommonCtrls;
  // Read only for removal, so they matter only in cases with noUncommonCtrls on; the inserted bend
  // range does not depend on them.
  std::array<bool, 2> keepNrpnRpn;  // entries 98 and 100
  bool rangeInserted;
  // Includes the bends themselves, which are never removed.
  std::size_t kept;  // how many of `messages` survive
};

class BendRange : public ::testing::TestWithParam<BendCase> {};

TEST_P(BendRange, InsertedOnlyForChannelsThatBendWithoutSettingIt) {
  const BendCase& bc = GetParam();
  StandardizeOptions o = NothingKept();
  o.noUncommonCtrls = bc.noUncommonCtrls;
  o.ControllerKeepTable[98] = bc.keepNrpnRpn[0];
  o.ControllerKeepTable[100] = bc.keepNrpnRpn[1];
  // The program is present and no controller is kept, so the bend range is the only thing that can
  // be inserted, and the record count alone reveals it.
  Records in = {Ch(0, 0xC2, 0, 0), Ch(0, 0x92, 60, 1)};
  in.insert(in.end(), bc.messages.begin(), bc.messages.end());
  const Outcome out = Standardize(480, in, o);
  ASSERT_TRUE(out.ok);
  // The bend range takes three records: select 101 and 100 with value 0, then data entry 6 with
  // value 2, which means two semitones.
  const std::size_t inserted = bc.rangeInserted ? 3 : 0;
  ASSERT_EQ(out.records.size(), 2 + inserted + bc.kept) << ::testing::PrintToString(out.records);
  if (bc.rangeInserted) {
    // The block goes in front of the song's own program change, on the channel that bends.
    EXPECT_EQ(WithoutTimes(Records(out.records.begin(), out.records.begin() + 3)),
              (Records{Ch(0, 0xB2, 101, 0), Ch(0, 0xB2, 100, 0), Ch(0, 0xB2, 6, 2)}));
  }
}

// Centre is high byte 64 with low byte 0; a difference in either byte counts as bending. Data
// entry 6 counts as setting the range after RPN 0/0 or before any select, but not after RPN 0/1 or
// an NRPN. For removal, data entries follow their select: in RpnRemovedNrpnKept the first three
// messages go and the other five stay. In MixedSelectLastDecides the 99 goes, while 100 and its
// data entry stay, leaving 2. A select value of 128 has 7-bit value 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BendRange,
    ::testing::Values(
        BendCase{"CentreOnly", {Ch(0, 0xE2, 0, 64), Ch(0, 0xE2, 0, 64)}, false, {false, false}, false, 2},
        BendCase{"OffCentre", {Ch(0, 0xE2, 0, 64), Ch(0, 0xE2, 0, 65)}, false, {false, false}, true, 2},
        BendCase{"OffCentreLowByte", {Ch(0, 0xE2, 1, 64)}, false, {false, false}, true, 1},
        BendCase{"DataEntryBeforeAnySelect", {Ch(0, 0xE2, 0, 0), Ch(0, 0xB2, 6, 12)}, false, {false, false}, false, 2},
        BendCase{"DataEntryBeforeTheBend", {Ch(0, 0xB2, 6, 12), Ch(0, 0xE2, 0, 0)}, false, {false, false}, false, 2},
        BendCase{"Rpn00",
                 {Ch(0, 0xE2, 0, 0), Ch(0, 0xB2, 101, 0), Ch(0, 0xB2, 100, 0), Ch(0, 0xB2, 6, 12)},
                 false,
                 {false, false},
                 false,
                 4},
        BendCase{"Rpn01",
                 {Ch(0, 0xE2, 0, 0), Ch(0, 0xB2, 101, 0), Ch(0, 0xB2, 100, 1), Ch(0, 0xB2, 6, 12)},
                 false,
                 {false, false},
                 true,
                 4},
        BendCase{"Nrpn00",
                 {Ch(0, 0xE2, 0, 0), Ch(0, 0xB2, 99, 0), Ch(0, 0xB2, 98, 0), Ch(0, 0xB2, 6, 12)},
                 false,
                 {false, false},
                 true,
                 4},
        BendCase{"DataLsbDoesNotSetIt", {Ch(0, 0xE2, 0, 0), Ch(0, 0xB2, 38, 12)}, false, {false, false}, true, 2},
        // Select values of 128 and more count by their 7 bits: still RPN 0/0.
        BendCase{"RpnSelectValueAbove127",
                 {Ch(0, 0xE2, 0, 0), Ch(0, 0xB2, 101, 128), Ch(0, 0xB2, 100, 128), Ch(0, 0xB2, 6, 12)},
                 true,
                 {false, true},
                 false,
                 4},
        BendCase{"NrpnSelectValueAbove127Removed",
                 {Ch(0, 0xE2, 0, 0), Ch(0, 0xB2, 99, 128), Ch(0, 0xB2, 98, 128), Ch(0, 0xB2, 6, 12)},
                 true,
                 {false, true},
                 true,
                 1},
        BendCase{"RpnRemovedNrpnKept",
                 {Ch(0, 0xB2, 101, 0), Ch(0, 0xB2, 100, 1), Ch(0, 0xB2, 6, 1), Ch(0, 0xB2, 99, 1), Ch(0, 0xB2, 98, 1),
                  Ch(0, 0xB2, 6, 1), Ch(0, 0xB2, 96, 0), Ch(0, 0xB2, 97, 0)},
                 true,
                 {true, false},
                 false,
                 5},
        // Mixed select kinds: the select written last decides.
        BendCase{"MixedSelectLastDecides",
                 {Ch(0, 0xB2, 99, 1), Ch(0, 0xB2, 100, 1), Ch(0, 0xB2, 6, 1)},
                 true,
                 {false, true},
                 false,
                 2}),
    [](const ::testing::TestParamInfo<BendCase>& p) { return std::string(p.param.name); });

TEST(StandardizeSong, FmPresetWithoutUncommonRemovesParametersButInsertsBendRange) {
  StandardizeOptions o;
  o.noUncommonCtrls = true;
  o.ControllerKeepTable.fill(false);
  // Entries 98 and 100 are both false, so RPN and NRPN selects go together with the data entries
  // and increments that belong to them.
  for (int c : {7, 10, 64, 65, 66, 67}) o.ControllerKeepTable[static_cast<std::size_t>(c)] = true;
  // The first nine records are all parameter messages and disappear. The data entry of 64 belonged
  // to RPN 0/1, so it did not set the bend range, and the bend to 80 makes the insertion
  // necessary.
  const Records in = {Ch(0, 0xB0, 101, 0), Ch(0, 0xB0, 100, 1), Ch(0, 0xB0, 6, 64), Ch(0, 0xB0, 38, 0),
                      Ch(0, 0xB0, 99, 1),  Ch(0, 0xB0, 98, 2),  Ch(0, 0xB0, 6, 5),  Ch(0, 0xB0, 96, 0),
                      Ch(0, 0xB0, 97, 0),  Ch(0, 0x90, 60, 1),  Ch(0, 0xE0, 0, 80), Ch(0, 0xB0, 64, 127),
                      Ch(0, 0xB0, 1, 3)};
  const Outcome out = Standardize(480, in, o);
  ASSERT_TRUE(out.ok);
  // The inserted 101, 100 and 6 appear although entry 100 is false: the keep table does not hold
  // back the bend range. Sustain 64 stays because it is kept, and modulation 1 goes.
  const Records expected = {Ch(0, 0xC0, 0, 0),   Ch(0, 0xB0, 7, 100), Ch(0, 0xB0, 10, 64),
                            Ch(0, 0xB0, 101, 0), Ch(0, 0xB0, 100, 0), Ch(0, 0xB0, 6, 2),
                            Ch(0, 0x90, 60, 1),  Ch(0, 0xE0, 0, 80),  Ch(0, 0xB0, 64, 127)};
  EXPECT_EQ(WithoutTimes(out.records), expected) << ::testing::PrintToString(out.records);
}

// Data bytes are not range-checked on import: a "controller" of 128 or more matches no
// slot (not the bend range 128, program 192 or empty 255 markers) and is never kept.
TEST(StandardizeSong, ControllerNumbersAbove127) {
  struct Case {
    int controller;
    int value;
    bool noUncommonCtrls;
  };
  // 249 = 128 + 121 must not borrow the always-remove flag of 121.
  for (const Case& c : {Case{128, 0, false}, Case{192, 5, false}, Case{255, 0, false}, Case{249, 0, false},
                        Case{128, 0, true}, Case{200, 1, true}, Case{255, 255, true}}) {
    SCOPED_TRACE(c.controller);
    StandardizeOptions o = NothingKept();
    o.noUncommonCtrls = c.noUncommonCtrls;
    // The note and the bend call for both a program change and a bend range. If 192 were mistaken
    // for the program or 128 for the bend range, that insertion would be missing.
    const Records in = {Ch(0, 0x90, 60, 1), Ch(0, 0xE0, 0, 0), Ch(0, 0xB0, c.controller, c.value)};
    const Outcome out = Standardize(480, in, o);
    ASSERT_TRUE(out.ok);
    Records expected = {Ch(0, 0xC0, 0, 0), Ch(0, 0xB0, 101, 0), Ch(0, 0xB0, 100, 0),
                        Ch(0, 0xB0, 6, 2), Ch(0, 0x90, 60, 1),  Ch(0, 0xE0, 0, 0)};
    // With the switch off the odd controller passes through with its value unchanged; with it on,
    // a number outside the table counts as not kept.
    if (!c.noUncommonCtrls) expected.push_back(Ch(0, 0xB0, c.controller, c.value));
    EXPECT_EQ(WithoutTimes(out.records), expected) << ::testing::PrintToString(out.records);
  }
}

// Every channel plays a note and bends but sends no set-up event, and every entry is kept, so each
// gets the largest possible block: 16 * 23 = 368.
TEST(StandardizeSong, InsertsAtMost23PerChannelAnd368InAll) {
  StandardizeOptions o;
  o.ControllerKeepTable.fill(true);
  o.xgDrums = true;
  Records in = {Tmp(0)};
  for (int n = 0; n < 16; ++n) {
    in.push_back(Ch(0, 0x90 | n, 60, 1));
    in.push_back(Ch(0, 0xE0 | n, 0, 0));
  }
  const Outcome out = Standardize(480, in, o);
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(out.records.size(), in.size() + 368);

  // The kind is the status byte without its channel, which is combined with n when the expectation
  // is built.
  struct Entry {
    int kind, e1, e2;
  };
  // The order matters, since the records are compared one by one: bank, program, volume, pan,
  // effects, sound controllers, and the bend range last. Modulation, expression and the pedals are
  // kept as well but are not inserted.
  const std::vector<Entry> perChannel = {{0xB0, 0, 0},   {0xB0, 32, 0},  {0xC0, 0, 0},   {0xB0, 7, 100}, {0xB0, 10, 64},
                                         {0xB0, 91, 40}, {0xB0, 92, 0},  {0xB0, 93, 0},  {0xB0, 94, 0},  {0xB0, 95, 0},
                                         {0xB0, 70, 64}, {0xB0, 71, 64}, {0xB0, 72, 64}, {0xB0, 73, 64}, {0xB0, 74, 64},
                                         {0xB0, 75, 64}, {0xB0, 76, 64}, {0xB0, 77, 64}, {0xB0, 78, 64}, {0xB0, 79, 64},
                                         {0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 2}};
  ASSERT_EQ(perChannel.size(), 23u);
  Records expected = {Tmp(0)};
  // The blocks follow one another by channel, not by controller. Index 9 differs in one value:
  // xgDrums turns its bank select 0 into 127.
  for (int n = 0; n < 16; ++n)
    for (const Entry& e : perChannel)
      expected.push_back(Ch(0, e.kind | n, e.e1, (n == 9 && e.kind == 0xB0 && e.e1 == 0) ? 127 : e.e2));
  // Skips the tempo record, which already stands at the head because insertions go behind it.
  expected.insert(expected.end(), in.begin() + 1, in.end());
  EXPECT_EQ(WithoutTimes(out.records), WithoutTimes(expected));
}

}  // namespace
