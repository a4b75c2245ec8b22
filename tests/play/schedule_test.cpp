#include "play/schedule.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "play_fixture.h"

namespace {

using namespace playtest;

constexpr int kRate = 48000;

struct Walked {
  std::int64_t frame;
  std::int32_t record;
  bool operator==(const Walked&) const = default;
};

// The events a cursor hands out, in order, up to (not including) frame `until`.
std::vector<Walked> Walk(const Schedule& schedule, std::int64_t until) {
  std::vector<Walked> walked;
  PlayCursor cursor(schedule);
  std::int64_t frame = 0;
  const ScheduledEvent* event = nullptr;
  while (cursor.Peek(frame, event) && frame < until) {
    walked.push_back({frame, event->recordIndex});
    cursor.Advance();
  }
  return walked;
}

// Per record of the loop: the frame of each of its plays, in order.
std::map<std::int32_t, std::vector<std::int64_t>> PlaysPerRecord(const std::vector<Walked>& walked) {
  std::map<std::int32_t, std::vector<std::int64_t>> plays;
  for (const Walked& w : walked) plays[w.record].push_back(w.frame);
  return plays;
}

TEST(ScheduleTest, SongWithoutLoopIsItsChannelMessagesAtTheirFrames) {
  // 96 ticks a quarter at 500,000 µs: a tick is 1/192 s; at 250,000 µs 1/384 s.
  const song::Song s =
      Build(96, {Program(0, 0, 5), On(0, 60, 0), Off(96, 60, 0), Tmp(0, 250'000), On(96, 64, 1), Off(48, 64, 1)});
  const Schedule schedule = BuildSchedule(s, kRate);
  EXPECT_FALSE(schedule.loops);
  const std::vector<ScheduledEvent> expected = {
      {0, 0, 0xC0, 5, 0},        {0, 1, 0x90, 60, 100},    {24000, 2, 0x80, 60, 64},
      {36000, 4, 0x91, 64, 100}, {42000, 5, 0x81, 64, 64},
  };
  EXPECT_EQ(schedule.once, expected);
  EXPECT_EQ(schedule.onceFrames, 42000);
  EXPECT_TRUE(schedule.pass.empty());
  EXPECT_EQ(Walk(schedule, 1'000'000).size(), expected.size());
}

TEST(ScheduleTest, FramesAreTimesRoundedToTheNearestFrame) {
  EXPECT_EQ(FrameAt(0.0, 44100), 0);
  EXPECT_EQ(FrameAt(-1.0, 44100), 0);
  EXPECT_EQ(FrameAt(1.0, 44100), 44100);
  EXPECT_EQ(FrameAt(0.5 / 44100, 44100), 1);
  EXPECT_EQ(FrameAt(0.49 / 44100, 44100), 0);
  EXPECT_EQ(FrameAt(1.0 / 3.0, 48000), 16000);
}

struct LoopCase {
  const char* name;
  std::vector<Record> records;
  bool passesMatchTheFirst;  // a later pass lasts as long as the first, event for event
};

class LoopSchedule : public ::testing::TestWithParam<LoopCase> {};

// Every later pass is the one before shifted by passFrames, a whole number of
// synth blocks within half a block of the loop's time; pass 2 is pass 1 shifted
// by the first pass's length, to the frame, when the tempos agree.
TEST_P(LoopSchedule, PassesRepeatToTheFrame) {
  const song::Song s = Build(96, GetParam().records);
  ASSERT_TRUE(s.loop.has_value());
  const Schedule schedule = BuildSchedule(s, kRate);
  ASSERT_TRUE(schedule.loops);
  EXPECT_EQ(schedule.loopStartFrame, FrameAt(s.loop->startSeconds, kRate));
  EXPECT_EQ(schedule.passFrames % kSynthBlockFrames, 0);
  const std::int64_t firstPass = schedule.onceFrames - schedule.loopStartFrame;
  if (GetParam().passesMatchTheFirst) {
    EXPECT_EQ(schedule.passFrames, firstPass);
    EXPECT_LE(std::abs(schedule.onceFrames - FrameAt(s.loop->endSeconds, kRate)), kSynthBlockFrames / 2);
  } else {
    EXPECT_EQ(schedule.onceFrames, FrameAt(s.loop->endSeconds, kRate));
    EXPECT_EQ(schedule.passFrames, PassOnGrid(FrameAt(s.loop->passSeconds, kRate)));
    EXPECT_NE(schedule.passFrames, firstPass);
  }

  const std::int64_t until = schedule.onceFrames + 3 * schedule.passFrames;
  const std::vector<Walked> walked = Walk(schedule, until);
  int loopRecords = 0;
  for (const auto& [record, frames] : PlaysPerRecord(walked)) {
    SCOPED_TRACE("record " + std::to_string(record));
    if (record < s.loop->startIndex) {
      EXPECT_EQ(frames.size(), 1u);  // the intro plays once
      continue;
    }
    ASSERT_GT(record, s.loop->startIndex);
    ASSERT_LT(record, s.loop->endIndex);
    ++loopRecords;
    ASSERT_GE(frames.size(), 3u);
    if (GetParam().passesMatchTheFirst) {
      EXPECT_EQ(frames[1] - frames[0], firstPass);
    }
    const std::int64_t offset =
        FrameAt(song::TicksToSeconds(s.loop->passTempo, s.events[static_cast<std::size_t>(record)].tick), kRate);
    EXPECT_EQ(frames[1], schedule.onceFrames + std::min(offset, schedule.passFrames));
    EXPECT_EQ(frames[2] - frames[1], schedule.passFrames);
    if (frames.size() > 3) {
      EXPECT_EQ(frames[3] - frames[2], schedule.passFrames);
    }
  }
  EXPECT_GT(loopRecords, 0);
  // The walk never goes back in time.
  for (std::size_t i = 1; i < walked.size(); ++i) EXPECT_LE(walked[i - 1].frame, walked[i].frame) << i;
}

const std::vector<LoopCase>& LoopCases() {
  static const std::vector<LoopCase> cases = {

      LoopCase{
          "OneTempo",
          {On(0, 60, 0), Off(96, 60, 0), Mark(0), On(0, 62, 0), Off(48, 62, 0), On(0, 64, 0), Off(48, 64, 0), Mark(0)},
          true},
      LoopCase{"TempoChangeBeforeTheLoop",
               {Tmp(0, 400'000), On(0, 60, 0), Off(96, 60, 0), Tmp(0, 300'001), Mark(0), On(7, 62, 0), Off(41, 62, 0),
                Mark(55)},
               true},
      // Inside the loop the tempo slows down and nothing speeds it up again:
      // later passes start slow.
      LoopCase{"TempoChangeInsideTheLoopCarriesOver",
               {On(0, 60, 0), Mark(96), Off(0, 60, 0), On(0, 62, 0), Off(48, 62, 0), Tmp(0, 750'000), On(0, 64, 0),
                Off(48, 64, 0), Mark(0)},
               false},
      // A Tempo record right after the loop-start marker sets every pass's tempo.
      LoopCase{"TempoChangeInsideTheLoopUndoneAtItsStart",
               {On(0, 60, 0), Mark(96), Tmp(0, 500'000), Off(0, 60, 0), On(0, 62, 0), Off(37, 62, 0), Tmp(0, 750'000),
                On(0, 64, 0), Off(53, 64, 0), Mark(0)},
               true},
      // The loop begins inside a tempo change: the intro's last tempo holds at
      // the loop start and changes twice inside, ending where it started.
      LoopCase{"LoopInsideATempoChange",
               {Tmp(0, 600'000), On(0, 60, 0), Mark(50), Off(10, 60, 0), Tmp(13, 200'000), On(0, 62, 0), Off(29, 62, 0),
                Tmp(0, 600'000), On(17, 64, 0), Off(11, 64, 0), Mark(3)},
               true}};
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Tempos, LoopSchedule, ::testing::ValuesIn(LoopCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ScheduleTest, EveryDemoSongRepeatsItsLoopToTheFrame) {
  int looped = 0;
  for (int id = 0; id < kDemoSongs; ++id) {
    SCOPED_TRACE("song " + std::to_string(id));
    const song::Song s = DemoSongModel(id);
    if (!s.loop) continue;
    ++looped;
    const Schedule schedule = BuildSchedule(s, 44100);
    ASSERT_TRUE(schedule.loops);
    const std::int64_t firstPass = schedule.onceFrames - schedule.loopStartFrame;
    ASSERT_EQ(schedule.passFrames, firstPass);
    for (const auto& [record, frames] : PlaysPerRecord(Walk(schedule, schedule.onceFrames + 2 * firstPass))) {
      if (record < s.loop->startIndex) continue;
      ASSERT_GE(frames.size(), 2u) << record;
      for (std::size_t pass = 1; pass < frames.size(); ++pass)
        ASSERT_EQ(frames[pass] - frames[pass - 1], firstPass) << record;
    }
  }
}

TEST(ScheduleTest, AtTheLoopEndTheFirstPlayEndsBeforeThePassBegins) {
  // Note-offs on the loop-end tick before its marker, note-ons right after the
  // loop-start marker: at the seam the offs come first, then the new pass.
  const song::Song s =
      Build(96, {On(0, 60, 0), Mark(0), On(0, 62, 0), Off(96, 62, 0), Off(0, 60, 0), Mark(0), On(0, 70, 0)});
  const Schedule schedule = BuildSchedule(s, kRate);
  ASSERT_TRUE(schedule.loops);
  EXPECT_EQ(schedule.passFrames, 24000);
  const std::vector<Walked> expected = {{0, 0},     {0, 2},     {24000, 3}, {24000, 4},
                                        {24000, 2}, {48000, 3}, {48000, 4}, {48000, 2}};
  EXPECT_EQ(Walk(schedule, 48001), expected);
}

TEST(ScheduleTest, PassesLastWholeSynthBlocks) {
  struct Case {
    std::int64_t frames, onGrid;
  };
  for (const Case c :
       {Case{1, 64}, Case{31, 64}, Case{64, 64}, Case{95, 64}, Case{96, 128}, Case{44100, 44096}, Case{22050, 22080}}) {
    EXPECT_EQ(PassOnGrid(c.frames), c.onGrid) << c.frames;
  }
  // A loop of one second at 44.1 kHz lasts 44,096 frames. The note-off on its
  // loop-end tick then falls after the pass: it is played on the pass's last
  // frame, before the next pass's first note.
  const song::Song s =
      Build(96, {On(0, 60, 0), Off(96, 60, 0), Mark(0), On(0, 62, 0), Off(192, 62, 0), Mark(0), On(0, 70, 0)});
  const Schedule schedule = BuildSchedule(s, 44100);
  ASSERT_TRUE(schedule.loops);
  EXPECT_EQ(schedule.loopStartFrame, 22050);
  EXPECT_EQ(schedule.passFrames, 44096);
  EXPECT_EQ(schedule.onceFrames, 22050 + 44096);
  const std::vector<Walked> expected = {{0, 0},     {22050, 1},  {22050, 3}, {66146, 4},
                                        {66146, 3}, {110242, 4}, {110242, 3}};
  EXPECT_EQ(Walk(schedule, 110243), expected);
}

TEST(ScheduleTest, LoopWithoutLengthPlaysTheSongOnce) {
  const song::Song s = Build(96, {On(0, 60, 0), Mark(96), Mark(0), Off(96, 60, 0)});
  ASSERT_TRUE(s.loop.has_value());
  const Schedule schedule = BuildSchedule(s, kRate);
  EXPECT_FALSE(schedule.loops);
  EXPECT_EQ(schedule.once.size(), 2u);
  EXPECT_EQ(schedule.onceFrames, 48000);
}

TEST(ScheduleTest, LoopWithoutChannelMessagesStillRuns) {
  const song::Song s = Build(96, {On(0, 60, 0), Off(96, 60, 0), Mark(0), Tmp(96, 400'000), Mark(96)});
  const Schedule schedule = BuildSchedule(s, kRate);
  ASSERT_TRUE(schedule.loops);
  EXPECT_TRUE(schedule.pass.empty());
  EXPECT_EQ(Walk(schedule, 10 * kRate).size(), 2u);
}

TEST(ScheduleTest, PositionsMapLaterPassesBackOntoTheTimeline) {
  // Intro 0.5 s. In the loop the tempo halves after 48 ticks (0.25 s) and stays:
  // the first pass lasts 0.25 + 0.5 s, a later one runs slow from its start,
  // 0.5 + 0.5 s.
  const song::Song s =
      Build(96, {On(0, 60, 0), Mark(96), Off(0, 60, 0), Tmp(48, 1'000'000), On(0, 62, 0), Off(48, 62, 0), Mark(0)});
  const Schedule schedule = BuildSchedule(s, kRate);
  ASSERT_TRUE(schedule.loops);
  ASSERT_EQ(schedule.loopStartFrame, 24000);
  ASSERT_EQ(schedule.onceFrames, 60000);
  ASSERT_EQ(schedule.passFrames, 48000);
  struct Case {
    std::int64_t frame;
    int pass;
    double seconds;
  };
  const Case cases[] = {
      {0, 0, 0.0},
      {12000, 0, 0.25},
      {24000, 1, 0.5},
      {59999, 1, 59999.0 / kRate},
      {60000, 2, 0.5},
      {60000 + 24000, 2, 0.75},  // 48 ticks into a slow pass: the tempo change's tick
      {60000 + 36000, 2, 1.0},   // 24 ticks further, at the slow tempo on the timeline too
      {60000 + 48000, 3, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    const PlayPosition p = PositionAt(schedule, c.frame);
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.pass, c.pass);
    EXPECT_NEAR(p.seconds, c.seconds, 1e-9);
  }
}

}  // namespace
