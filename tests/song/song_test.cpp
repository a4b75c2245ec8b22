#include "song/song.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "demo/demo_songs.h"
#include "sequence/bin_sequence.h"
#include "support/records.h"

namespace {

using bin::Record;

song::Song Build(std::int32_t division, const std::vector<Record>& records) {
  song::SongResult r = song::BuildSong(bin::MakeSequence(division, records));
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}

TEST(SongTest, EmptySequenceIsASongOfNoLength) {
  const song::Song s = Build(96, {});
  EXPECT_TRUE(s.events.empty());
  EXPECT_TRUE(s.notes.empty());
  EXPECT_FALSE(s.loop.has_value());
  EXPECT_EQ(s.endTick, 0);
  EXPECT_EQ(s.endSeconds, 0.0);
  ASSERT_EQ(s.tempo.changes.size(), 1u);
  EXPECT_EQ(s.tempo.changes[0], (song::TempoChange{0, 0.0, 500'000, -1}));
}

TEST(SongTest, RefusedSequencesGiveAReasonAndNoSong) {
  ByteBuffer good = bin::MakeSequence(96, {rec::On(0, 60, 0), rec::Off(96, 60, 0)});
  ByteBuffer truncated = good;
  truncated.pop_back();
  ByteBuffer noDivision = good;
  bin::SetDivision(noDivision, 0x00010000);  // low 16 bits 0
  ByteBuffer negativeDivision = good;
  bin::SetDivision(negativeDivision, 0x8000);
  ByteBuffer negativeCount = good;
  bin::SetRecordCount(negativeCount, -1);
  ByteBuffer hugeCount = good;
  bin::SetRecordCount(hugeCount, std::numeric_limits<std::int32_t>::max());
  ByteBuffer negativeDelta = good;
  bin::SetDeltaTime(negativeDelta, 1, -1);
  struct Case {
    const char* name;
    ByteBuffer bytes;
    const char* says;  // a piece of the reason
  };
  const Case cases[] = {
      {"empty buffer", {}, "0 bytes, shorter than its header"},
      {"part of a header", ByteBuffer(15, 0), "15 bytes, shorter than its header"},
      {"last record cut short", truncated, "31 bytes, the header gives 2 records"},
      {"division 0 in its low 16 bits", noDivision, "division 0"},
      {"negative 16-bit division", negativeDivision, "division -32768"},
      {"negative record count", negativeCount, "-1 records"},
      {"record count beyond the buffer", hugeCount, "2147483647 records"},
      {"negative delta time", negativeDelta, "record 1 has a negative delta time (-1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const song::SongResult r = song::BuildSong(c.bytes);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_TRUE(r.song.events.empty());
    EXPECT_TRUE(r.song.notes.empty());
  }
}

TEST(SongTest, DivisionIsTheLow16BitsAndTrailingBytesAreIgnored) {
  ByteBuffer seq = bin::MakeSequence(96, {rec::On(0, 60, 0), rec::Off(96, 60, 0)});
  bin::SetDivision(seq, static_cast<std::int32_t>(0xFFFF0060u));
  seq.insert(seq.end(), {1, 2, 3, 4, 5});
  const song::SongResult r = song::BuildSong(seq);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.song.division, 96);
  EXPECT_EQ(r.song.events.size(), 2u);
  EXPECT_DOUBLE_EQ(r.song.endSeconds, 0.5);
}

TEST(SongTest, EventsCarryTheirRecordTickSecondsAndKind) {
  // division 100, 1,000,000 µs per quarter from tick 100: a tick is 5 ms, then 10 ms.
  const song::Song s = Build(100, {
                                      rec::Ch(0, 0xB0 | 3, 7, 90),     // 0
                                      rec::On(50, 36, 9, 120),         // 1: tick 50
                                      rec::Tmp(50, 1'000'000),         // 2: tick 100
                                      rec::Ch(0, 0xC3, 19, 0),         // 3: program
                                      rec::Ch(100, 0xE3, 0x00, 0x40),  // 4: tick 200, bend centre
                                      rec::Ch(0, 0x99, 36, 0),         // 5: velocity 0 ends the note
                                      rec::Ch(0, 0xA1, 60, 5),         // 6
                                      rec::Ch(0, 0xD2, 44, 0),         // 7
                                      rec::Mark(10),                   // 8: tick 210
                                  });
  ASSERT_EQ(s.events.size(), 9u);
  struct Expected {
    std::int64_t tick;
    double seconds;
    song::EventKind kind;
    std::uint8_t channel;
  };
  const Expected expected[] = {
      {0, 0.0, song::EventKind::Controller, 3},    {50, 0.25, song::EventKind::NoteOn, 9},
      {100, 0.5, song::EventKind::Tempo, 0},       {100, 0.5, song::EventKind::Program, 3},
      {200, 1.5, song::EventKind::PitchBend, 3},   {200, 1.5, song::EventKind::NoteOff, 9},
      {200, 1.5, song::EventKind::KeyPressure, 1}, {200, 1.5, song::EventKind::ChannelPressure, 2},
      {210, 1.6, song::EventKind::LoopMarker, 0},
  };
  for (std::size_t k = 0; k < s.events.size(); ++k) {
    SCOPED_TRACE(k);
    const song::Event& e = s.events[k];
    EXPECT_EQ(song::IndexOf(s, e), static_cast<std::int32_t>(k));
    EXPECT_EQ(e.tick, expected[k].tick);
    EXPECT_NEAR(song::SecondsOf(s, e), expected[k].seconds, 1e-12);
    EXPECT_EQ(e.kind, expected[k].kind);
    EXPECT_EQ(e.channel, expected[k].channel);
    // The tempo map gives the very same time, so a player that converts ticks meets the events exactly.
    EXPECT_EQ(song::SecondsOf(s, e), song::TicksToSeconds(s.tempo, e.tick));
  }
  EXPECT_EQ(s.events[3].data1, 19);
  EXPECT_EQ(song::TempoOf(s.events[2]), 1'000'000u);
  EXPECT_EQ(song::TempoOf(s.events[3]), 0u);
  EXPECT_EQ(song::PitchBendOf(s.events[4]), 8192);
  EXPECT_EQ(s.endTick, 210);
  EXPECT_NEAR(s.endSeconds, 1.6, 1e-12);
  EXPECT_EQ(s.loopMarkers, 1);
  EXPECT_FALSE(s.loop.has_value());  // one marker is no loop
}

TEST(SongTest, RecordsWithNoMidiFormOnlyCarryTime) {
  const Record cases[] = {
      {10, 0x3C, 60, 100, bin::RecordType::Channel},  // a data byte where the status belongs
      {10, 0xF0, 1, 2, bin::RecordType::Channel},     // a system status
      {10, 0xFF, 0, 0, bin::RecordType::Channel},
      {10, 0x90, 0x80, 100, bin::RecordType::Channel},  // key with bit 7 set
      {10, 0x90, 60, 0x80, bin::RecordType::Channel},   // velocity with bit 7 set
      {10, 0xB0, 7, 0xFF, bin::RecordType::Channel},
      {10, 0x00, 0, 0, bin::RecordType::Channel},            // a placeholder
      {10, 0x90, 60, 100, static_cast<bin::RecordType>(3)},  // an unknown record type
      {10, 0x90, 60, 100, static_cast<bin::RecordType>(0xFF)},
  };
  for (const Record& r : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{r.e0} << " " << int{r.e1} << " " << int{r.e2} << " "
                                    << static_cast<int>(r.type));
    const song::Song s = Build(96, {r, rec::On(10, 61, 0)});
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[0].kind, song::EventKind::Other);
    EXPECT_EQ(s.events[0].channel, 0);
    EXPECT_EQ(s.events[1].tick, 20);
    ASSERT_EQ(s.notes.size(), 1u);  // only the real note-on
    EXPECT_EQ(s.notes[0].key, 61);
    // Room for exactly the song's notes, counted as the model counts them.
    const song::SongResult built = song::BuildSong(bin::MakeSequence(96, {r, rec::On(10, 61, 0)}));
    EXPECT_EQ(built.song.notes.capacity(), 1u);
  }
  // A program change's unused e2 may hold anything.
  const song::Song s = Build(96, {rec::Ch(0, 0xC0, 5, 0xFF), rec::Ch(0, 0xD0, 5, 0x80)});
  EXPECT_EQ(s.events[0].kind, song::EventKind::Program);
  EXPECT_EQ(s.events[1].kind, song::EventKind::ChannelPressure);
}

TEST(SongTest, NotesPairOldestFirstPerChannelAndKey) {
  const song::Song s = Build(96, {
                                     rec::On(0, 60, 0, 100),        // 0: note A
                                     rec::On(10, 60, 0, 90),        // 1: note B, same key
                                     rec::Ch(10, 0x90, 60, 0),      // 2: ends A (oldest)
                                     rec::On(0, 60, 1, 80),         // 3: note C, other channel
                                     rec::Off(10, 60, 0),           // 4: ends B
                                     rec::Off(10, 61, 0),           // 5: stray
                                     rec::Off(0, 60, 2),            // 6: stray (nothing on channel 2)
                                     rec::Ch(20, 0xB0 | 0, 64, 0),  // 7: tick 60, C still sounds
                                 });
  struct Expected {
    std::int64_t start, end;
    std::int32_t onIndex, offIndex;
    std::uint8_t channel, key, velocity;
    bool closedAtEnd;
  };
  const Expected expected[] = {
      {0, 20, 0, 2, 0, 60, 100, false},
      {10, 30, 1, 4, 0, 60, 90, false},
      {20, 60, 3, -1, 1, 60, 80, true},
  };
  ASSERT_EQ(s.notes.size(), std::size(expected));
  for (std::size_t k = 0; k < s.notes.size(); ++k) {
    SCOPED_TRACE(k);
    const song::Note& n = s.notes[k];
    const Expected& x = expected[k];
    EXPECT_EQ(n.startTick, x.start);
    EXPECT_EQ(n.endTick, x.end);
    EXPECT_NEAR(song::SecondsOf(s, n.startTick), static_cast<double>(x.start) / 192.0, 1e-12);
    EXPECT_NEAR(song::SecondsOf(s, n.endTick), static_cast<double>(x.end) / 192.0, 1e-12);
    EXPECT_EQ(n.onIndex, x.onIndex);
    EXPECT_EQ(n.offIndex, x.offIndex);
    EXPECT_EQ(n.channel, x.channel);
    EXPECT_EQ(n.key, x.key);
    EXPECT_EQ(n.velocity, x.velocity);
    EXPECT_EQ(n.closedAtEnd, x.closedAtEnd);
  }
  EXPECT_EQ(s.strayNoteOffs, 2);
}

TEST(SongTest, ANoteOfNoLengthIsKept) {
  const song::Song s = Build(96, {rec::On(5, 70, 4), rec::Off(0, 70, 4)});
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(s.notes[0].startTick, 5);
  EXPECT_EQ(s.notes[0].endTick, 5);
  EXPECT_FALSE(s.notes[0].closedAtEnd);
}

// Division 100 throughout: at 1,000,000 µs a tick lasts 10 ms, at 500,000 µs 5 ms.
struct LoopCase {
  const char* name;
  std::vector<Record> records;
  std::int64_t startTick, endTick;
  double intro, firstPass, pass;
};

TEST(SongTest, LoopLengthsFollowTheTempoOfEachPass) {
  const LoopCase cases[] = {
      {"no tempo record",
       {rec::Mark(100), rec::On(0, 60, 0), rec::Off(100, 60, 0), rec::Mark(100)},
       100,
       300,
       0.5,
       1.0,
       1.0},
      {"tempo change before the loop",
       {rec::Tmp(0, 1'000'000), rec::Tmp(50, 250'000), rec::Mark(50), rec::Mark(200)},
       100,
       300,
       0.5 + 0.125,
       0.5,
       0.5},
      // The later passes start at the loop end's 500,000 µs.
      {"tempo change inside the loop carries over the jump",
       {rec::Tmp(0, 1'000'000), rec::Mark(100), rec::Tmp(100, 500'000), rec::Mark(100)},
       100,
       300,
       1.0,
       1.5,
       1.0},
      // A tempo record after the loop-start marker sets the pass's tempo again.
      {"tempo set again at the loop start",
       {rec::Tmp(0, 1'000'000), rec::Mark(100), rec::Tmp(0, 1'000'000), rec::Tmp(100, 500'000), rec::Mark(100)},
       100,
       300,
       1.0,
       1.5,
       1.5},
      // A tempo record on the loop-start tick but before the marker is not replayed.
      {"tempo before the marker on the loop-start tick",
       {rec::Tmp(0, 1'000'000), rec::Tmp(100, 250'000), rec::Mark(0), rec::Tmp(100, 1'000'000), rec::Mark(100)},
       100,
       300,
       1.0,
       0.25 + 1.0,
       2.0},
      // The tempo on the loop-end tick before the marker is the tempo at the jump;
      // the one after the marker is never reached.
      {"tempo on the loop-end tick",
       {rec::Tmp(0, 1'000'000), rec::Mark(100), rec::Tmp(100, 500'000), rec::Tmp(100, 2'000'000), rec::Mark(0),
        rec::Tmp(0, 100'000)},
       100,
       300,
       1.0,
       1.5,
       2.0 + 0.5},
      {"both markers on one tick",
       {rec::On(0, 60, 0), rec::Mark(100), rec::Mark(0), rec::Off(0, 60, 0)},
       100,
       100,
       0.5,
       0.0,
       0.0},
      {"loop from tick 0 to the end",
       {rec::Mark(0), rec::On(0, 60, 0), rec::Off(400, 60, 0), rec::Mark(0)},
       0,
       400,
       0.0,
       2.0,
       2.0},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    const song::Song s = Build(100, c.records);
    ASSERT_TRUE(s.loop.has_value());
    const song::Loop& loop = *s.loop;
    EXPECT_EQ(loop.startTick, c.startTick);
    EXPECT_EQ(loop.endTick, c.endTick);
    EXPECT_NEAR(loop.introSeconds, c.intro, 1e-12);
    EXPECT_NEAR(loop.startSeconds, c.intro, 1e-12);
    EXPECT_NEAR(loop.firstPassSeconds, c.firstPass, 1e-12);
    EXPECT_NEAR(loop.endSeconds, c.intro + c.firstPass, 1e-12);
    EXPECT_NEAR(loop.passSeconds, c.pass, 1e-12);
    EXPECT_EQ(s.events[static_cast<std::size_t>(loop.startIndex)].kind, song::EventKind::LoopMarker);
    EXPECT_EQ(s.events[static_cast<std::size_t>(loop.endIndex)].kind, song::EventKind::LoopMarker);
    EXPECT_LT(loop.startIndex, loop.endIndex);
  }
}

TEST(SongTest, ALaterPassTimesItsEventsFromTheLoopStart) {
  // The loop runs at 10 ms a tick in the first pass; a later pass starts at 5 ms
  // until the tempo record at tick 200 sets 10 ms again, then 5 ms from tick 300.
  const song::Song s = Build(100, {
                                      rec::Tmp(0, 1'000'000),   // 0
                                      rec::Mark(100),           // 1: loop start, tick 100
                                      rec::On(50, 60, 0),       // 2: tick 150
                                      rec::Tmp(50, 1'000'000),  // 3: tick 200
                                      rec::Tmp(100, 500'000),   // 4: tick 300
                                      rec::Off(50, 60, 0),      // 5: tick 350
                                      rec::Mark(50),            // 6: loop end, tick 400
                                  });
  ASSERT_TRUE(s.loop.has_value());
  const song::TempoMap& pass = s.loop->passTempo;
  EXPECT_NEAR(song::TicksToSeconds(pass, 100), 0.0, 1e-12);
  EXPECT_NEAR(song::TicksToSeconds(pass, 150), 0.25, 1e-12);
  EXPECT_NEAR(song::TicksToSeconds(pass, 200), 0.5, 1e-12);
  EXPECT_NEAR(song::TicksToSeconds(pass, 350), 0.5 + 1.0 + 0.25, 1e-12);
  EXPECT_NEAR(s.loop->passSeconds, 0.5 + 1.0 + 0.5, 1e-12);
  EXPECT_NEAR(s.loop->firstPassSeconds, 2.0 + 0.5, 1e-12);
  // On the timeline the same events are at their first-pass times.
  EXPECT_NEAR(song::SecondsOf(s, s.events[2]), 1.5, 1e-12);
  EXPECT_NEAR(song::SecondsOf(s, s.events[5]), 3.0 + 0.25, 1e-12);
  ASSERT_EQ(pass.changes.size(), 3u);
  EXPECT_EQ(pass.changes[1].recordIndex, 3);
  EXPECT_EQ(pass.changes[2].recordIndex, 4);
}

TEST(SongTest, TheFirstTwoMarkersMakeTheLoopWhateverTheHeaderSays) {
  ByteBuffer seq = bin::MakeSequence(96, {rec::Mark(10), rec::Mark(20), rec::Mark(30), rec::On(0, 60, 0)}, 0, 2);
  const song::SongResult r = song::BuildSong(seq);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.song.loop.has_value());
  EXPECT_EQ(r.song.loop->startIndex, 0);
  EXPECT_EQ(r.song.loop->endIndex, 1);
  EXPECT_EQ(r.song.loopMarkers, 3);
  EXPECT_EQ(r.song.loopFlag, 0);
  EXPECT_EQ(r.song.loopStart, 2);
  // The records after the loop end stay on the timeline.
  EXPECT_EQ(r.song.endTick, 60);
  ASSERT_EQ(r.song.notes.size(), 1u);
  EXPECT_TRUE(r.song.notes[0].closedAtEnd);
}

TEST(SongTest, TicksAndSecondsConvertBothWays) {
  // 96 ticks a quarter: 500,000 µs, then 250,000 µs from tick 192, a stopped
  // clock from tick 288 to 384, then 1,000,000 µs.
  const song::Song s = Build(
      96, {rec::On(0, 60, 0), rec::Tmp(192, 250'000), rec::Tmp(96, 0), rec::Tmp(96, 1'000'000), rec::Off(96, 60, 0)});
  const song::TempoMap& map = s.tempo;
  struct Point {
    std::int64_t tick;
    double seconds;
  };
  const Point points[] = {{0, 0.0}, {96, 0.5}, {192, 1.0}, {240, 1.125}, {288, 1.25}, {480, 2.25}, {576, 3.25}};
  for (const Point& p : points) {
    SCOPED_TRACE(p.tick);
    EXPECT_NEAR(song::TicksToSeconds(map, p.tick), p.seconds, 1e-12);
    EXPECT_NEAR(song::SecondsToTicks(map, p.seconds), static_cast<double>(p.tick), 1e-9);
  }
  // Inside the stopped clock every tick is at 1.25 s; back from seconds, the first one.
  EXPECT_NEAR(song::TicksToSeconds(map, 300), 1.25, 1e-12);
  EXPECT_NEAR(song::TicksToSeconds(map, 384), 1.25, 1e-12);
  // Before the origin the starting tempo runs backwards.
  EXPECT_NEAR(song::TicksToSeconds(map, -96), -0.5, 1e-12);
  EXPECT_NEAR(song::SecondsToTicks(map, -0.5), -96.0, 1e-9);
  EXPECT_EQ(song::TicksToSeconds(song::TempoMap{}, 100), 0.0);
  EXPECT_EQ(song::SecondsToTicks(song::TempoMap{}, 1.0), 0.0);
}

TEST(SongTest, SeveralTempoRecordsOnOneTickTheLastHolds) {
  const song::Song s =
      Build(96, {rec::Tmp(0, 100'000), rec::Tmp(0, 2'000'000), rec::Tmp(0, 1'000'000), rec::On(96, 60, 0)});
  EXPECT_NEAR(s.endSeconds, 1.0, 1e-12);
  EXPECT_NEAR(song::SecondsToTicks(s.tempo, 0.5), 48.0, 1e-9);
}

TEST(SongTest, HugeDeltaTimesDoNotOverflowTheTick) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  const song::Song s = Build(1, {rec::On(big, 60, 0), rec::Off(big, 60, 0), rec::Mark(big), rec::Mark(big)});
  EXPECT_EQ(s.endTick, 4 * static_cast<std::int64_t>(big));
  EXPECT_EQ(s.notes[0].endTick, 2 * static_cast<std::int64_t>(big));
  ASSERT_TRUE(s.loop.has_value());
  EXPECT_NEAR(s.loop->passSeconds, 0.5 * big, 1e-3);
}

}  // namespace

namespace {

// Every song of the demo library, as the import finished it: its loop is where its
// header says, it ends with its loop end, and every note-off ends a note.
TEST(SongTest, DemoSongsReadWithTheirLoops) {
  for (int id = 0; id < kDemoSongs; ++id) {
    SCOPED_TRACE(id);
    const ByteBuffer seq = DemoSong(id);
    const song::SongResult r = song::BuildSong(seq);
    ASSERT_TRUE(r.ok()) << r.error;
    const song::Song& s = r.song;
    EXPECT_EQ(s.events.size(), static_cast<std::size_t>(bin::RecordCount(seq)));
    EXPECT_FALSE(s.notes.empty());
    EXPECT_EQ(s.strayNoteOffs, 0);
    if (bin::LoopFlag(seq) == 1) {
      ASSERT_TRUE(s.loop.has_value());
      EXPECT_EQ(s.loop->startIndex, bin::LoopStart(seq));
      EXPECT_EQ(s.loop->endIndex, bin::RecordCount(seq) - 1);
      EXPECT_GT(s.loop->passSeconds, 0.0);
      EXPECT_EQ(s.endTick, s.loop->endTick);
    }
    for (const song::Note& n : s.notes) EXPECT_LE(n.startTick, n.endTick);
  }
}

}  // namespace
