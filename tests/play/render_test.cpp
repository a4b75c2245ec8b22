/*
 * Tests the rendering of songs to audio from three sides: what is reported about presets the
 * SoundFont lacks, whether a render depends on how its SoundFont was loaded, and how loudness is
 * measured and turned into a gain. The tests of the note's text and of the gain formula work on
 * plain values and need no SoundFont. The others build demo songs, render or measure them with one
 * loop and at most a second of fade, and skip when the SoundFont they need is absent.
 */
#include "play/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "play/soundfont.h"
#include "play_fixture.h"

namespace {

using namespace playtest;

TEST(RenderTest, TheNoteSaysOnceWhatTheSoundFontLacked) {
  struct Case {
    // Each entry holds the bank and program asked for, then the bank and program used; -1, -1
    // means nothing was played.
    std::vector<PresetSubstitution> substitutions;
    const char* text;
  };
  // When only the bank changed, the text names the bank alone, so 8:0 to 0:0 and 8:33 to 0:33
  // share one phrase. When the program changed too, as from 3:90 to 0:0, both are named. Bank 128
  // is worded as drum kits.
  const Case cases[] = {
      {{{8, 0, 0, 0}, {8, 33, 0, 33}, {128, 16, 128, 0}},
       "The SoundFont fm.sf2 has no bank 8 (bank 0 was played instead) and no drum kit 16 (drum kit 0 was "
       "played instead)."},
      {{{3, 90, 0, 0}}, "The SoundFont fm.sf2 has no bank 3 program 90 (bank 0 program 0 was played instead)."},
      {{{2, 5, -1, -1}, {128, 40, 128, 0}, {128, 41, 128, 0}, {1, 5, 0, 5}},
       "The SoundFont fm.sf2 has no bank 2 program 5 (nothing was played), no drum kit 40 (drum kit 0 was played "
       "instead), no drum kit 41 (drum kit 0 was played instead) and no bank 1 (bank 0 was played instead)."},
  };
  for (const Case& c : cases) {
    const Message note = SubstitutionNote("fm.sf2", c.substitutions);
    EXPECT_EQ(note.text, c.text);
    EXPECT_EQ(note.icon, Icon::Information);
  }
  std::vector<PresetSubstitution> merged = {{8, 0, 0, 0}};
  // The entry already in the list is not added twice, and the new one goes to the end.
  MergeSubstitutions(merged, {{8, 0, 0, 0}, {128, 16, 128, 0}});
  EXPECT_EQ(merged, (std::vector<PresetSubstitution>{{8, 0, 0, 0}, {128, 16, 128, 0}}));
}

// The FM songs ask for bank 8 and drum kit 16, which the OPL-3 SoundFont lacks.
TEST(RenderTest, ARenderKnowsWhatWasSubstituted) {
  const SoundFontFound fm = FindSoundFont(SongKind::FM, "", DefaultSoundFontFolders());
  if (!fm.ok()) GTEST_SKIP() << "no FM SoundFont (opl3-soundfont)";
  RenderSettings settings;
  settings.loops = 1;
  settings.fadeSeconds = 0;
  settings.sampleRate = 8000;
  const RenderedAudio audio = RenderSongAudio(DemoSongModel(0), fm.path, settings, AudioFormat::Wav);
  ASSERT_TRUE(audio.ok);
  std::set<std::pair<int, int>> banks;
  // Dropping the programs folds every substitution in a bank into one pair. A replaced drum kit
  // stays in the drum bank, so its pair holds the same bank twice.
  for (const PresetSubstitution& s : audio.substitutions) banks.insert({s.bank, s.usedBank});
  EXPECT_EQ(banks, (std::set<std::pair<int, int>>{{8, 0}, {kDrumBank, kDrumBank}}));
  EXPECT_NE(SubstitutionNote(fm.path, audio.substitutions)
                .text.find("no bank 8 (bank 0 was played instead) and no "
                           "drum kit 16 (drum kit 0 was played instead)"),
            std::string::npos);
  // A SoundFont that has everything the song asks for: nothing to say.
  TARROW_NEED_SOUNDFONT();
  EXPECT_TRUE(RenderSongAudio(DemoSongModel(60), TestSoundFont(), settings, AudioFormat::Wav).substitutions.empty());
}

// A synth that shares a loader's SoundFont sounds as one that loads the file,
// song after song: nothing of one render is left in the SoundFont for the next.
TEST(RenderTest, SharingALoadedSoundFontGivesTheSameBytes) {
  TARROW_NEED_SOUNDFONT();
  RenderSettings settings;
  settings.loops = 1;
  settings.fadeSeconds = 1;
  settings.sampleRate = 22050;
  Messages messages;
  // The loader must outlive the loop, since each shared render borrows it through a plain pointer.
  std::unique_ptr<Synth> loader = Synth::Create(TestSoundFont(), SynthSettings{settings.sampleRate}, messages);
  ASSERT_TRUE(loader);
  // Song 60 comes again after song 3, so anything an earlier render left behind would show as a
  // difference from the fresh render.
  for (int id : {60, 3, 60, 100}) {
    SCOPED_TRACE("song " + std::to_string(id));
    const RenderedAudio fresh = RenderSongAudio(DemoSongModel(id), TestSoundFont(), settings, AudioFormat::Flac);
    const RenderedAudio shared =
        RenderSongAudio(DemoSongModel(id), TestSoundFont(), settings, AudioFormat::Flac, {}, loader.get());
    ASSERT_TRUE(fresh.ok && shared.ok);
    EXPECT_EQ(shared.file, fresh.file);
    EXPECT_EQ(shared.substitutions, fresh.substitutions);
  }
}

TEST(RenderTest, NormalizingStopsAtTheTruePeakCeiling) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double lufs, peak, target, gain;
  };
  // The gain is the smallest of target minus loudness, -1 minus peak, and 60. In the second row
  // the target asks for 14 dB, but a peak of -10 allows only 9; in the fifth, 104 and 89 are both
  // cut to 60.
  const Case cases[] = {
      {-30, -20, -16, 14},   // to the target
      {-30, -10, -16, 9},    // held at -1 dBTP
      {-10, -0.5, -16, -6},  // loud songs come down
      {-inf, -inf, -16, 0},  // silence stays silence
      {-120, -90, -16, 60},  // at most 60 dB
      {-30, -inf, -23, 7},   // no peak to mind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lufs) + " LUFS, " + std::to_string(c.peak) + " dBTP");
    EXPECT_DOUBLE_EQ(NormalizingGainDb(c.lufs, c.peak, c.target), c.gain);
  }
}

// What a render is measured at is what it encodes: the gain moves both alike.
TEST(RenderTest, MeasuredLoudnessFollowsTheGain) {
  TARROW_NEED_SOUNDFONT();
  RenderSettings settings;
  settings.loops = 1;
  settings.fadeSeconds = 1;
  const song::Song s = DemoSongModel(60);
  MeasuredSong plain = MeasureSongLoudness(s, TestSoundFont(), settings);
  ASSERT_TRUE(plain.ok) << (plain.messages.empty() ? "" : plain.messages[0].text);
  settings.gainDb = 6;
  MeasuredSong louder = MeasureSongLoudness(s, TestSoundFont(), settings);
  ASSERT_TRUE(louder.ok);
  // Rules out a silent render, whose loudness would make the differences below meaningless.
  EXPECT_GT(plain.meter->Integrated(), -60);
  EXPECT_NEAR(louder.meter->Integrated() - plain.meter->Integrated(), 6, 0.01);
  EXPECT_NEAR(louder.meter->TruePeakDb() - plain.meter->TruePeakDb(), 6, 0.01);
  const LoudnessMeter* both[] = {plain.meter.get(), louder.meter.get()};
  // Measured together, the two renders must land strictly between their own loudnesses, so neither
  // one may be ignored.
  const double together = LoudnessMeter::Integrated(both);
  EXPECT_GT(together, plain.meter->Integrated());
  EXPECT_LT(together, louder.meter->Integrated());
}

}  // namespace
