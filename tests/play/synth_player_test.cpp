#include "play/synth_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "play_fixture.h"

namespace {

using namespace playtest;
using namespace std::chrono_literals;

// Waits (at most `limit`) until `done` holds, reading the player as a window's
// timer would.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Small periods at a low rate keep the tests quick.
PlayerSettings NullDevice() { return NullDeviceSettings(22050, 256); }

// Real time through a device that plays into nothing: play, position, switch,
// the loop seam, mute, stop.
TEST(PlayerTest, PlaysInRealTimeAndSwitchesSongs) {
  TARROW_NEED_SOUNDFONT();
  SynthPlayer player(NullDevice());
  EXPECT_FALSE(player.Playing());
  const song::Song first = DemoSongModel(60);
  ASSERT_TRUE(first.loop.has_value());
  ASSERT_EQ(player.Play(first, TestSoundFont()), Messages{});
  EXPECT_TRUE(player.Playing());

  std::uint32_t song = 0;
  ASSERT_TRUE(WaitFor([&] { return player.Position(&song).seconds > 0.3; }));
  EXPECT_EQ(song, 1u);
  EXPECT_EQ(player.LastPlay(), song);
  EXPECT_TRUE(WaitFor([&] { return player.Level() > 0.001f; }));
  // Real time: the position keeps to the clock, give or take the device's blocks.
  const auto begun = std::chrono::steady_clock::now();
  const double from = player.Position().seconds;
  std::this_thread::sleep_for(400ms);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  EXPECT_NEAR(player.Position().seconds - from, elapsed, 0.15);

  // Mute every channel: silence from the next block on (the reverb dies away).
  player.SetAudibleChannels(0);
  EXPECT_TRUE(WaitFor([&] { return player.Level() < 1e-4f; }));
  player.SetAudibleChannels(kAllChannels);

  // The loop seam: started shortly before the loop end, the play crosses into
  // the second pass and goes on from the loop start.
  const song::Song second = DemoSongModel(61);
  ASSERT_TRUE(second.loop.has_value());
  ASSERT_EQ(player.Play(second, TestSoundFont(), second.loop->endSeconds - 0.2), Messages{});
  ASSERT_TRUE(WaitFor([&] {
    const PlayPosition p = player.Position(&song);
    return song == 2 && p.pass == 1;
  }));
  EXPECT_GT(player.Position().seconds, second.loop->endSeconds - 0.25);
  ASSERT_TRUE(WaitFor([&] { return player.Position().pass == 2; }));
  const PlayPosition after = player.Position();
  EXPECT_GE(after.seconds, second.loop->startSeconds);
  EXPECT_LT(after.seconds, second.loop->startSeconds + 0.3);
  EXPECT_TRUE(player.Playing());

  player.Stop();
  EXPECT_FALSE(player.Playing());
  // Played again after a stop, from the start.
  ASSERT_EQ(player.Play(first, TestSoundFont()), Messages{});
  ASSERT_TRUE(WaitFor([&] { return player.Position(&song).frame > 0 && song == 3; }));
  EXPECT_LT(player.Position().seconds, 1.0);
}

TEST(PlayerTest, SongWithoutLoopEndsByItself) {
  TARROW_NEED_SOUNDFONT();
  SynthPlayer player(NullDevice());
  ASSERT_EQ(player.Play(Build(96, {On(0, 60, 0), Off(20, 60, 0)}), TestSoundFont()), Messages{});
  EXPECT_TRUE(WaitFor([&] { return !player.Playing(); }));
}

TEST(PlayerTest, NoAudioDeviceGivesOneMessageAndPlaysNothing) {
  TARROW_NEED_SOUNDFONT();
  const std::string dir = TempDir("player-no-device");
  struct Case {
    const char* driver;
    std::string device;
  };
  for (const Case& c : {Case{"oss", dir + "no-such-dsp"}, Case{"no-such-driver", ""}}) {
    SCOPED_TRACE(c.driver);
    PlayerSettings settings;
    settings.driver = c.driver;
    settings.device = c.device;
    SynthPlayer player(settings);
    const Messages messages = player.Play(DemoSongModel(60), TestSoundFont());
    // One message that says what to do, without FluidSynth's lines.
    EXPECT_EQ(messages, Messages{NoAudioDeviceMessage()});
    EXPECT_TRUE(player.OutputFailed());
    EXPECT_FALSE(player.Playing());
    EXPECT_EQ(player.LastPlay(), 0u);  // a failed play is no song
    player.Stop();
  }
}

TEST(PlayerTest, MissingSoundFontGivesItsMessage) {
  SynthPlayer player(NullDevice());
  const Messages messages = player.Play(DemoSongModel(60), TempDir("player-no-font") + "none.sf2");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, Icon::Error);
  EXPECT_FALSE(player.OutputFailed());  // the output itself is fine
  EXPECT_FALSE(player.Playing());
}

}  // namespace

namespace {

using namespace playtest;

// The player's output, period by period, as an audio driver takes it, interleaved.
std::vector<float> RenderPeriods(SynthPlayer& player, int periods, int frames) {
  std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
  float* buffers[2] = {left.data(), right.data()};
  std::vector<float> out;
  for (int p = 0; p < periods; ++p) {
    player.RenderPeriod(frames, 2, buffers);
    for (int i = 0; i < frames; ++i) {
      out.push_back(left[static_cast<std::size_t>(i)]);
      out.push_back(right[static_cast<std::size_t>(i)]);
    }
  }
  return out;
}

// A song as a render on a fresh synth begins, as the audio files are made.
std::vector<float> FreshRender(const song::Song& song, int rate, std::size_t samples) {
  Messages messages;
  std::unique_ptr<Synth> synth = Synth::Create(TestSoundFont(), SynthSettings{rate}, messages);
  EXPECT_TRUE(synth);
  if (!synth) return {};
  Renderer renderer(*synth, std::make_shared<const Schedule>(BuildSchedule(song, rate)), RenderLength{true, 1, 0});
  renderer.Start(0);
  std::vector<float> out(samples);
  renderer.Render(out.data(), static_cast<int>(samples / 2));
  return out;
}

// A song started after a stop, or switched to while another plays, begins as a
// fresh render of it does: the last song's notes do not ring on into it, and its
// events fall on the same synth blocks (periods that are no multiple of the
// synth's 64-frame block included).
TEST(SynthPlayerTest, EachSongStartsAsAFreshRenderOfIt) {
  TARROW_NEED_SOUNDFONT();
  constexpr int kRate = 22050, kPeriod = 100;
  constexpr int kPeriods = 2 * kRate / kPeriod;  // two seconds
  const song::Song held = DemoSongModel(60), next = DemoSongModel(61);
  const std::vector<float> fresh = FreshRender(next, kRate, 2u * kPeriods * kPeriod);
  struct Case {
    const char* name;
    bool stopFirst;
  };
  for (const Case& c : {Case{"after a stop", true}, Case{"switched to", false}}) {
    SCOPED_TRACE(c.name);
    PlayerSettings settings;
    settings.sampleRate = kRate;
    settings.periodFrames = kPeriod;
    settings.clock = std::make_shared<DrivenClock>();  // no device: the test takes the periods
    SynthPlayer player(settings);
    ASSERT_EQ(player.Play(held, TestSoundFont()), Messages{});
    const std::vector<float> before = RenderPeriods(player, kPeriods + 7, kPeriod);
    ASSERT_GT(Peak(before, before.size() - 2 * kPeriod), 0.01);  // notes sound when the next song comes
    if (c.stopFirst) player.Stop();
    ASSERT_EQ(player.Play(next, TestSoundFont()), Messages{});
    const std::vector<float> after = RenderPeriods(player, kPeriods, kPeriod);
    ASSERT_EQ(after.size(), fresh.size());
    double worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
      if (std::fabs(double{after[i]} - double{fresh[i]}) > worst) {
        worst = std::fabs(double{after[i]} - double{fresh[i]});
        at = i;
      }
    EXPECT_LE(worst * 32767, 2.0) << "at frame " << at / 2;
  }
}

}  // namespace
