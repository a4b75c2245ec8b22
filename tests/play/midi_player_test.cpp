// The MIDI player on a recording port and a driven clock: what goes out, in which
// order and when, for Play, the seam, a switch, passes, mute and solo, and Stop.
#include "play/midi_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "midi_recorder.h"
#include "play_fixture.h"

namespace {

using namespace playtest;

constexpr std::int64_t kToleranceMicros = 2000;

// A channel message of the song and when it should go out.
struct Expected {
  double seconds = 0;
  std::uint8_t status = 0, data1 = 0, data2 = 0;
};

std::tuple<int, int, int> Bytes(const Sent& s) { return {s.status, s.data1, s.data2}; }
std::tuple<int, int, int> Bytes(const Expected& e) { return {e.status, e.data1, e.data2}; }

bool IsController(const Sent& s, int number) { return (s.status & 0xF0) == 0xB0 && s.data1 == number; }

// The song's channel messages with record indices in (after, before), at their
// times on the song's timeline shifted by `shift`.
std::vector<Expected> SongMessages(const song::Song& song, std::int32_t after, std::int32_t before, double shift = 0) {
  std::vector<Expected> out;
  for (const song::Event& e : song.events) {
    const std::int32_t index = song::IndexOf(song, e);
    if (index > after && index < before && song::IsChannelMessage(e.kind))
      out.push_back(Expected{song::SecondsOf(song, e) + shift, e.status, e.data1, e.data2});
  }
  return out;
}

class MidiPlayerTest : public ::testing::Test {
 protected:
  std::shared_ptr<DrivenClock> clock = std::make_shared<DrivenClock>();
  std::shared_ptr<std::vector<Sent>> log = std::make_shared<std::vector<Sent>>();
  bool openFails = false;
  MidiPlayer player{[this](Messages& messages) -> std::unique_ptr<MidiOut> {
                      if (openFails) {
                        messages.push_back(NoMidiOutputMessage());
                        return nullptr;
                      }
                      return std::make_unique<RecordingMidiOut>(log, clock);
                    },
                    clock};

  // Takes what was sent since the last call.
  std::vector<Sent> Take() {
    std::vector<Sent> taken;
    taken.swap(*log);
    return taken;
  }
  // The messages a song starts with: nothing of the last one sounds on.
  static void ExpectStartsAfresh(const std::vector<Sent>& sent, std::int64_t at) {
    ASSERT_GE(sent.size(), 48u);
    constexpr int kFresh[] = {120, 121, 123};  // all sound off, reset controllers, all notes off
    for (int channel = 0; channel < 16; ++channel)
      for (int i = 0; i < 3; ++i) {
        const Sent& s = sent[static_cast<std::size_t>(3 * channel + i)];
        EXPECT_EQ(s.status, 0xB0 | channel);
        EXPECT_EQ(s.data1, kFresh[i]);
        EXPECT_EQ(s.micros, at);
      }
  }
  // `sent` (from `from` on) holds `expected` in order, each within 2 ms of its time
  // after `origin` (µs on the clock).
  static void ExpectSent(const std::vector<Sent>& sent, std::size_t from, const std::vector<Expected>& expected,
                         std::int64_t origin) {
    ASSERT_GE(sent.size(), from + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Sent& s = sent[from + i];
      SCOPED_TRACE(i);
      EXPECT_EQ(Bytes(s), Bytes(expected[i]));
      const double want = static_cast<double>(origin) + expected[i].seconds * 1e6;
      EXPECT_LE(std::fabs(static_cast<double>(s.micros) - want), kToleranceMicros);
    }
  }
};

// Play from the start: the intro and first pass at their times, then each later
// pass sends what the first pass sent, at the same offsets.
TEST_F(MidiPlayerTest, PlaySendsTheSongInOrderAtItsTimesAndEachPassRepeatsTheFirst) {
  const song::Song song = DemoSongModel(60);
  ASSERT_TRUE(song.loop.has_value());
  const song::Loop& loop = *song.loop;
  ASSERT_EQ(loop.passSeconds, loop.firstPassSeconds);
  clock->Advance(0.5);  // the clock needs not start at 0
  const std::int64_t origin = clock->Now();
  ASSERT_EQ(player.Play(song, ""), Messages{});
  EXPECT_TRUE(player.Playing());
  EXPECT_FALSE(player.HearsSoundFonts());

  constexpr int passes = 3;
  clock->Advance(loop.endSeconds + passes * loop.passSeconds - 0.001);
  const std::vector<Sent> sent = Take();
  ExpectStartsAfresh(sent, origin);
  std::vector<Expected> expected = SongMessages(song, -1, loop.endIndex);
  for (int pass = 0; pass < passes; ++pass) {
    const std::vector<Expected> later = SongMessages(song, loop.startIndex, loop.endIndex,
                                                     loop.endSeconds - loop.startSeconds + pass * loop.passSeconds);
    expected.insert(expected.end(), later.begin(), later.end());
  }
  ExpectSent(sent, 48, expected, origin);
  // Nothing else went out, and every pass sent the same messages.
  const std::size_t firstPass = SongMessages(song, -1, loop.startIndex).size();
  const std::size_t passSize = SongMessages(song, loop.startIndex, loop.endIndex).size();
  ASSERT_EQ(sent.size(), 48 + firstPass + (passes + 1) * passSize);
  for (std::size_t i = 0; i < passSize; ++i)
    for (int pass = 1; pass <= passes; ++pass) {
      const Sent& first = sent[48 + firstPass + i];
      const Sent& again = sent[48 + firstPass + static_cast<std::size_t>(pass) * passSize + i];
      EXPECT_EQ(Bytes(again), Bytes(first));
      EXPECT_NEAR(static_cast<double>(again.micros - first.micros),
                  loop.firstPassSeconds * 1e6 + (pass - 1) * loop.passSeconds * 1e6, kToleranceMicros);
    }

  // The play bar's position, in the fourth pass.
  std::uint32_t id = 0;
  const PlayPosition position = player.Position(&id);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(position.pass, 4);
  EXPECT_NEAR(position.seconds, loop.endSeconds, 0.01);
}

// The seam: the messages before the start but notes go out at once, then the song
// from a few seconds before the loop end over the jump to the loop start.
TEST_F(MidiPlayerTest, SeamStartsWithTheSongsStateAndCrossesTheJump) {
  const song::Song song = DemoSongModel(61);
  ASSERT_TRUE(song.loop.has_value());
  const song::Loop& loop = *song.loop;
  const double from = loop.endSeconds - 3;
  ASSERT_GT(from, loop.startSeconds);
  ASSERT_EQ(player.Play(song, "", from), Messages{});
  clock->Advance(3 + 2);
  const std::vector<Sent> sent = Take();
  ExpectStartsAfresh(sent, 0);
  std::vector<Expected> expected;
  std::vector<Expected> later;
  for (const Expected& e : SongMessages(song, -1, loop.endIndex)) {
    const bool note = (e.status & 0xE0) == 0x80;
    if (e.seconds < from - 0.5e-6) {
      if (!note) expected.push_back(Expected{from, e.status, e.data1, e.data2});
    } else {
      later.push_back(e);
    }
  }
  expected.insert(expected.end(), later.begin(), later.end());
  for (const Expected& e : SongMessages(song, loop.startIndex, loop.endIndex, loop.endSeconds - loop.startSeconds))
    if (e.seconds < loop.endSeconds + 2 - 0.003) expected.push_back(e);
  ExpectSent(sent, 48, expected, static_cast<std::int64_t>(-from * 1e6));
  EXPECT_EQ(player.Position().pass, 2);
}

// A switch (another song, or A/B's other version) while playing: the new song
// starts in silence at its own place; the old one sends nothing more.
TEST_F(MidiPlayerTest, SwitchStartsTheNewSongInSilence) {
  const song::Song first = DemoSongModel(60);
  const song::Song second = DemoSongModel(70);
  ASSERT_EQ(player.Play(first, ""), Messages{});
  clock->Advance(1.5);
  Take();
  const double at = 0.75;  // A/B: the same place in the other version
  ASSERT_EQ(player.Play(second, "", at), Messages{});
  const std::int64_t switched = clock->Now();
  clock->Advance(2);
  const std::vector<Sent> sent = Take();
  ExpectStartsAfresh(sent, switched);
  std::vector<Expected> expected;
  for (const Expected& e : SongMessages(second, -1, static_cast<std::int32_t>(second.events.size()))) {
    if (e.seconds > at + 2 - 0.003) break;
    if (e.seconds >= at - 0.5e-6)
      expected.push_back(e);
    else if ((e.status & 0xE0) != 0x80)
      expected.push_back(Expected{at, e.status, e.data1, e.data2});
  }
  ExpectSent(sent, 48, expected, switched - static_cast<std::int64_t>(at * 1e6));
  std::uint32_t id = 0;
  EXPECT_NEAR(player.Position(&id).seconds, at + 2, 0.001);
  EXPECT_EQ(id, 2u);
}

// Mute and solo: note-ons of channels left out are held back, their other
// messages go on, and a channel falls silent (all sound off) when it leaves.
TEST_F(MidiPlayerTest, MuteAndSoloHoldBackNoteOns) {
  const song::Song song = DemoSongModel(60);
  std::uint16_t played = 0;
  for (const song::Event& e : song.events)
    if ((e.status & 0xF0) == 0x90 && e.data2 != 0) played |= static_cast<std::uint16_t>(1u << (e.status & 0x0F));
  ASSERT_GE(std::popcount(played), 2);
  const int solo = std::countr_zero(played);
  struct Case {
    const char* name;
    std::uint16_t mask;
  };
  for (const Case& c : {Case{"solo", static_cast<std::uint16_t>(1u << solo)},
                        Case{"mute", static_cast<std::uint16_t>(kAllChannels & ~(1u << solo))}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(player.Play(song, ""), Messages{});
    clock->Advance(1);
    Take();
    player.SetAudibleChannels(c.mask);
    clock->Advance(10);
    const std::vector<Sent> sent = Take();
    int others = 0, noteOns = 0;
    for (const Sent& s : sent) {
      const int channel = s.status & 0x0F;
      const bool heard = (c.mask >> channel) & 1;
      if ((s.status & 0xF0) == 0x90 && s.data2 != 0) {
        EXPECT_TRUE(heard) << channel;
        ++noteOns;
      } else if (!heard && !IsController(s, 120)) {
        ++others;  // note-offs, controllers, programs go on
      }
    }
    EXPECT_GT(noteOns, 0);
    EXPECT_GT(others, 0);
    // The channels that left the mask fell silent the moment they did.
    for (int channel = 0; channel < 16; ++channel) {
      const bool silenced = std::any_of(sent.begin(), sent.end(), [&](const Sent& s) {
        return s.status == (0xB0 | channel) && s.data1 == 120 && s.micros == sent.front().micros;
      });
      EXPECT_EQ(silenced, !((c.mask >> channel) & 1)) << channel;
    }
    player.SetAudibleChannels(kAllChannels);
    player.Stop();
    Take();
  }
}

// Stop: sustain off, all sound off and all notes off on every channel, at once,
// and nothing after; a later Play starts again from the start.
TEST_F(MidiPlayerTest, StopSilencesEveryChannel) {
  ASSERT_EQ(player.Play(DemoSongModel(60), ""), Messages{});
  clock->Advance(2);
  Take();
  player.Stop();
  EXPECT_FALSE(player.Playing());
  const std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 48u);
  for (int channel = 0; channel < 16; ++channel)
    for (int number : {64, 120, 123})
      EXPECT_EQ(std::count_if(
                    sent.begin(), sent.end(),
                    [&](const Sent& s) { return s.status == (0xB0 | channel) && s.data1 == number && s.data2 == 0; }),
                1)
          << channel << " " << number;
  clock->Advance(5);
  EXPECT_TRUE(Take().empty());
  ASSERT_EQ(player.Play(DemoSongModel(60), ""), Messages{});
  clock->Advance(0.1);
  EXPECT_EQ(player.Position().pass, 0);
  EXPECT_LT(player.Position().seconds, 0.2);
}

// A song without a loop: its notes are released at its last message, and it ends
// by itself a moment later.
TEST_F(MidiPlayerTest, SongWithoutLoopEndsByItself) {
  const song::Song song = Build(96, {On(0, 60, 0), On(0, 64, 1), Off(96, 60, 0)});
  ASSERT_FALSE(song.loop.has_value());
  ASSERT_EQ(player.Play(song, ""), Messages{});
  clock->Advance(song.endSeconds + kMidiTailSeconds / 2);
  EXPECT_TRUE(player.Playing());
  const std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 48u + 3 + 48);
  for (std::size_t i = 48 + 3; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].micros, static_cast<std::int64_t>(std::llround(song.endSeconds * 1e6)));
    EXPECT_TRUE(IsController(sent[i], 64) || IsController(sent[i], 66) || IsController(sent[i], 123));
  }
  clock->Advance(kMidiTailSeconds);
  EXPECT_FALSE(player.Playing());
}

TEST_F(MidiPlayerTest, PortThatWillNotOpenGivesItsMessageAndPlaysNothing) {
  openFails = true;
  const Messages messages = player.Play(DemoSongModel(60), "");
  EXPECT_EQ(messages, Messages{NoMidiOutputMessage()});
  EXPECT_TRUE(player.OutputFailed());
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(player.LastPlay(), 0u);
  player.Stop();
  EXPECT_TRUE(Take().empty());
}

}  // namespace
