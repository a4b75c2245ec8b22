#include "play/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "play/render.h"
#include "play/soundfont.h"
#include "play_fixture.h"

namespace {

using namespace playtest;

constexpr int kRate = 22050;

std::unique_ptr<Synth> MakeSynth(int rate = kRate) {
  Messages messages;
  std::unique_ptr<Synth> synth = Synth::Create(TestSoundFont(), SynthSettings{rate}, messages);
  EXPECT_TRUE(synth) << (messages.empty() ? "" : messages[0].text);
  return synth;
}

// A whole play rendered in blocks of `block` frames, as interleaved samples.
std::vector<float> RenderAll(const song::Song& s, RenderLength length, int block = kRenderBlockFrames,
                             std::int64_t frameLimit = -1, std::uint16_t audible = kAllChannels) {
  std::unique_ptr<Synth> synth = MakeSynth();
  if (!synth) return {};
  auto schedule = std::make_shared<const Schedule>(BuildSchedule(s, kRate));
  Renderer renderer(*synth, schedule, length);
  renderer.Start(0);
  std::vector<float> samples;
  std::vector<float> buffer(static_cast<std::size_t>(block) * 2);
  while (!renderer.Finished()) {
    int want = block;
    const auto have = static_cast<std::int64_t>(samples.size() / 2);
    if (frameLimit >= 0) {
      if (have >= frameLimit) break;
      want = static_cast<int>(std::min<std::int64_t>(block, frameLimit - have));
    }
    const int n = renderer.Render(buffer.data(), want, audible);
    samples.insert(samples.end(), buffer.begin(), buffer.begin() + 2 * n);
  }
  return samples;
}

// A short looping song: a held chord in the intro, a little tune in the loop.
song::Song LoopSong() {
  return Build(96, {Program(0, 0, 0), On(0, 48, 0), On(0, 55, 0), Off(96, 48, 0), Off(0, 55, 0), Mark(0), On(0, 60, 0),
                    Off(48, 60, 0), On(0, 64, 0), Off(48, 64, 0), On(0, 67, 0), Off(48, 67, 0), Mark(0)});
}

TEST(RendererTest, LoopedPlayLastsIntroPassesAndFade) {
  TARROW_NEED_SOUNDFONT();
  const song::Song s = LoopSong();
  const Schedule schedule = BuildSchedule(s, kRate);
  ASSERT_TRUE(schedule.loops);
  struct Case {
    int loops;
    double fade;
  };
  for (const Case c : {Case{1, 0.0}, Case{2, 8.0}, Case{3, 0.3}}) {
    SCOPED_TRACE("loops " + std::to_string(c.loops) + " fade " + std::to_string(c.fade));
    const std::vector<float> samples = RenderAll(s, RenderLength{false, c.loops, c.fade});
    const std::int64_t expected = schedule.loopStartFrame + c.loops * schedule.passFrames + FrameAt(c.fade, kRate);
    EXPECT_EQ(static_cast<std::int64_t>(samples.size() / 2), expected);
    EXPECT_GT(Peak(samples), 0.01);
  }
}

TEST(RendererTest, SameSongGivesTheSameSamplesWhateverTheBlockSize) {
  TARROW_NEED_SOUNDFONT();
  const song::Song s = DemoSongModel(60);
  const RenderLength length{false, 1, 0.5};
  const std::vector<float> first = RenderAll(s, length);
  ASSERT_FALSE(first.empty());
  EXPECT_GT(Peak(first), 0.01);
  EXPECT_EQ(RenderAll(s, length), first);
  // The player's device blocks are small and odd: the events still fall on the
  // same frames, so the device hears what the file holds.
  EXPECT_EQ(RenderAll(s, length, 333), first);
}

TEST(RendererTest, FadeIsThePlayGoingOnAtFallingLevel) {
  TARROW_NEED_SOUNDFONT();
  const song::Song s = LoopSong();
  const Schedule schedule = BuildSchedule(s, kRate);
  const double fade = 1.5;  // longer than a pass: the fade runs over the seam into pass 4
  ASSERT_GT(FrameAt(fade, kRate), schedule.passFrames);
  const std::vector<float> faded = RenderAll(s, RenderLength{false, 2, fade});
  const std::int64_t fadeStart = schedule.onceFrames + schedule.passFrames;
  const std::int64_t fadeFrames = FrameAt(fade, kRate);
  ASSERT_EQ(static_cast<std::int64_t>(faded.size() / 2), fadeStart + fadeFrames);
  const std::vector<float> endless = RenderAll(s, RenderLength{true, 1, 0}, 1000, fadeStart + fadeFrames);
  ASSERT_EQ(endless.size(), faded.size());
  for (std::int64_t f = 0; f < fadeStart + fadeFrames; ++f) {
    const float gain =
        f < fadeStart
            ? 1.0f
            : static_cast<float>(static_cast<double>(fadeStart + fadeFrames - f) / static_cast<double>(fadeFrames));
    for (int c = 0; c < 2; ++c) {
      const auto i = static_cast<std::size_t>(2 * f + c);
      ASSERT_EQ(faded[i], endless[i] * gain) << "frame " << f;
    }
  }
  EXPECT_LT(Peak(faded, faded.size() - 200), 0.001);
}

TEST(RendererTest, SongWithoutLoopEndsAfterItsRelease) {
  TARROW_NEED_SOUNDFONT();
  // A note that is never released: the end of the song releases it.
  const song::Song s = Build(96, {Program(0, 0, 19), On(0, 60, 0), On(96, 64, 0), Off(96, 64, 0)});
  const Schedule schedule = BuildSchedule(s, kRate);
  ASSERT_FALSE(schedule.loops);
  const std::vector<float> samples = RenderAll(s, RenderLength{false, 2, 8.0});
  const auto frames = static_cast<std::int64_t>(samples.size() / 2);
  EXPECT_GT(frames, schedule.onceFrames);
  EXPECT_LT(frames, schedule.onceFrames + FrameAt(kMaxTailSeconds, kRate));
  EXPECT_GT(Peak(samples, 0, static_cast<std::size_t>(2 * schedule.onceFrames)), 0.01);
  EXPECT_LT(Peak(samples, samples.size() - 2 * kSynthBlockFrames), 1.0 / 32768);
  // Played "forever", a song without a loop ends just the same.
  EXPECT_EQ(RenderAll(s, RenderLength{true, 1, 0}, 1000), samples);
}

TEST(RendererTest, MutedChannelsGetNoNotes) {
  TARROW_NEED_SOUNDFONT();
  const song::Song s = Build(96, {On(0, 60, 0), On(0, 38, 9), Off(96, 60, 0), Off(0, 38, 9)});
  const RenderLength once{false, 1, 0};
  EXPECT_LT(Peak(RenderAll(s, once, kRenderBlockFrames, -1, 0)), 1e-6);
  const std::vector<float> both = RenderAll(s, once);
  const std::vector<float> drumsOnly = RenderAll(s, once, kRenderBlockFrames, -1, 1u << 9);
  EXPECT_GT(Peak(drumsOnly), 0.01);
  EXPECT_NE(drumsOnly, both);
  // The same as a song that has only the drum notes.
  EXPECT_EQ(drumsOnly, RenderAll(Build(96, {Off(0, 60, 0), On(0, 38, 9), Off(96, 60, 0), Off(0, 38, 9)}), once));
}

TEST(RendererTest, StartingLaterSendsTheSettingsBeforeIt) {
  TARROW_NEED_SOUNDFONT();
  // A program change at the start and a note later. Started at the note, the synth
  // gets the program change first and then the note, exactly as in a song that
  // has both at its start; without the chase it would be another instrument.
  auto play = [](const song::Song& s, std::int64_t from) {
    std::unique_ptr<Synth> synth = MakeSynth();
    Renderer renderer(*synth, std::make_shared<const Schedule>(BuildSchedule(s, kRate)), RenderLength{false, 1, 0});
    renderer.Start(from);
    std::vector<float> samples;
    RenderPlay(renderer, [&](const float* block, int n) {
      samples.insert(samples.end(), block, block + 2 * n);
      return true;
    });
    return samples;
  };
  const song::Song late = Build(96, {Program(0, 0, 73), On(96, 72, 0), Off(96, 72, 0)});
  const std::int64_t noteFrame = BuildSchedule(late, kRate).once[1].frame;
  const std::vector<float> atOnce = play(Build(96, {Program(0, 0, 73), On(0, 72, 0), Off(96, 72, 0)}), 0);
  EXPECT_GT(Peak(atOnce), 0.01);
  EXPECT_EQ(play(late, noteFrame), atOnce);
  EXPECT_NE(play(Build(96, {On(96, 72, 0), Off(96, 72, 0)}), noteFrame), atOnce);
}

TEST(RendererTest, PositionFollowsThePasses) {
  TARROW_NEED_SOUNDFONT();
  const song::Song s = LoopSong();
  std::unique_ptr<Synth> synth = MakeSynth();
  auto schedule = std::make_shared<const Schedule>(BuildSchedule(s, kRate));
  Renderer renderer(*synth, schedule, RenderLength{true, 1, 0});
  renderer.Start(0);
  EXPECT_EQ(renderer.EndFrame(), -1);
  std::vector<float> buffer(2 * 1000);
  std::int64_t rendered = 0;
  while (rendered < schedule->onceFrames + 2 * schedule->passFrames + 10) {
    rendered += renderer.Render(buffer.data(), 1000);
    const PlayPosition p = renderer.Position();
    EXPECT_EQ(p.frame, rendered);
    EXPECT_EQ(p.pass, PositionAt(*schedule, rendered).pass);
    EXPECT_GE(p.seconds, 0.0);
    EXPECT_LE(p.seconds, s.loop->endSeconds);
  }
  EXPECT_EQ(renderer.Position().pass, 4);
  EXPECT_FALSE(renderer.Finished());
}

}  // namespace

namespace {

// Passes 2 and 3 of a looping demo song, rendered with `soundFont` at 44.1 kHz:
// the largest sample difference between them, and the difference's energy below
// the pass's in dB.
struct PassDifference {
  double largest = 0;
  double belowPass = 0;
};

PassDifference PassesTwoAndThree(const song::Song& s, const std::string& soundFont, bool effects) {
  Messages messages;
  std::unique_ptr<Synth> synth = Synth::Create(soundFont, SynthSettings{44100, effects}, messages);
  EXPECT_TRUE(synth);
  if (!synth) return {};
  auto schedule = std::make_shared<const Schedule>(BuildSchedule(s, 44100));
  EXPECT_TRUE(schedule->loops);
  Renderer renderer(*synth, schedule, RenderLength{false, 3, 0});
  renderer.Start(0);
  std::vector<float> samples;
  RenderPlay(renderer, [&](const float* block, int n) {
    samples.insert(samples.end(), block, block + 2 * n);
    return true;
  });
  const auto pass = static_cast<std::size_t>(2 * schedule->passFrames);
  const auto second = static_cast<std::size_t>(2 * schedule->onceFrames);
  EXPECT_EQ(samples.size(), second + 2 * pass);
  if (samples.size() < second + 2 * pass) return {};
  PassDifference d;
  double passEnergy = 0, differenceEnergy = 0;
  for (std::size_t i = 0; i < pass; ++i) {
    const double a = samples[second + i], b = samples[second + pass + i];
    passEnergy += a * a;
    differenceEnergy += (a - b) * (a - b);
    d.largest = std::max(d.largest, std::fabs(a - b));
  }
  d.belowPass = differenceEnergy == 0 ? 1000 : 10 * std::log10(passEnergy / differenceEnergy);
  return d;
}

// The loop's passes repeat to the sample: each lasts a whole number of synth
// blocks, so the synth applies every event of pass 3 where it applied pass 2's.
// Dry, the FM songs' passes are the same 16-bit samples; reverb and chorus run on
// through the passes, and what they add differs a little from pass to pass.
TEST(RendererTest, LoopPassesRepeatToTheSample) {
  const SoundFontFound fm = FindSoundFont(SongKind::FM, "", DefaultSoundFontFolders());
  if (!fm.ok()) GTEST_SKIP() << "no FM SoundFont (opl3-soundfont)";
  for (int id : {0, 10, 20, 30}) {
    SCOPED_TRACE("FM song " + std::to_string(id));
    EXPECT_LT(PassesTwoAndThree(DemoSongModel(id), fm.path, false).largest, 0.5 / 32768);
  }
  EXPECT_GE(PassesTwoAndThree(DemoSongModel(0), fm.path, true).belowPass, 40.0);
}

}  // namespace
