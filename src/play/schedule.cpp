#include "play/schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

ScheduledEvent At(const song::Song& song, const song::Event& event, std::int64_t frame) {
  return ScheduledEvent{frame, song::IndexOf(song, event), event.status, event.data1, event.data2};
}

// The tempo that holds when the player reaches record `index` on the timeline.
std::uint32_t TempoBefore(const song::TempoMap& map, std::int32_t index) {
  std::uint32_t tempo = song::kDefaultMicrosPerQuarter;
  for (const song::TempoChange& change : map.changes) {
    if (change.recordIndex >= index) break;
    tempo = change.microsPerQuarter;
  }
  return tempo;
}

// The tempo a pass runs at from its first tick: `entry`, unless Tempo records on
// the loop-start tick right after the loop-start record set another.
std::uint32_t TempoAtPassStart(const song::TempoMap& map, std::uint32_t entry, const song::Loop& loop) {
  std::uint32_t tempo = entry;
  for (const song::TempoChange& change : map.changes)
    if (change.recordIndex > loop.startIndex && change.recordIndex < loop.endIndex && change.tick == loop.startTick)
      tempo = change.microsPerQuarter;
  return tempo;
}

}  // namespace

std::int64_t FrameAt(double seconds, int sampleRate) {
  const double frames = seconds * static_cast<double>(sampleRate);
  if (!(frames > 0)) return 0;
  // A song of 2^31 records at the slowest tempo still lasts far less than this.
  constexpr double kLimit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 4);
  return frames >= kLimit ? static_cast<std::int64_t>(kLimit) : std::llround(frames);
}

std::int64_t PassOnGrid(std::int64_t frames) {
  const std::int64_t blocks = (frames + kSynthBlockFrames / 2) / kSynthBlockFrames;
  return std::max<std::int64_t>(blocks, 1) * kSynthBlockFrames;
}

Schedule BuildSchedule(const song::Song& song, int sampleRate) {
  Schedule schedule;
  schedule.sampleRate = sampleRate;
  schedule.timeline = song.tempo;

  // Whether a later pass repeats the first one's timing, and how long it lasts.
  bool sameTempo = false;
  std::int64_t passFrames = 0;
  if (song.loop) {
    const song::Loop& loop = *song.loop;
    // Both passes take the same Tempo records from their first tick on; they match
    // when they also start at the same tempo.
    sameTempo = !loop.passTempo.changes.empty() &&
                TempoAtPassStart(loop.passTempo, loop.passTempo.changes.front().microsPerQuarter, loop) ==
                    TempoAtPassStart(song.tempo, TempoBefore(song.tempo, loop.startIndex), loop);
    passFrames = sameTempo ? FrameAt(loop.endSeconds, sampleRate) - FrameAt(loop.startSeconds, sampleRate)
                           : FrameAt(loop.passSeconds, sampleRate);
  }
  // A loop too short to last one frame is not repeated: the song then plays once.
  schedule.loops = passFrames > 0;
  if (schedule.loops) passFrames = PassOnGrid(passFrames);

  const std::int32_t onceEnd = schedule.loops ? song.loop->endIndex : static_cast<std::int32_t>(song.events.size());
  for (const song::Event& event : song.events) {
    if (song::IndexOf(song, event) >= onceEnd) break;
    if (!song::IsChannelMessage(event.kind)) continue;
    schedule.once.push_back(At(song, event, FrameAt(song::SecondsOf(song, event), sampleRate)));
  }
  if (!schedule.loops) {
    schedule.onceFrames = FrameAt(song.endSeconds, sampleRate);
    return schedule;
  }

  const song::Loop& loop = *song.loop;
  schedule.loopStartFrame = FrameAt(loop.startSeconds, sampleRate);
  // The first pass as long as the later ones when it runs at their tempo.
  schedule.onceFrames = sameTempo ? schedule.loopStartFrame + passFrames : FrameAt(loop.endSeconds, sampleRate);
  schedule.passFrames = passFrames;
  schedule.passTempo = loop.passTempo;
  // Events a shortened pass leaves behind are played on its last frame.
  for (ScheduledEvent& event : schedule.once) event.frame = std::min(event.frame, schedule.onceFrames);
  if (sameTempo) {
    // The first pass's own frames, so that pass 2 repeats it to the frame.
    for (const ScheduledEvent& event : schedule.once) {
      if (event.recordIndex <= loop.startIndex) continue;
      ScheduledEvent later = event;
      later.frame -= schedule.loopStartFrame;
      schedule.pass.push_back(later);
    }
  } else {
    for (const song::Event& event : song.events) {
      const std::int32_t index = song::IndexOf(song, event);
      if (index <= loop.startIndex) continue;
      if (index >= loop.endIndex) break;
      if (!song::IsChannelMessage(event.kind)) continue;
      const std::int64_t frame = FrameAt(song::TicksToSeconds(loop.passTempo, event.tick), sampleRate);
      schedule.pass.push_back(At(song, event, std::min(frame, passFrames)));
    }
  }
  return schedule;
}

bool PlayCursor::Peek(std::int64_t& frame, const ScheduledEvent*& event) {
  const Schedule& s = *schedule_;
  for (;;) {
    const std::vector<ScheduledEvent>& list = inPass_ ? s.pass : s.once;
    if (index_ < list.size()) {
      event = &list[index_];
      frame = (inPass_ ? passStart_ : 0) + event->frame;
      return true;
    }
    if (!s.loops || s.pass.empty()) return false;
    // On into the next pass: the first play ends where the first later pass begins.
    passStart_ = inPass_ ? passStart_ + s.passFrames : s.onceFrames;
    inPass_ = true;
    index_ = 0;
  }
}

PlayPosition PositionAt(const Schedule& schedule, std::int64_t frame) {
  PlayPosition position;
  position.frame = frame;
  const double rate = static_cast<double>(schedule.sampleRate);
  if (!schedule.loops || frame < schedule.onceFrames) {
    position.pass = schedule.loops && frame >= schedule.loopStartFrame ? 1 : 0;
    position.seconds = static_cast<double>(std::min(frame, schedule.onceFrames)) / rate;
    return position;
  }
  const std::int64_t later = frame - schedule.onceFrames;
  position.pass = 2 + static_cast<int>(later / schedule.passFrames);
  const double inPass = static_cast<double>(later % schedule.passFrames) / rate;
  // The tick the pass has reached, with its fraction, on the song's timeline.
  const double tick = song::SecondsToTicks(schedule.passTempo, inPass);
  const double whole = std::floor(tick);
  const auto t = static_cast<std::int64_t>(whole);
  const double at = song::TicksToSeconds(schedule.timeline, t);
  position.seconds = at + (tick - whole) * (song::TicksToSeconds(schedule.timeline, t + 1) - at);
  return position;
}
