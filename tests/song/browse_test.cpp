// What the song window browses by: the note index (visible notes, hits, the note
// of a record), the event filter and the audible channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sequence/bin_sequence.h"
#include "song/event_filter.h"
#include "song/note_index.h"
#include "song/song_build.h"
#include "support/records.h"

namespace {

using bin::Record;

// Random notes of random lengths, some of them very long, so that short notes
// after a long one are in the candidate run without sounding in the span.
song::Song RandomNotes(unsigned seed, int notes) {
  // The engine's output is fixed by the standard, and plain remainders are taken instead of a
  // library distribution, so one seed gives the same song on every platform.
  std::mt19937 gen(seed);
  const auto rng = [&gen] { return static_cast<std::int64_t>(gen()); };
  struct Pending {
    std::int64_t end;
    int key, channel;
  };
  // Notes already started whose note-off is not written yet.
  std::vector<Pending> pending;
  std::vector<Record> records;
  // Records store the distance to the record before them. `now` is the start of the current note
  // and `last` the tick of the record written last, so `last` has to move with every record pushed
  // or all later ticks shift.
  std::int64_t now = 0, last = 0;
  for (int i = 0; i < notes; ++i) {
    now += rng() % 40;
    const int key = static_cast<int>(rng() % 128), channel = static_cast<int>(rng() % 16);
    // About one note in ten lasts 2000 to 6999 ticks, the others 0 to 59, so notes of no length
    // occur too.
    const std::int64_t length = rng() % 10 == 0 ? 2000 + rng() % 5000 : rng() % 60;
    // Close what ends before this note starts, in time order.
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.end < b.end; });
    // A note ending exactly where the next one starts is closed first. What stays pending ends
    // after `now`, which keeps every later delta from going negative.
    while (!pending.empty() && pending.front().end <= now) {
      records.push_back(rec::Off(static_cast<std::int32_t>(pending.front().end - last), pending.front().key,
                                 pending.front().channel));
      last = pending.front().end;
      pending.erase(pending.begin());
    }
    records.push_back(rec::On(static_cast<std::int32_t>(now - last), key, channel));
    last = now;
    pending.push_back({now + length, key, channel});
  }
  // The notes still sounding are closed in order of their ends, so each has a note-off and the
  // last of these is the last record.
  std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.end < b.end; });
  for (const Pending& p : pending) {
    records.push_back(rec::Off(static_cast<std::int32_t>(p.end - last), p.key, p.channel));
    last = p.end;
  }
  return BuildTestSong(96, records);
}

// Candidates may return too many notes but must not miss one. The test narrows its range with
// Overlaps and compares the result with a scan of all notes; how tight the range is stays
// unchecked.
TEST(NoteIndexTest, CandidatesHoldEveryNoteOfTheSpan) {
  const song::Song s = RandomNotes(7, 3000);
  const song::NoteIndex index(s);
  std::mt19937 gen(11);
  // Signed 64-bit values let the subtraction below reach negative ticks; in unsigned arithmetic it
  // would wrap.
  const auto rng = [&gen] { return static_cast<std::int64_t>(gen()); };
  for (int trial = 0; trial < 300; ++trial) {
    // Spans start between tick -100 and 99 ticks past the end, so some begin before the song and
    // some lie wholly behind it.
    const std::int64_t first = rng() % (s.endTick + 200) - 100;
    const std::int64_t last = first + rng() % 3000;
    // The range is half open: `end` is one past the last candidate.
    const song::NoteRange range = index.Candidates(first, last);
    // Both lists are filled in ascending note index, so comparing them needs no sorting.
    std::vector<std::size_t> found, expected;
    for (std::size_t i = range.begin; i < range.end; ++i)
      if (song::NoteIndex::Overlaps(s.notes[i], first, last)) found.push_back(i);
    for (std::size_t i = 0; i < s.notes.size(); ++i)
      if (song::NoteIndex::Overlaps(s.notes[i], first, last)) expected.push_back(i);
    ASSERT_EQ(found, expected) << "ticks " << first << " to " << last;
  }
  // A span whose end comes before its start, and one wholly past the song's end, both give the
  // default range and not merely one without hits.
  EXPECT_EQ(index.Candidates(10, 5), song::NoteRange{});
  EXPECT_EQ(index.Candidates(s.endTick + 1, s.endTick + 100), song::NoteRange{});
}

TEST(NoteIndexTest, HitsAndTheNoteOfARecord) {
  const song::Song s = BuildTestSong(96, {
                                             rec::On(0, 60, 0),       // 0: note 0, ticks 0-96
                                             rec::On(48, 60, 1),      // 1: note 1 on channel 2, ticks 48-192
                                             rec::Off(48, 60, 0),     // 2
                                             rec::On(0, 64, 0, 90),   // 3: note 2, ticks 96-96 (no length)
                                             rec::Off(0, 64, 0),      // 4
                                             rec::Ch(0, 0xB0, 7, 9),  // 5: no note
                                             rec::Off(96, 60, 1),     // 6
                                         });
  const song::NoteIndex index(s);
  struct Case {
    std::int64_t first, last;
    int key;
    std::uint16_t channels;
    std::int32_t note;
  };
  // Bit 0 of the channel mask stands for channel 0, and -1 means no hit. At tick 60 notes 0 and 1
  // both sound on key 60: the full mask gives note 1, mask 0x0001 leaves note 0. Note 2 has no
  // length, yet a span that contains tick 96 hits it, as 90 to 100 does and 97 to 100 does not.
  const Case cases[] = {
      {10, 10, 60, 0xFFFF, 0},   {60, 60, 60, 0xFFFF, 1},  // the later start is on top
      {60, 60, 60, 0x0001, 0},                             // channel 2 hidden
      {150, 150, 60, 0xFFFF, 1}, {150, 150, 60, 0x0001, -1}, {96, 96, 64, 0xFFFF, 2},    {90, 100, 64, 0xFFFF, 2},
      {97, 100, 64, 0xFFFF, -1}, {10, 10, 61, 0xFFFF, -1},   {300, 400, 60, 0xFFFF, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(index.NoteAt(c.first, c.last, c.key, c.channels), c.note)
        << c.first << "-" << c.last << " key " << c.key << " channels " << c.channels;

  // A note's two ends lead to the same note: records 0 and 2 give note 0, records 1 and 6 note 1,
  // records 3 and 4 note 2.
  const std::int32_t ofRecord[] = {0, 1, 0, 2, 2, -1, 1};
  for (std::int32_t r = 0; r < 7; ++r) EXPECT_EQ(index.NoteOfRecord(r), ofRecord[r]) << "record " << r;
  // Record numbers just outside the seven records, on either side, give -1 like a record without a
  // note.
  EXPECT_EQ(index.NoteOfRecord(-1), -1);
  EXPECT_EQ(index.NoteOfRecord(7), -1);
}

// Every record's note, found without a table: on random songs whose note-offs end
// the oldest of several sounding notes, find none (stray), or never come (notes
// closed at the end), and whose notes last up to thousands of ticks.
TEST(NoteIndexTest, NoteOfRecordIsTheNoteItStartsOrEnds) {
  std::mt19937 gen(5);
  const auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 20; ++round) {
    std::vector<Record> records;
    for (int k = 0; k < 2000; ++k) {
      const std::int32_t delta = pick(3) == 0 ? 0 : (pick(20) == 0 ? 3000 : pick(30));
      // Only eight pairs of key and channel exist, so note-ons soon pile up on the same pair and a
      // note-off has several sounding notes to choose from.
      const int key = 60 + pick(4), channel = pick(2);
      // Half the records are note-ons, about a tenth controllers and the remaining four tenths
      // note-offs in two forms. With more starts than ends, notes tend to be left open at the end.
      if (pick(2) == 0)
        records.push_back(rec::On(delta, key, channel));
      else if (pick(5) == 0)
        records.push_back(rec::Ch(delta, 0xB0 | channel, 7, 100));
      else
        records.push_back(pick(2) == 0 ? rec::Off(delta, key, channel) : rec::OnZero(delta, key, channel));
    }
    const song::Song s = BuildTestSong(96, records);
    // The expected answer is read back from the notes themselves. A record that no note names,
    // such as a controller or a stray note-off, keeps -1.
    std::vector<std::int32_t> expected(s.events.size(), -1);
    for (std::size_t i = 0; i < s.notes.size(); ++i) {
      expected[static_cast<std::size_t>(s.notes[i].onIndex)] = static_cast<std::int32_t>(i);
      // A negative offIndex marks a note that no record ends. Without this test the cast would
      // turn it into a huge index.
      if (s.notes[i].offIndex >= 0)
        expected[static_cast<std::size_t>(s.notes[i].offIndex)] = static_cast<std::int32_t>(i);
    }
    const song::NoteIndex index(s);
    for (std::size_t r = 0; r < expected.size(); ++r)
      ASSERT_EQ(index.NoteOfRecord(static_cast<std::int32_t>(r)), expected[r]) << "round " << round << " record " << r;
  }
}

TEST(EventFilterTest, ChannelsAndKinds) {
  const song::Song s = BuildTestSong(96, {
                                             rec::Tmp(0),               // 0
                                             rec::Ch(0, 0xC1, 5, 0),    // 1: Ch 2 program
                                             rec::Mark(0),              // 2
                                             rec::On(0, 60, 0),         // 3: Ch 1
                                             rec::On(0, 62, 1),         // 4: Ch 2
                                             rec::Ch(10, 0xB0, 7, 90),  // 5: Ch 1 controller
                                             rec::Off(10, 60, 0),       // 6
                                             rec::OnZero(0, 62, 1),     // 7
                                             rec::Ch(0, 0xE1, 0, 64),   // 8: Ch 2 bend
                                             rec::Mark(10),             // 9
                                         });
  using song::EventKind;
  using song::KindBit;
  struct Case {
    const char* what;
    song::EventFilter filter;
    std::vector<std::int32_t> shown;
  };
  // A filter is a channel mask and a kind mask. A record needs its kind bit and, if it has a
  // channel, its channel bit as well. Tempo and marker records pass every channel mask, so 0x0000
  // still shows records 2 and 9, while a kind mask of 0 shows nothing.
  const Case cases[] = {
      {"everything", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"Ch 1: its messages, and the records of no channel", {0x0001, song::kEveryKind}, {0, 2, 3, 5, 6, 9}},
      {"notes of Ch 2", {0x0002, song::kEventKindGroups[1].kinds}, {4, 7}},
      {"loop markers of no channel at all", {0x0000, KindBit(EventKind::LoopMarker)}, {2, 9}},
      {"controllers and bends",
       {song::kEveryChannel, KindBit(EventKind::Controller) | KindBit(EventKind::PitchBend)},
       {5, 8}},
      {"nothing", {song::kEveryChannel, 0}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(song::FilterEvents(s, c.filter), c.shown) << c.what;
  // Bits 0 and 1: the tempo and marker records add no channel.
  EXPECT_EQ(song::ChannelsUsed(s), 0x0003);

  // The groups the list offers cover every kind once, after "All events".
  std::uint32_t covered = 0;
  // Group 0 is left out because it holds every kind and would overlap all the others.
  for (std::size_t g = 1; g < song::kEventKindGroups.size(); ++g) {
    // This has to come before the group is added to `covered`, or each group would collide with
    // itself.
    EXPECT_EQ(covered & song::kEventKindGroups[g].kinds, 0u) << song::kEventKindGroups[g].name;
    covered |= song::kEventKindGroups[g].kinds;
  }
  EXPECT_EQ(covered, song::kEveryKind);
  EXPECT_EQ(song::kEventKindGroups[0].kinds, song::kEveryKind);
}

TEST(EventFilterTest, AudibleChannelsFromMuteAndSolo) {
  struct Case {
    std::uint16_t muted, soloed, heard;
  };
  // Solo picks the channels first, then mute takes its own away: 0x0006 without 0x0002 leaves
  // 0x0004. Muting 0x0201 silences bits 0 and 9, so 0xFFFF becomes 0xFDFE.
  const Case cases[] = {
      {0x0000, 0x0000, 0xFFFF},  // neither: all
      {0x0201, 0x0000, 0xFDFE},  // muted channels go
      {0x0000, 0x0006, 0x0006},  // soloed ones alone
      {0x0002, 0x0006, 0x0004},  // muted and soloed: still silent
      {0xFFFF, 0x0000, 0x0000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(song::AudibleChannels(c.muted, c.soloed), c.heard) << std::hex << c.muted << " " << c.soloed;
}

}  // namespace
