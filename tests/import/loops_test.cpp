// Loop markers, the tick reordering on the loop ticks, the held-note pass and the
// loop settle on finished lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "import/loops.h"
#include "sequence/bin_sequence.h"
#include "support/records.h"
#include "support/reference_loops.h"

namespace {

using enum bin::RecordType;

using namespace rec;

const Record kMsb = Ch(0, 0xB0, 0, 1);
const Record kLsb = Ch(0, 0xB0, 32, 2);
const Record kProgram = Ch(0, 0xC0, 5, 0);
const Record kVolume = Ch(0, 0xB0, 7, 100);

// ---------------------------------------------------------------- keywords

struct KeywordCase {
  std::string text;
  MarkerKeyword expected;
};

class ClassifyMarkerTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(ClassifyMarkerTest, Classifies) {
  EXPECT_EQ(ClassifyMarker(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, ClassifyMarkerTest,
    ::testing::Values(
        KeywordCase{"LOOPSTART", MarkerKeyword::LoopBegin}, KeywordCase{"loopStart", MarkerKeyword::LoopBegin},
        KeywordCase{"Loop Start", MarkerKeyword::LoopBegin},
        KeywordCase{"  l o o p s t a r t  ", MarkerKeyword::LoopBegin}, KeywordCase{"loopEnd", MarkerKeyword::LoopEnd},
        KeywordCase{"LOOP END here", MarkerKeyword::LoopEnd}, KeywordCase{"Start of song", MarkerKeyword::LoopBegin},
        KeywordCase{"start", MarkerKeyword::LoopBegin}, KeywordCase{"Ending", MarkerKeyword::LoopEnd},
        KeywordCase{"end", MarkerKeyword::LoopEnd}, KeywordCase{"LoopFrom 3", MarkerKeyword::LoopBegin},
        KeywordCase{"loop to", MarkerKeyword::LoopEnd},
        // LOOPTO is a prefix of this one, nothing earlier in the table is.
        KeywordCase{"LoopTop", MarkerKeyword::LoopEnd},
        // the first keyword the text begins with decides
        KeywordCase{"STARTEND", MarkerKeyword::LoopBegin}, KeywordCase{"ENDSTART", MarkerKeyword::LoopEnd},
        KeywordCase{"loop_start", MarkerKeyword::None}, KeywordCase{"LOOPSTAR", MarkerKeyword::None},
        KeywordCase{"LOOP", MarkerKeyword::None}, KeywordCase{"EN", MarkerKeyword::None},
        KeywordCase{"Verse 1", MarkerKeyword::None}, KeywordCase{"the end", MarkerKeyword::None},
        KeywordCase{"", MarkerKeyword::None}, KeywordCase{"     ", MarkerKeyword::None},
        KeywordCase{"\tSTART", MarkerKeyword::None},
        KeywordCase{std::string("\xC9"
                                "END"),
                    MarkerKeyword::None},
        KeywordCase{std::string("END\0x", 5), MarkerKeyword::LoopEnd}));

// ------------------------------------------------------------ tick reorder

struct ReorderCase {
  std::string name;
  int whichMarker;
  Records group;
  Records expected;
};

class ReorderLoopTickTest : public ::testing::TestWithParam<ReorderCase> {};

TEST_P(ReorderLoopTickTest, PutsClassesInOrderAndKeepsDeltaPlaces) {
  const ReorderCase& c = GetParam();
  // One record before and after the group shows that nothing outside it moves.
  Records all{On(0, 1, 15)};
  all.insert(all.end(), c.group.begin(), c.group.end());
  all.push_back(Off(7, 1, 15));
  ByteBuffer seq = bin::MakeSequence(96, all, 1, 0);
  ReorderLoopTick(seq, 1, static_cast<std::int32_t>(c.group.size()), c.whichMarker);

  Records expected{On(0, 1, 15)};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  expected.push_back(Off(7, 1, 15));
  EXPECT_EQ(bin::ReadRecords(seq), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ReorderLoopTickTest,
    ::testing::Values(
        ReorderCase{"StartTickExample",
                    0,
                    {At(kMsb, 12), kLsb, kProgram, On(0, 60), Mark(0), Off(0, 60)},
                    {Off(12, 60), Mark(0), kMsb, kLsb, kProgram, On(0, 60)}},
        ReorderCase{"EndTickExample",
                    1,
                    {On(12, 60), kVolume, Mark(0), Off(0, 62)},
                    {At(kVolume, 12), Off(0, 62), Mark(0), On(0, 60)}},
        // Loop start: every class, a velocity-0 note-on counting as a note-off, a
        // tempo before the marker moving behind it, a second marker in class 5.
        ReorderCase{"StartTickAllClasses",
                    0,
                    {Off(5, 40), Tmp(0), On(0, 41), OnZero(0, 42), Mark(0), kVolume, Off(0, 43), Mark(0), OnZero(0, 44),
                     On(0, 45)},
                    {At(Off(0, 40), 5), OnZero(0, 42), Off(0, 43), OnZero(0, 44), Mark(0), Tmp(0), On(0, 41), kVolume,
                     Mark(0), On(0, 45)}},
        // Loop end: before the marker only note-ons move behind it.
        ReorderCase{"EndTickAllClasses",
                    1,
                    {On(5, 40), Tmp(0), Off(0, 41), kProgram, On(0, 42), Mark(0), On(0, 43), OnZero(0, 44), kVolume,
                     Off(0, 45)},
                    {At(Tmp(0), 5), Off(0, 41), kProgram, OnZero(0, 44), Off(0, 45), Mark(0), On(0, 40), On(0, 42),
                     On(0, 43), kVolume}},
        // A note-on of another channel kind (0xA0 aftertouch) is no note.
        ReorderCase{"StartTickAftertouchIsOther", 0, {Ch(3, 0xA0, 60, 0), Mark(0)}, {Mark(3), Ch(0, 0xA0, 60, 0)}},
        ReorderCase{"MarkerAloneStays", 0, {Mark(9)}, {Mark(9)}},
        ReorderCase{"NoMarkerLeftAlone", 0, {On(4, 60), Off(0, 61)}, {On(4, 60), Off(0, 61)}}),
    [](const ::testing::TestParamInfo<ReorderCase>& p) { return p.param.name; });

TEST(ReorderLoopTick, GroupOutsideTheBufferIsLeftAlone) {
  ByteBuffer seq = bin::MakeSequence(96, {On(0, 60), Mark(0)}, 1, 0);
  const ByteBuffer before = seq;
  ReorderLoopTick(seq, 0, 3, 0);
  ReorderLoopTick(seq, -1, 2, 0);
  ReorderLoopTick(seq, 2, 1, 0);
  EXPECT_EQ(seq, before);
}

// ------------------------------------------------------------- held notes

TEST(HeldNoteList, FullListDropsItsOldest192) {
  HeldNoteList list;
  for (std::uint32_t k = 0; k < 256; ++k) AddHeldNote(list, k);
  ASSERT_EQ(list.count, 256);
  AddHeldNote(list, 1000);
  ASSERT_EQ(list.count, 65);
  const std::vector<std::uint32_t> keys = HeldKeys(list);
  ASSERT_EQ(keys.size(), 65u);
  for (std::int32_t k = 0; k < 64; ++k)
    EXPECT_EQ(keys[static_cast<std::size_t>(k)], 192u + static_cast<std::uint32_t>(k));
  EXPECT_EQ(keys[64], 1000u);
}

TEST(HeldNoteList, ReleaseRemovesOnlyTheOldestEqualEntry) {
  HeldNoteList list;
  for (std::uint32_t key : {5u, 7u, 5u, 9u}) AddHeldNote(list, key);
  ReleaseHeldNote(list, 5);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(HeldKeys(list), (std::vector<std::uint32_t>{7, 5, 9}));
  ReleaseHeldNote(list, 42);  // not held: nothing happens
  EXPECT_EQ(list.count, 3);
}

TEST(HeldNoteList, RemoveNotesHeldAtStartRemovesEveryCopy) {
  HeldNoteList snapshot;
  AddHeldNote(snapshot, 5);
  HeldNoteList held;
  for (std::uint32_t key : {5u, 7u, 5u, 9u, 5u}) AddHeldNote(held, key);
  RemoveNotesHeldAtStart(snapshot, held);
  ASSERT_EQ(held.count, 2);
  EXPECT_EQ(HeldKeys(held), (std::vector<std::uint32_t>{7, 9}));
}

// The list against a plain model of its rules, over a long run of adds and
// releases that fills it again and again; keys that are not note keys too.
TEST(HeldNoteList, AgreesWithAPlainModel) {
  HeldNoteList list;
  std::vector<std::uint32_t> model;
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int step = 0; step < 200000; ++step) {
    const std::uint32_t r = next();
    const std::uint32_t key = (r & 7) == 7 ? (r >> 3) % 70000 : 0x90u + ((r >> 3) & 1) + 256u * ((r >> 4) % 40);
    const bool add = ((step / 5000) % 2 == 0) ? (r >> 12) % 4 != 0 : (r >> 12) % 4 == 0;
    if (add) {
      if (model.size() == 256) model.erase(model.begin(), model.begin() + 192);
      model.push_back(key);
      AddHeldNote(list, key);
    } else {
      auto found = std::find(model.begin(), model.end(), key);
      if (found != model.end()) model.erase(found);
      ReleaseHeldNote(list, key);
    }
    ASSERT_EQ(list.count, static_cast<std::int32_t>(model.size())) << step;
    ASSERT_EQ(HeldKeys(list), model) << step;
  }
  HeldNoteList snapshot;
  const std::vector<std::uint32_t> held = HeldKeys(list);
  for (std::size_t k = 0; k < held.size(); k += 3) AddHeldNote(snapshot, held[k]);
  const std::vector<std::uint32_t> snapshotKeys = HeldKeys(snapshot);
  RemoveNotesHeldAtStart(snapshot, list);
  std::erase_if(model, [&](std::uint32_t key) {
    return std::find(snapshotKeys.begin(), snapshotKeys.end(), key) != snapshotKeys.end();
  });
  ASSERT_EQ(list.count, static_cast<std::int32_t>(model.size()));
  EXPECT_EQ(HeldKeys(list), model);
  // The list still works after the removal: releasing what is left empties it.
  for (std::uint32_t key : model) ReleaseHeldNote(list, key);
  EXPECT_EQ(list.count, 0);
}

// ------------------------------------------------------------ loop settle

struct SettleCase {
  std::string name;
  bool fixLoopPoints;
  std::int32_t loopFlag;
  Records input;
  Records expected;
  std::int32_t expectedLoopStart;
};

class SettleLoopTest : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleLoopTest, GivesTheFinishedList) {
  const SettleCase& c = GetParam();
  ByteBuffer seq = bin::MakeSequence(96, c.input, c.loopFlag, c.loopFlag != 0 ? 99 : 0);
  auto length = static_cast<std::int32_t>(seq.size());
  SettleLoop(seq, length, c.fixLoopPoints);
  EXPECT_EQ(bin::ReadRecords(seq), c.expected);
  EXPECT_EQ(bin::RecordCount(seq), static_cast<std::int32_t>(c.expected.size()));
  EXPECT_EQ(length, bin::SequenceLength(static_cast<std::int64_t>(c.expected.size())));
  EXPECT_EQ(seq.size(), static_cast<std::size_t>(length));
  EXPECT_EQ(bin::LoopStart(seq), c.expectedLoopStart);
  EXPECT_EQ(bin::LoopFlag(seq), c.loopFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SettleLoopTest,
    ::testing::Values(
        // Both marker ticks reordered, the note-on of the end tick cut off with the rest.
        SettleCase{"BothTicksFixedAndCut",
                   true,
                   1,
                   {Tmp(0), On(0, 50), At(kMsb, 48), kLsb, kProgram, On(0, 60), Mark(0), Off(0, 50), Off(96, 60),
                    On(96, 61), kVolume, Mark(0), Off(0, 61), On(0, 62), On(96, 63), Mark(0)},
                   {Tmp(0), On(0, 50), Off(48, 50), Mark(0), kMsb, kLsb, kProgram, On(0, 60), Off(96, 60),
                    At(kVolume, 96), Off(0, 61), Mark(0)},
                   3},
        SettleCase{"FixOffKeepsFileOrderAndCuts",
                   false,
                   1,
                   {Tmp(0), On(0, 50), At(kMsb, 48), kLsb, kProgram, On(0, 60), Mark(0), Off(0, 50), Off(96, 60),
                    On(96, 61), kVolume, Mark(0), Off(0, 61), On(0, 62), On(96, 63), Mark(0)},
                   {Tmp(0), On(0, 50), At(kMsb, 48), kLsb, kProgram, On(0, 60), Mark(0), Off(0, 50), Off(96, 60),
                    On(96, 61), kVolume, Mark(0)},
                   6},
        // Note 70 starts inside the loop and is still held at its end: a
        // velocity-0 note-on before the marker, taking the marker's time step.
        // Note 60, held since before the loop start, gets none.
        SettleCase{"NoteHeldInsideLoopIsEnded",
                   true,
                   1,
                   {On(0, 60), Mark(10), On(10, 70), On(0, 71, 3), Off(5, 71, 3), Mark(20)},
                   {On(0, 60), Mark(10), On(10, 70), On(0, 71, 3), Off(5, 71, 3), OnZero(20, 70), Mark(0)},
                   1},
        // Several hanging notes: oldest first, the first takes the time step,
        // a velocity-0 note-on releases like a note-off, channels kept apart.
        SettleCase{"SeveralHangingNotesInListOrder",
                   true,
                   1,
                   {Mark(0), On(4, 72, 2), On(0, 70), On(0, 70, 1), On(0, 71), OnZero(3, 71), Mark(30)},
                   {Mark(0), On(4, 72, 2), On(0, 70), On(0, 70, 1), On(0, 71), OnZero(3, 71), OnZero(30, 72, 2),
                    OnZero(0, 70), OnZero(0, 70, 1), Mark(0)},
                   0},
        // The same key struck again inside the loop while held from before the
        // start: every entry of that key is left alone.
        SettleCase{"KeyHeldAtStartIsNeverEnded",
                   true,
                   1,
                   {On(0, 60), Mark(10), On(10, 60), Mark(20)},
                   {On(0, 60), Mark(10), On(10, 60), Mark(20)},
                   1},
        // Loop at tick 0: the start group runs from record 0 to the last record
        // on tick 0.
        SettleCase{"LoopAtTickZero",
                   true,
                   1,
                   {kProgram, On(0, 60), Mark(0), kVolume, Off(0, 59), Off(10, 60), Mark(10)},
                   {Off(0, 59), Mark(0), kProgram, On(0, 60), kVolume, Off(10, 60), Mark(10)},
                   1},
        // Start and end on one tick: the first half reorders that tick only as a
        // loop start; the held-note pass ends note 41, struck between the two
        // markers, before the second one.
        SettleCase{"StartAndEndOnOneTick",
                   true,
                   1,
                   {On(0, 40), On(0, 42), On(8, 41), Mark(0), Off(0, 40), Mark(0), On(0, 43), Off(5, 42), Mark(5)},
                   {On(0, 40), On(0, 42), Off(8, 40), Mark(0), On(0, 41), OnZero(0, 41), Mark(0)},
                   3},
        // Markers after the second one are cut off with everything else.
        SettleCase{"SurplusMarkersCut",
                   false,
                   1,
                   {Mark(0), On(5, 60), Mark(5), Mark(5), On(5, 61)},
                   {Mark(0), On(5, 60), Mark(5)},
                   0},
        // Without a loop flag nothing changes, markers or not.
        SettleCase{"NoLoopFlagNothingChanges",
                   true,
                   0,
                   {On(0, 60), Mark(10), On(10, 61), Mark(0), On(0, 62)},
                   {On(0, 60), Mark(10), On(10, 61), Mark(0), On(0, 62)},
                   0},
        // A single marker: the walk reaches the end and nothing is cut.
        SettleCase{"SingleMarkerNothingCut",
                   true,
                   1,
                   {On(0, 60), Mark(10), On(10, 61)},
                   {On(0, 60), Mark(10), On(10, 61)},
                   1}),
    [](const ::testing::TestParamInfo<SettleCase>& p) { return p.param.name; });

// Start and end on one tick share one tick group, so the cut after the end is
// counted where the held-note pass makes it: every record that goes, once.
TEST(FixLoopPoints, StartAndEndOnOneTickCountsItsCut) {
  ByteBuffer seq = bin::MakeSequence(
      96, {On(0, 40), On(0, 42), On(8, 41), Mark(0), Off(0, 40), Mark(0), On(0, 43), Off(5, 42), Mark(5)}, 1, 0);
  auto length = static_cast<std::int32_t>(seq.size());
  ImportReport report;
  FixLoopPoints(seq, length, &report);
  EXPECT_EQ(bin::ReadRecords(seq).size(), 7u);
  EXPECT_EQ(report.cut.records, 3);  // note 43 on, note 42 off, the third marker
  EXPECT_EQ(report.cut.notes, 1);
  EXPECT_EQ(report.cut.ticks, 10);
}

TEST(FixLoopPoints, HeldNoteOverflowForgetsThe192Oldest) {
  // 300 different notes start inside the loop and none ends: after the 257th the
  // list keeps only the 64 newest, so 64 + 44 = 108 note-offs come at the end,
  // for the notes 192 to 299.
  Records input{Mark(0)};
  for (int k = 0; k < 300; ++k)
    input.push_back(On(1, static_cast<std::uint8_t>(k % 128), static_cast<std::uint8_t>(k / 128)));
  input.push_back(Mark(50));
  ByteBuffer seq = bin::MakeSequence(96, input, 1, 0);
  auto length = static_cast<std::int32_t>(seq.size());
  FixLoopPoints(seq, length);

  const Records out = bin::ReadRecords(seq);
  ASSERT_EQ(out.size(), 1u + 300u + 108u + 1u);
  for (int k = 0; k < 108; ++k) {
    const int note = 192 + k;
    EXPECT_EQ(out[static_cast<std::size_t>(301 + k)],
              OnZero(k == 0 ? 50 : 0, static_cast<std::uint8_t>(note % 128), static_cast<std::uint8_t>(note / 128)))
        << k;
  }
  EXPECT_EQ(out.back(), Mark(0));
  EXPECT_EQ(length, bin::SequenceLength(static_cast<std::int64_t>(out.size())));
}

TEST(FixLoopPoints, LargeTickGroupInsideLoop) {
  // One tick of 10^5 records around the loop start: 50,000 note-ons before the
  // marker, 50,000 note-offs after it. The note-offs end up ahead of the marker,
  // the note-ons behind it, each in file order.
  constexpr int kHalf = 50000;
  Records input;
  input.reserve(2 * kHalf + 3);
  for (int k = 0; k < kHalf; ++k)
    input.push_back(On(k == 0 ? 7 : 0, static_cast<std::uint8_t>(k % 128), static_cast<std::uint8_t>(k % 16)));
  input.push_back(Mark(0));
  for (int k = 0; k < kHalf; ++k)
    input.push_back(Off(0, static_cast<std::uint8_t>(k % 128), static_cast<std::uint8_t>(k % 16)));
  input.push_back(Off(10, 1));
  input.push_back(Mark(10));
  ByteBuffer seq = bin::MakeSequence(96, input, 1, 0);
  auto length = static_cast<std::int32_t>(seq.size());
  SettleLoop(seq, length, true);

  const Records out = bin::ReadRecords(seq);
  ASSERT_GE(out.size(), static_cast<std::size_t>(2 * kHalf + 3));
  for (int k = 0; k < kHalf; ++k) {
    const auto note = static_cast<std::uint8_t>(k % 128);
    const auto channel = static_cast<std::uint8_t>(k % 16);
    ASSERT_EQ(out[static_cast<std::size_t>(k)], Off(k == 0 ? 7 : 0, note, channel)) << k;
    ASSERT_EQ(out[static_cast<std::size_t>(kHalf + 1 + k)], On(0, note, channel)) << k;
  }
  EXPECT_EQ(out[kHalf], Mark(0));
  EXPECT_EQ(bin::LoopStart(seq), kHalf);
  EXPECT_EQ(out.back(), Mark(0));
  EXPECT_EQ(length, bin::SequenceLength(static_cast<std::int64_t>(out.size())));
}

// ------------------------------------------------- against the plain fixing

// The shape of a random list: how often a record shares the tick before it, how
// many keys and channels its notes use, how often a note starts rather than ends
// (above one half, notes pile up until the held list fills and drops its oldest),
// how many loop markers it holds, and how many records at most.
struct ListShape {
  std::string name;
  int sameTick;  // percent
  int keys;
  int channels;
  int noteOns;  // percent of the notes
  int markers;
  int records = 4000;
};

const ListShape kShapes[] = {
    {"SongLike", 40, 24, 4, 50, 2},
    {"FewKeysStruckAgain", 30, 3, 1, 60, 2},
    {"LargeTicks", 90, 40, 16, 50, 2},
    {"TicksOfThousands", 100, 40, 16, 50, 2, 8000},  // only the markers may step the time
    {"NotesPileUp", 20, 128, 16, 80, 2},
    {"PileUpFromTheStart", 50, 200, 16, 97, 3},
    {"OneMarker", 40, 12, 2, 55, 1},
    {"SurplusMarkers", 60, 12, 2, 55, 5},
};

rec::Records RandomList(std::mt19937& rng, const ListShape& shape) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int count = pick(0, shape.records);
  Records list;
  for (int k = 0; k < count; ++k) {
    const std::int32_t delta = pick(1, 100) <= shape.sameTick ? 0 : pick(1, 30);
    const int channel = pick(0, shape.channels - 1);
    const int key = 40 + pick(0, shape.keys - 1);  // past 127 now and then: a data byte with its top bit set
    const int kind = pick(0, 99);
    if (kind < 80) {
      if (pick(1, 100) <= shape.noteOns)
        list.push_back(On(delta, key, channel, pick(1, 127)));
      else
        list.push_back(pick(0, 1) == 0 ? Off(delta, key, channel) : OnZero(delta, key, channel));
    } else if (kind < 92) {
      list.push_back(Ch(delta, 0xB0 | channel, pick(0, 127), pick(0, 127)));
    } else if (kind < 96) {
      list.push_back(Ch(delta, 0xA0 | channel, key, pick(0, 127)));
    } else if (kind < 99) {
      list.push_back(Tmp(delta, static_cast<std::uint32_t>(pick(200000, 900000))));
    } else {
      Record other = Ch(delta, 0x90 | channel, key, 0);
      other.type = static_cast<bin::RecordType>(7);  // a type with no MIDI form
      list.push_back(other);
    }
  }
  // Markers anywhere, the first record, one tick with two, the last.
  for (int m = 0; m < shape.markers; ++m) {
    const int at = pick(0, 9) == 0 ? 0 : pick(0, static_cast<int>(list.size()));
    list.insert(list.begin() + at, Mark(pick(0, 2) == 0 ? 0 : pick(1, 30)));
  }
  return list;
}

// The report fields the loop step fills.
void ExpectSameLoopReport(const ImportReport& got, const ImportReport& want, const std::string& where) {
  EXPECT_EQ(got.loopFix.applied, want.loopFix.applied) << where;
  EXPECT_EQ(got.loopFix.startNoteOffsMovedAhead, want.loopFix.startNoteOffsMovedAhead) << where;
  EXPECT_EQ(got.loopFix.startEventsMovedAfter, want.loopFix.startEventsMovedAfter) << where;
  EXPECT_EQ(got.loopFix.endNoteOffsMovedAhead, want.loopFix.endNoteOffsMovedAhead) << where;
  EXPECT_EQ(got.loopFix.endNoteOnsDropped, want.loopFix.endNoteOnsDropped) << where;
  EXPECT_EQ(got.loopFix.closedNotes, want.loopFix.closedNotes) << where;
  EXPECT_EQ(got.cut.records, want.cut.records) << where;
  EXPECT_EQ(got.cut.notes, want.cut.notes) << where;
  EXPECT_EQ(got.cut.ticks, want.cut.ticks) << where;
  EXPECT_EQ(got.cut.seconds, want.cut.seconds) << where;
}

// The fixing tick by tick, with its counts per note, gives what the plain fixing
// of tests/support gives: the same bytes and the same report, on lists of every
// shape, with the loop step and alone, with fixing on and off.
TEST(FixLoopPoints, AgreesWithThePlainFixingOnRandomLists) {
  std::mt19937 rng(250101);
  for (const ListShape& shape : kShapes) {
    for (int round = 0; round < 60; ++round) {
      const Records list = RandomList(rng, shape);
      const std::string where = shape.name + " round " + std::to_string(round);
      for (const int step : {0, 1, 2}) {  // FixLoopPoints alone; SettleLoop fixing; SettleLoop not fixing
        ByteBuffer got = bin::MakeSequence(96, list, 1, 0);
        ByteBuffer want = got;
        auto gotLength = static_cast<std::int32_t>(got.size());
        auto wantLength = gotLength;
        ImportReport gotReport;
        gotReport.loop.end.microsPerQuarter = 600000;
        ImportReport wantReport = gotReport;
        if (step == 0) {
          FixLoopPoints(got, gotLength, &gotReport);
          ReferenceFixLoopPoints(want, wantLength, &wantReport);
        } else {
          SettleLoop(got, gotLength, step == 1, &gotReport);
          ReferenceSettleLoop(want, wantLength, step == 1, &wantReport);
        }
        ASSERT_EQ(gotLength, wantLength) << where << " step " << step;
        ASSERT_EQ(got, want) << where << " step " << step;
        ExpectSameLoopReport(gotReport, wantReport, where + " step " + std::to_string(step));
      }
    }
  }
}

}  // namespace
