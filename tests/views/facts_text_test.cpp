// The song facts as text: the sections of `info` and the song window's side panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/facts.h"
#include "song/song_build.h"
#include "support/records.h"
#include "views/facts_text.h"

namespace {

using bin::Record;

// The deltas 48 + 48 + 288 make 384 ticks: four quarters of 0.4 s, so 1.6 s and one full bar,
// which puts the end at 2:1. The tempo is 60,000,000 / 400,000 = 150 bpm. Channels are written
// from 0 in the records and from 1 in the text, so channel 9 appears as Ch 10.
TEST(FactsTextTest, SectionsOfASmallSong) {
  // Division 96 at 400,000 µs: a quarter lasts 0.4 s.
  const song::Song s = BuildTestSong(96, {
                                             rec::Tmp(0, 400'000),
                                             rec::Ch(0, 0xC0, 48, 0),
                                             rec::Ch(0, 0xB0, 7, 100),
                                             rec::Mark(0),
                                             rec::On(0, 60, 0),
                                             rec::On(0, 36, 9, 110),
                                             rec::Off(48, 36, 9),
                                             rec::Off(48, 60, 0),
                                             rec::Ch(0, 0xE0, 0, 0x40),
                                             rec::Mark(288),
                                         });
  // The start marker is record 3 while the header line says 0, so that line does not come from the
  // marker's place in the list. Ch 10 has no pitch bends and leaves that line out, but a missing
  // program or controller is spelled out.
  const std::string expected =
      "Song\n"
      "  Length:     0:01.600 (384 ticks, ends at 2:1)\n"
      "  Timing:     96 ticks per quarter note, bars of 4 quarters\n"
      "  Loop:       1:1 to 2:1 (1.00 bars, 384 ticks)\n"
      "  Loop start: 0:00.000 (1:1:00, tick 0)\n"
      "  Loop end:   0:01.600 (2:1:00, tick 384)\n"
      "  Intro:      0:00.000\n"
      "  Loop pass:  0:01.600\n"
      "  Header:     loop flag 1, loop start record 0\n"
      "  Tempo:      1 tempo record, 150.000 bpm\n"
      "  Notes:      2\n"
      "  Polyphony:  2 notes at 0:00.000 (1:1:00, tick 0)\n"
      "  Records:    10 (7 channel, 1 tempo, 2 loop markers)\n"
      "  By kind:    Note off 2, Note on 2, Controller 1, Program 1, Pitch bend 1, Tempo 1, Loop marker 2\n"
      "\n"
      "Tempo\n"
      "  1:1:00, 0:00.000: 150.000 bpm (400000 us/quarter)\n"
      "\n"
      "Ch 1\n"
      "  Program:     48 String Ensemble 1\n"
      "  Notes:       1, C4 (60) to C4 (60)\n"
      "  Polyphony:   1\n"
      "  Controllers: 7 Volume x1\n"
      "  Pitch bends: 1\n"
      "  Messages:    5\n"
      "\n"
      "Ch 10 (drums)\n"
      "  Program:     none set\n"
      "  Notes:       1, Bass Drum 1 (36) to Bass Drum 1 (36)\n"
      "  Polyphony:   1\n"
      "  Controllers: none\n"
      "  Messages:    2\n";
  // Compares the whole text, so spacing, blank lines and the order of the sections count too.
  EXPECT_EQ(song::FactsToText(song::ComputeFacts(s)), expected);
}

// Checks the two loop lines alone, for songs with no loop, half a loop, and a loop whose later
// passes last longer than the first.
TEST(FactsTextTest, LoopsThatAreNoneOrChangeTempo) {
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::string loop;      // the "Loop" line's value
    std::string loopPass;  // the "Loop pass" line's value, "" when there is none
  };
  // In the last case the first pass plays 96 ticks at 500,000 µs per quarter (0.5 s) and 96 at
  // 1,000,000 (1.0 s), so 1.5 s. The jump back keeps the slower tempo, and each later pass takes
  // 2.0 s. Its 192 ticks are half of a 384-tick bar, ending on beat 3.
  const Case cases[] = {
      {"no marker", {rec::On(0, 60), rec::Off(96, 60)}, "none", ""},
      {"one marker", {rec::Mark(0), rec::On(0, 60), rec::Off(96, 60)}, "none (one loop marker, no loop end)", ""},
      {"a tempo change in the loop carries over",
       {rec::Mark(0), rec::On(0, 60), rec::Tmp(96, 1'000'000), rec::Off(96, 60), rec::Mark(0)},
       "1:1 to 1:3 (0.50 bars, 192 ticks)",
       "0:01.500, later passes 0:02.000 (a tempo change carries over the jump)"},
  };
  for (const Case& c : cases) {
    std::string loop, pass;
    const std::vector<song::FactSection> sections =
        song::FactsSections(song::ComputeFacts(BuildTestSong(96, c.records)));
    // The labels are compared whole, so "Loop start" and "Loop end" are not taken for "Loop". A
    // line that is absent leaves its string empty, which is how the cases without a loop expect no
    // "Loop pass".
    for (const song::FactLine& l : sections[0].lines) {
      if (l.label == "Loop") loop = l.value;
      if (l.label == "Loop pass") pass = l.value;
    }
    EXPECT_EQ(loop, c.loop) << c.what;
    EXPECT_EQ(pass, c.loopPass) << c.what;
  }
}

}  // namespace
