#include "song/suggest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sequence/bin_sequence.h"
#include "support/records.h"

namespace {

using bin::Record;

constexpr std::int32_t kDivision = 96;

struct Lcg {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

struct Timed {
  std::int64_t tick;
  int order;  // note-offs before note-ons on one tick
  Record record;
};

// A song made of bars: each number in `bars` stands for one bar content, the same
// number for the same notes (0 for an empty bar). Every bar instance writes its
// note-ons in a shuffled order and with velocities of its own, which must not keep
// two bars of the same number from matching.
struct BarSong {
  std::int32_t beatsPerBar = 4;
  std::vector<Record> prefix;  // records at tick 0, before the notes
  std::uint32_t seed = 1;
  // From bar index `meterFrom` on, bars of `laterBeats` quarter notes (0: no change).
  std::size_t meterFrom = 0;
  std::int32_t laterBeats = 0;

  std::int32_t Beats(std::size_t bar) const { return laterBeats > 0 && bar >= meterFrom ? laterBeats : beatsPerBar; }
  std::int64_t Start(std::size_t bar) const {
    std::int64_t tick = 0;
    for (std::size_t b = 0; b < bar; ++b) tick += std::int64_t{kDivision} * Beats(b);
    return tick;
  }

  ByteBuffer Build(const std::vector<int>& bars) const {
    std::vector<Timed> timed;
    int order = 0;
    for (const Record& r : prefix) timed.push_back({0, order++, r});
    Lcg shuffle{seed};
    for (std::size_t b = 0; b < bars.size(); ++b) {
      if (bars[b] == 0) continue;
      Lcg content{static_cast<std::uint32_t>(bars[b]) * 7919u};
      std::vector<Timed> notes;
      const std::uint32_t count = 3 + content.Next() % 5;
      for (std::uint32_t n = 0; n < count; ++n) {
        // On eighths, so that chords share ticks and the shuffle reorders them.
        const std::int64_t start =
            Start(b) + std::int64_t{content.Next() % static_cast<std::uint32_t>(2 * Beats(b))} * (kDivision / 2);
        const std::int64_t length = 1 + content.Next() % (2 * kDivision);
        const auto channel = static_cast<std::uint8_t>(content.Next() % 16);
        const auto key = static_cast<std::uint8_t>(30 + content.Next() % 60);
        const auto velocity = static_cast<std::uint8_t>(1 + shuffle.Next() % 127);
        notes.push_back({start, 2 + static_cast<int>(shuffle.Next() % 1000),
                         rec::Ch(0, static_cast<std::uint8_t>(0x90 | channel), key, velocity)});
        notes.push_back({start + length, 1, rec::Ch(0, static_cast<std::uint8_t>(0x80 | channel), key, 0)});
      }
      timed.insert(timed.end(), notes.begin(), notes.end());
    }
    // The song lasts to the end of its last bar.
    timed.push_back({Start(bars.size()) - 1, 1 << 20, rec::Tmp(0, 500'000)});
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<Record> records;
    std::int64_t last = 0;
    for (Timed& t : timed) {
      t.record.deltaTime = static_cast<std::int32_t>(t.tick - last);
      last = t.tick;
      records.push_back(t.record);
    }
    return bin::MakeSequence(kDivision, records);
  }
};

song::Song Read(const ByteBuffer& seq) {
  song::SongResult r = song::BuildSong(seq);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// `count` bars of numbers first, first + 1, ... (all different from each other).
std::vector<int> Distinct(int first, int count) {
  std::vector<int> v;
  for (int k = 0; k < count; ++k) v.push_back(first + k);
  return v;
}
std::vector<int> Times(const std::vector<int>& phrase, int times) {
  std::vector<int> v;
  for (int k = 0; k < times; ++k) v.insert(v.end(), phrase.begin(), phrase.end());
  return v;
}

struct Expected {
  std::int64_t startBar, lengthBars, repeatedBars;
  bool whole;
};

struct Case {
  const char* name;
  std::vector<int> bars;
  std::vector<Expected> expected;  // best first
};

TEST(SuggestLoopsTest, FindsThePlantedRepeats) {
  const std::vector<int> a = Distinct(100, 8);
  const std::vector<int> b = Distinct(200, 3);
  const Case cases[] = {
      {"intro, a phrase twice, outro", Concat({Distinct(1, 3), Times(a, 2), Distinct(10, 2)}), {{4, 8, 8, true}}},
      // Looping two or three passes of the phrase is the same loop: only one is offered.
      {"a phrase four times", Concat({Distinct(1, 2), Times(a, 4)}), {{3, 8, 24, true}}},
      {"the song is the phrase twice", Times(a, 2), {{1, 8, 8, true}}},
      {"one bar over and over", Concat({Distinct(1, 1), Times({7}, 16)}), {{2, 1, 15, true}}},
      // Verse a, chorus b, verse a, another chorus: looping verse and chorus plays on
      // as the song did for the three bars of the verse.
      {"a section that comes back after another",
       Concat({Distinct(1, 1), Distinct(100, 3), b, Distinct(100, 3), Distinct(300, 2)}),
       {{2, 6, 3, false}}},
      {"two repeated phrases, the longer first",
       Concat({Distinct(1, 2), Times(b, 2), Distinct(20, 2), Times(a, 2)}),
       {{11, 8, 8, true}, {3, 3, 3, true}}},
      // The last bar of the intro equals the last bar of the phrase: the loop may
      // start a bar earlier and repeats one bar more.
      {"an intro bar like the phrase's last", Concat({Distinct(1, 2), {107}, Times(a, 2)}), {{3, 8, 9, true}}},
      // Silence matches silence but is no repeat of its own.
      {"notes apart in silence", {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}, {}},
      {"no bar twice", Distinct(1, 40), {}},
      {"one bar twice is too short", Concat({Distinct(1, 3), {50, 50}, Distinct(10, 3)}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const song::Song s = Read(BarSong{}.Build(c.bars));
    const std::vector<song::LoopSuggestion> got = song::SuggestLoops(s);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      const song::LoopSuggestion& g = got[k];
      const Expected& x = c.expected[k];
      EXPECT_EQ(g.startBar, x.startBar);
      EXPECT_EQ(g.lengthBars, x.lengthBars);
      EXPECT_EQ(g.endBar, x.startBar + x.lengthBars);
      EXPECT_EQ(g.repeatedBars, x.repeatedBars);
      EXPECT_EQ(g.wholeLoopRepeats, x.whole);
      EXPECT_EQ(g.startTick, (x.startBar - 1) * 4 * kDivision);
      EXPECT_EQ(g.endTick, (x.startBar - 1 + x.lengthBars) * 4 * kDivision);
    }
  }
}

TEST(SuggestLoopsTest, GivesAtMostTheCountAskedForBestFirst) {
  const std::vector<int> bars = Concat({Times(Distinct(100, 6), 2),
                                        {1},
                                        Times(Distinct(200, 4), 2),
                                        {2},
                                        Times(Distinct(300, 3), 2),
                                        {3},
                                        Times(Distinct(400, 2), 2)});
  const song::Song s = Read(BarSong{}.Build(bars));
  const std::vector<song::LoopSuggestion> three = song::SuggestLoops(s);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].lengthBars, 6);
  EXPECT_EQ(three[1].lengthBars, 4);
  EXPECT_EQ(three[2].lengthBars, 3);
  const std::vector<song::LoopSuggestion> all = song::SuggestLoops(s, 4, 10);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].lengthBars, 2);
  EXPECT_EQ(all[3].startBar, 30);
  EXPECT_TRUE(song::SuggestLoops(s, 4, 0).empty());
}

TEST(SuggestLoopsTest, BarsFollowTheBeatsPerBar) {
  // A song in 3/4: its phrase repeats at bars of three beats, and no 4-beat bar
  // repeats another.
  BarSong waltz;
  waltz.beatsPerBar = 3;
  const song::Song s = Read(waltz.Build(Concat({Distinct(1, 5), Times(Distinct(100, 6), 2), Distinct(9, 3)})));
  const std::vector<song::LoopSuggestion> got = song::SuggestLoops(s, 3);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].startBar, 6);
  EXPECT_EQ(got[0].lengthBars, 6);
  EXPECT_EQ(got[0].startTick, 5 * 3 * kDivision);
  EXPECT_TRUE(song::SuggestLoops(s, 4).empty());
}

TEST(SuggestLoopsTest, BarsFollowAFilesTimeSignatures) {
  // Two bars of 4/4, then 3/4 from tick 768: the phrase repeats in bars of three
  // beats that start after the change. Counted in 4/4 throughout, its fifteen
  // beats fit no whole number of bars, and nothing repeats.
  BarSong song;
  song.meterFrom = 2;
  song.laterBeats = 3;
  const song::Song s = Read(song.Build(Concat({Distinct(1, 3), Times(Distinct(100, 5), 2), Distinct(9, 2)})));
  const std::vector<bin::TimeSignature> signatures = {{2 * 4 * kDivision, 3, 4}};
  const std::vector<song::LoopSuggestion> got = song::SuggestLoops(s, bin::MakeBarMap(kDivision, signatures));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].startBar, 4);
  EXPECT_EQ(got[0].lengthBars, 5);
  EXPECT_EQ(got[0].startTick, 2 * 4 * kDivision + 3 * kDivision);
  EXPECT_EQ(got[0].endTick, 2 * 4 * kDivision + 6 * 3 * kDivision);
  EXPECT_TRUE(song::SuggestLoops(s).empty());
}

TEST(SuggestLoopsTest, SecondsFollowTheTempo) {
  // 250,000 µs a quarter: a 4/4 bar lasts one second.
  BarSong fast;
  fast.prefix = {rec::Tmp(0, 250'000)};
  const song::Song s = Read(fast.Build(Concat({Distinct(1, 2), Times(Distinct(100, 4), 2)})));
  const std::vector<song::LoopSuggestion> got = song::SuggestLoops(s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(got[0].startSeconds, 2.0, 1e-9);
  EXPECT_NEAR(got[0].endSeconds, 6.0, 1e-9);
  EXPECT_NEAR(got[0].lengthSeconds, 4.0, 1e-9);
}

TEST(SuggestLoopsTest, AChangedNoteBreaksTheRepeat) {
  const std::vector<int> bars = Concat({Distinct(1, 2), Times(Distinct(100, 4), 2)});
  ByteBuffer seq = BarSong{}.Build(bars);
  ASSERT_EQ(song::SuggestLoops(Read(seq)).size(), 1u);
  // The last note-on of the song, in the phrase's last bar, plays another key.
  std::int32_t last = bin::RecordCount(seq) - 1;
  while ((bin::EventByte(seq, last, 0) & 0xF0) != 0x90) --last;
  bin::SetEventBytes(seq, last, bin::EventByte(seq, last, 0), bin::EventByte(seq, last, 1) + 1,
                     bin::EventByte(seq, last, 2));
  const std::vector<song::LoopSuggestion> got = song::SuggestLoops(Read(seq));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].repeatedBars, 3);
  EXPECT_FALSE(got[0].wholeLoopRepeats);
}

TEST(SuggestLoopsTest, SongsWithoutNotesOrWithTooManyBarsGetNone) {
  EXPECT_TRUE(song::SuggestLoops(Read(bin::MakeSequence(kDivision, {}))).empty());
  // Two bars of one note each, a silence of more bars than are looked at, then the same again.
  const std::int32_t silence = static_cast<std::int32_t>(song::kMaxSongBars * 4 * kDivision);
  const song::Song s =
      Read(bin::MakeSequence(kDivision, {rec::On(0, 60), rec::Off(96, 60), rec::On(silence, 60), rec::Off(96, 60)}));
  EXPECT_TRUE(song::SuggestLoops(s).empty());
}

}  // namespace
