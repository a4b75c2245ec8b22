/*
 * Checks the names and figures shown for a song: General MIDI names, bar and beat positions, time
 * texts, and the facts gathered in one pass over a built song. The name and text tests call plain
 * functions with tables of inputs, mostly at the edges of their ranges. The facts tests build
 * small songs from records whose deltas add up to known ticks, then compare the totals, loop,
 * tempo and channel figures with values worked out by hand.
 */
#include "song/facts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sequence/bin_sequence.h"
#include "song/gm_names.h"
#include "song/song_build.h"
#include "support/records.h"

namespace {

using bin::Record;

TEST(GmNamesTest, TablesCoverTheirRangesAndNothingElse) {
  EXPECT_EQ(song::GmProgramName(0), "Acoustic Grand Piano");
  EXPECT_EQ(song::GmProgramName(40), "Violin");
  EXPECT_EQ(song::GmProgramName(127), "Gunshot");
  EXPECT_EQ(song::GmProgramName(-1), "");
  EXPECT_EQ(song::GmProgramName(128), "");
  // Guards against a gap inside the table, which the spot checks above would not notice.
  for (int p = 0; p < 128; ++p) EXPECT_FALSE(song::GmProgramName(p).empty()) << p;

  EXPECT_EQ(song::GmDrumName(35), "Acoustic Bass Drum");
  EXPECT_EQ(song::GmDrumName(38), "Acoustic Snare");
  EXPECT_EQ(song::GmDrumName(42), "Closed Hi-Hat");
  EXPECT_EQ(song::GmDrumName(81), "Open Triangle");
  // Keys 34 and 82 lie one step outside the named percussion range on either side.
  EXPECT_EQ(song::GmDrumName(34), "");
  EXPECT_EQ(song::GmDrumName(82), "");

  // The channel comes first and decides the table: channel 9 names drum kits, other channels
  // instruments. A kit without a name of its own is numbered from 1, so program 1 reads "Kit 2".
  EXPECT_EQ(song::ProgramName(0, 24), "Acoustic Guitar (nylon)");
  EXPECT_EQ(song::ProgramName(9, 0), "Standard Kit");
  EXPECT_EQ(song::ProgramName(9, 25), "Analog Kit");
  EXPECT_EQ(song::ProgramName(9, 1), "Kit 2");
  EXPECT_EQ(song::ProgramName(3, 200), "");

  EXPECT_EQ(song::ControllerName(7), "Volume");
  EXPECT_EQ(song::ControllerName(64), "Sustain Pedal");
  EXPECT_EQ(song::ControllerName(3), "");
  EXPECT_EQ(song::ControllerName(-5), "");
}

TEST(GmNamesTest, NoteNamesPutMiddleCInOctaveFour) {
  // The octave is the key divided by 12, less 1: 60 / 12 - 1 is 4, and 127 gives octave 9 with
  // remainder 7, a G. In "B-1" the minus belongs to the octave. Keys outside 0 to 127 give an
  // empty text.
  const std::pair<int, const char*> cases[] = {{60, "C4"},  {61, "C#4"}, {69, "A4"}, {0, "C-1"},
                                               {11, "B-1"}, {127, "G9"}, {-1, ""},   {128, ""}};
  for (const auto& [key, name] : cases) EXPECT_EQ(song::NoteName(key), name) << key;
  EXPECT_EQ(song::KeyName(9, 36), "Bass Drum 1");
  EXPECT_EQ(song::KeyName(9, 20), "G#0");  // no percussion name: the note name
  EXPECT_EQ(song::KeyName(0, 36), "C2");
}

TEST(FactsTest, PositionsInBarsAndBeats) {
  struct Case {
    std::int64_t tick;
    std::int32_t division, beatsPerBar;
    song::BarBeat expected;
    const char* text;
    const char* fullText;
  };
  // Bars and beats count from 1, ticks within the beat from 0. At division 480, tick 1008 is two
  // beats of 480 and 48 over, so 1:3:48. The short text drops a tick of 0; the full one keeps it
  // and pads it by the division, to two digits for 96 and three for 480. A tick before the start
  // counts as tick 0.
  const Case cases[] = {
      {0, 96, 4, {1, 1, 0}, "1:1", "1:1:00"},   {96, 96, 4, {1, 2, 0}, "1:2", "1:2:00"},
      {384, 96, 4, {2, 1, 0}, "2:1", "2:1:00"}, {400, 96, 4, {2, 1, 16}, "2:1:16", "2:1:16"},
      {288, 96, 3, {2, 1, 0}, "2:1", "2:1:00"}, {1008, 480, 4, {1, 3, 48}, "1:3:48", "1:3:048"},
      {5, 1, 0, {6, 1, 0}, "6:1", "6:1:0"},  // beatsPerBar 0 counts as 1
      {-10, 96, 4, {1, 1, 0}, "1:1", "1:1:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    const song::BarBeat p = song::ToBarBeat(c.tick, c.division, c.beatsPerBar);
    EXPECT_EQ(p, c.expected);
    EXPECT_EQ(song::FormatBarBeat(p), c.text);
    EXPECT_EQ(song::FormatBarBeatTick(p, c.division), c.fullText);
  }
}

TEST(FactsTest, SecondsReadAsMinutesSecondsAndMilliseconds) {
  // Rounding to milliseconds has to happen before the split into minutes: 59.9996 becomes 60.000
  // and carries over to 1:00.000, where splitting first would show 0:60.000. The sign stands once,
  // in front of the minutes.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0:00.000"}, {1.5, "0:01.500"}, {59.9996, "1:00.000"}, {723.25, "12:03.250"}, {-0.5, "-0:00.500"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(song::FormatSeconds(seconds), text) << seconds;
}

TEST(FactsTest, ClockShowsMinutesSecondsAndTenths) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Tenths are cut, not rounded, unlike the milliseconds above: 59.99 stays at 00:59.9. Minutes
  // are padded to two digits but may grow past them, as 6000 seconds show. Negative and NaN inputs
  // read as zero.
  const Case cases[] = {
      {0, "00:00.0"},     {12.3, "00:12.3"}, {0.2999, "00:00.2"},
      {59.99, "00:59.9"}, {60, "01:00.0"},   {605.25, "10:05.2"},
      {6000, "100:00.0"}, {-1, "00:00.0"},   {std::numeric_limits<double>::quiet_NaN(), "00:00.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(song::ClockText(c.seconds), c.text) << c.seconds;
}

TEST(FactsTest, ChannelsTempoPolyphonyAndCounts) {
  // Division 96, 4/4: a bar is 384 ticks. 500,000 µs until tick 384, then 400,000.
  const song::Song s = BuildTestSong(96, {
                                             rec::Ch(0, 0xC0, 48, 0),    // 0: strings
                                             rec::Ch(0, 0xB0, 7, 100),   // 1
                                             rec::Ch(0, 0xB0, 10, 64),   // 2
                                             rec::Ch(0, 0xB0, 7, 90),    // 3
                                             rec::Ch(0, 0xC9, 0, 0),     // 4: drum kit
                                             rec::Ch(0, 0x90, 60, 100),  // 5: C4
                                             rec::Ch(0, 0x90, 64, 100),  // 6: E4
                                             rec::Ch(0, 0x99, 36, 110),  // 7: bass drum
                                             rec::Ch(48, 0x99, 36, 0),   // 8
                                             rec::Ch(0, 0x90, 67, 100),  // 9: G4: three notes on channel 0
                                             rec::Tmp(336, 400'000),     // 10: tick 384
                                             rec::Mark(0),               // 11: loop start at 2:1
                                             rec::Ch(0, 0x80, 60, 0),    // 12
                                             rec::Ch(0, 0x80, 64, 0),    // 13
                                             rec::Ch(0, 0x90, 55, 80),   // 14: G3
                                             rec::Ch(0, 0xC0, 49, 0),    // 15
                                             rec::Ch(0, 0xC0, 48, 0),    // 16: strings again, listed once
                                             rec::Ch(0, 0xE0, 0, 0x40),  // 17
                                             rec::Ch(0, 0xD0, 30, 0),    // 18
                                             rec::Ch(0, 0xA0, 55, 20),   // 19
                                             rec::Ch(0, 0x80, 70, 0),    // 20: stray
                                             rec::Ch(0, 0x10, 0, 0),     // 21: no MIDI form
                                             Record{0, 0, 0, 0, static_cast<bin::RecordType>(7)},  // 22: unknown type
                                             rec::Ch(192, 0x80, 55, 0),                            // 23: tick 576
                                             rec::Mark(576),  // 24: loop end at 4:1, G4 still sounds
                                         });
  const song::SongFacts f = song::ComputeFacts(s);
  EXPECT_EQ(f.division, 96);
  // The deltas 48, 336, 192 and 576 add up to 1152.
  EXPECT_EQ(f.durationTicks, 1152);
  // The first 384 ticks are 4 quarters of 0.5 s, which is 2.0 s. The other 768 are 8 quarters of
  // 0.4 s, which is 3.2 s. The tolerance allows for rounding in the sum.
  EXPECT_NEAR(f.durationSeconds, 2.0 + 768 * 0.4 / 96, 1e-12);
  // 1152 ticks are three full bars of 384, so the end is the first beat of bar 4.
  EXPECT_EQ(f.end, (song::BarBeat{4, 1, 0}));

  ASSERT_TRUE(f.loop.has_value());
  EXPECT_EQ(f.loop->startTick, 384);
  EXPECT_EQ(f.loop->endTick, 1152);
  EXPECT_EQ(f.loop->lengthTicks, 768);
  EXPECT_EQ(f.loop->start, (song::BarBeat{2, 1, 0}));
  EXPECT_EQ(f.loop->end, (song::BarBeat{4, 1, 0}));
  EXPECT_DOUBLE_EQ(f.loop->lengthBars, 2.0);
  EXPECT_NEAR(f.loop->introSeconds, 2.0, 1e-12);
  // The tempo record precedes the loop start on the same tick, so the whole pass runs at the new
  // tempo.
  EXPECT_NEAR(f.loop->passSeconds, 3.2, 1e-12);

  // The tempo in force before the first tempo record is not listed as a change.
  ASSERT_EQ(f.tempoChanges.size(), 1u);
  EXPECT_EQ(f.tempoChanges[0].tick, 384);
  EXPECT_EQ(f.tempoChanges[0].microsPerQuarter, 400'000u);
  EXPECT_DOUBLE_EQ(f.tempoChanges[0].bpm, 150.0);
  EXPECT_EQ(f.tempoChanges[0].recordIndex, 10);

  // Only channels with messages are listed, in ascending order, so the drums come second although
  // their number is 9.
  ASSERT_EQ(f.channels.size(), 2u);
  const song::ChannelFacts& melody = f.channels[0];
  EXPECT_EQ(melody.channel, 0);
  // Record 21 has a status below 0x80 and belongs to no channel's messages, though it counts among
  // the channel records below.
  EXPECT_EQ(melody.messages, 17);
  EXPECT_EQ(melody.notes, 4);
  EXPECT_EQ(melody.lowestKey, 55);
  EXPECT_EQ(melody.highestKey, 67);
  // C4, E4 and G4 overlap from tick 48 on. At tick 384 two of them end before G3 starts, so the
  // count falls and does not reach 4.
  EXPECT_EQ(melody.maxPolyphony, 3);
  EXPECT_EQ(melody.programs, (std::vector<std::uint8_t>{48, 49}));
  ASSERT_EQ(melody.controllers.size(), 2u);
  EXPECT_EQ(melody.controllers[0].controller, 7);
  EXPECT_EQ(melody.controllers[0].count, 2);
  EXPECT_EQ(melody.controllers[1].controller, 10);
  EXPECT_EQ(melody.controllers[1].count, 1);
  EXPECT_EQ(melody.pitchBends, 1);
  EXPECT_EQ(melody.channelPressures, 1);
  EXPECT_EQ(melody.keyPressures, 1);

  const song::ChannelFacts& drums = f.channels[1];
  EXPECT_EQ(drums.channel, 9);
  EXPECT_EQ(drums.messages, 3);
  // Record 8 is a note-on with velocity 0: it ends the drum note and starts none.
  EXPECT_EQ(drums.notes, 1);
  EXPECT_EQ(drums.lowestKey, 36);
  EXPECT_EQ(drums.highestKey, 36);
  EXPECT_EQ(drums.programs, (std::vector<std::uint8_t>{0}));
  EXPECT_TRUE(drums.controllers.empty());

  // C4, E4 and the bass drum sound at once at tick 0; the stray note-off ends none.
  EXPECT_EQ(f.maxPolyphony, 3);
  // Three notes sound again at tick 48, where the drum ends just before G4 starts. A tie keeps the
  // earliest tick.
  EXPECT_EQ(f.maxPolyphonyTick, 0);
  EXPECT_EQ(f.notes, 5);
  // G4 has no note-off, so the end of the song closes it.
  EXPECT_EQ(f.notesClosedAtEnd, 1);
  EXPECT_EQ(f.strayNoteOffs, 1);

  EXPECT_EQ(f.records.total, 25);
  // 17 melody messages, 3 drum messages and record 21. With one tempo record, two markers and one
  // of unknown type this makes 25.
  EXPECT_EQ(f.records.channel, 21);
  EXPECT_EQ(f.records.tempo, 1);
  EXPECT_EQ(f.records.loopMarker, 2);
  EXPECT_EQ(f.records.otherType, 1);
  const auto count = [&](song::EventKind k) { return f.records.byKind[static_cast<std::size_t>(k)]; };
  EXPECT_EQ(count(song::EventKind::NoteOn), 5);
  // Records 8, 12, 13, 20 and 23: the note-on with velocity 0 and the stray note-off both count
  // here.
  EXPECT_EQ(count(song::EventKind::NoteOff), 5);
  EXPECT_EQ(count(song::EventKind::Controller), 3);
  EXPECT_EQ(count(song::EventKind::Program), 4);
  // Records 21 and 22: a channel record without a MIDI form and a record of unknown type share
  // this kind.
  EXPECT_EQ(count(song::EventKind::Other), 2);
  EXPECT_EQ(count(song::EventKind::LoopMarker), 2);
}

TEST(FactsTest, PolyphonyFollowsRecordOrderOnOneTick) {
  // Legato: the next note-on written before the previous note-off of the same tick
  // overlaps it; written after it, it does not.
  const song::Song overlapping = BuildTestSong(
      96, {rec::Ch(0, 0x90, 60, 100), rec::Ch(96, 0x90, 62, 100), rec::Ch(0, 0x80, 60, 0), rec::Ch(96, 0x80, 62, 0)});
  const song::Song apart = BuildTestSong(
      96, {rec::Ch(0, 0x90, 60, 100), rec::Ch(96, 0x80, 60, 0), rec::Ch(0, 0x90, 62, 100), rec::Ch(96, 0x80, 62, 0)});
  // At tick 96 the count goes from 1 to 2 and back to 1. In the other song it goes from 1 to 0 and
  // back, so it never passes 1.
  EXPECT_EQ(song::ComputeFacts(overlapping).maxPolyphony, 2);
  EXPECT_EQ(song::ComputeFacts(overlapping).maxPolyphonyTick, 96);
  EXPECT_EQ(song::ComputeFacts(apart).maxPolyphony, 1);
}

TEST(FactsTest, AnEmptySongHasNoChannelsAndNoLoop) {
  // The second argument sets the beats per bar. Without records the end is still the first
  // position, 1:1, since bars and beats start at 1.
  const song::SongFacts f = song::ComputeFacts(BuildTestSong(96, {}), 3);
  EXPECT_EQ(f.beatsPerBar, 3);
  EXPECT_EQ(f.durationTicks, 0);
  EXPECT_EQ(f.end, (song::BarBeat{1, 1, 0}));
  EXPECT_FALSE(f.loop.has_value());
  EXPECT_TRUE(f.channels.empty());
  EXPECT_EQ(f.records.total, 0);
  EXPECT_EQ(f.maxPolyphony, 0);
}

}  // namespace
