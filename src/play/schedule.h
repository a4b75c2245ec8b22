#pragma once
// A song's channel messages at their output frames, as the game plays them: the
// intro once, then the loop section again and again.
//
// Frames. An event's frame is its time rounded to the nearest frame at the
// schedule's sample rate. The first play runs from frame 0 over the intro and the
// first pass up to the loop end (for a song without a loop: over the whole song,
// to its last record). Every later pass is the same list of events at the same
// offsets from the pass's start, the passes back to back, so pass 3 is pass 2
// shifted by exactly `passFrames`. When the first pass and a later one start at
// the same tempo (the one in force at the loop end holds at the loop start too,
// or a Tempo record right after the loop-start marker sets it for every pass) the
// later offsets are the first pass's own, and pass 2 is pass 1 shifted by its
// length to the frame; otherwise a later pass starts at the tempo the loop end
// leaves, as a sequencer that does not reset on the jump plays it.
//
// The synth's block grid. The synth applies an event at the start of its next
// block of kSynthBlockFrames frames (see synth.h), so a pass sounds exactly as
// the one before it only when it starts on the same place of that grid: a pass
// lasts a whole number of blocks. Its length is the loop's time rounded to the
// nearest whole block (at least one), a change of at most half a block (0.73 ms
// at 44.1 kHz) per pass; when the first pass runs at the tempo of the later
// ones it is given the same length, so the loop end of the first play moves by
// as much. An event that would fall after the end of its pass (a note-off on the
// loop-end tick, when the pass was shortened) is played on the pass's last frame,
// before the next pass begins.
//
// Events on one frame keep the order of their records; those of the first play at
// the loop end come before those of the pass that starts on the same frame. The
// loop jump resets nothing: the synth keeps its voices, controllers and programs
// over the seam. Notes that sound across it are closed (or not) by the sequence
// itself, which the import's loop-point fixing has settled; nothing is added here.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/song.h"

// FluidSynth computes its output in blocks of this many frames.
inline constexpr int kSynthBlockFrames = 64;

struct ScheduledEvent {
  std::int64_t frame = 0;  // from the start of the first play, or of a later pass
  std::int32_t recordIndex = 0;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  bool operator==(const ScheduledEvent&) const = default;
};

struct Schedule {
  int sampleRate = 44100;
  // The first play: every channel message before the loop-end record (the whole
  // song without a loop), and its length in frames.
  std::vector<ScheduledEvent> once;
  std::int64_t onceFrames = 0;
  // A loop is repeated only when a later pass lasts at least one frame.
  bool loops = false;
  std::int64_t loopStartFrame = 0;  // the intro's length
  // A later pass: the channel messages after the loop-start record and before the
  // loop-end record, at their frames from the pass's start (0 to passFrames).
  std::vector<ScheduledEvent> pass;
  std::int64_t passFrames = 0;  // a whole number of kSynthBlockFrames
  // For positions: the song's timeline and the tempo of a later pass.
  song::TempoMap timeline;
  song::TempoMap passTempo;
};

// The frame nearest to `seconds` at `sampleRate` (0 for times at or before 0).
std::int64_t FrameAt(double seconds, int sampleRate);
// A pass of `frames` frames (more than 0) on the block grid: the nearest whole
// number of kSynthBlockFrames, at least one block.
std::int64_t PassOnGrid(std::int64_t frames);

Schedule BuildSchedule(const song::Song& song, int sampleRate);

// Walks a schedule's events in play order: the first play, then pass after pass.
class PlayCursor {
 public:
  explicit PlayCursor(const Schedule& schedule) : schedule_(&schedule) {}
  // The next event and its frame in the whole play; false when none is left (the
  // end of a song without a loop, or a loop that holds no channel message).
  bool Peek(std::int64_t& frame, const ScheduledEvent*& event);
  void Advance() { ++index_; }
  // Passes over the first play's events before `frame`, handing each to `skipped`.
  template <typename F>
  void SkipBefore(std::int64_t frame, F&& skipped) {
    const std::vector<ScheduledEvent>& once = schedule_->once;
    for (; !inPass_ && index_ < once.size() && once[index_].frame < frame; ++index_) skipped(once[index_]);
  }

 private:
  const Schedule* schedule_;
  bool inPass_ = false;         // walking `pass` (else `once`)
  std::size_t index_ = 0;       // next event of the current list
  std::int64_t passStart_ = 0;  // frame where the current later pass starts
};

// Where the output stands, for a display and a playhead.
struct PlayPosition {
  int pass = 0;            // 0 in the intro, 1 in the first loop pass, 2 in the next ...
  double seconds = 0;      // on the song's timeline (a later pass maps back onto the first)
  std::int64_t frame = 0;  // frames of the whole play so far: intro, passes and all
};

// The position of frame `frame` of the whole play (the first play, then the passes).
PlayPosition PositionAt(const Schedule& schedule, std::int64_t frame);
