#pragma once
// The one renderer behind the window's playback and the audio files: it walks a
// schedule, sends each event to the synth at its frame and renders the frames in
// between, so what is heard is what is written.
//
// Output is split at every event's frame (see synth.h for how FluidSynth places an
// event inside its 64-frame blocks). At the loop end the walk goes on with the
// next pass inside the same output block; the synth is not reset.
//
// How a play ends:
//   - a song with a loop, played forever: never (until the caller stops);
//   - a song with a loop, played for N passes: after the intro and N passes the
//     song plays on into the next pass while its level falls linearly to silence
//     over the fade; the output ends with the fade (without a fade, at the end of
//     pass N);
//   - a song without a loop: at its last record every note still held is
//     released (without that a song that leaves a note on would never end), and
//     the output ends once the level has fallen below the smallest 16-bit step
//     and no voice sounds, or it has stayed there for kQuietSeconds; at the
//     latest kMaxTailSeconds after the last record.
//
// The messages go to the synth through a SongWalk (song_walk.h), which also
// holds back the note-ons of muted channels.
#include <cstdint>
#include <memory>

#include "play/schedule.h"
#include "play/song_walk.h"
#include "play/synth.h"

// The fade of a rendered file: the usual length of game-music rips (two loops and 10 s).
inline constexpr double kDefaultFadeSeconds = 10.0;

struct RenderLength {
  bool forever = false;                      // loop until stopped (a song without a loop still ends)
  int loops = 2;                             // passes of the loop before the fade, 1 or more
  double fadeSeconds = kDefaultFadeSeconds;  // 0 or more
};

inline constexpr double kMaxTailSeconds = 30.0;
inline constexpr double kQuietSeconds = 0.05;

// The most frames a finite play of `schedule` can last: the fade's end for a
// song with a loop, its last record and the longest release tail for one without.
std::int64_t PlayLengthBound(const Schedule& schedule, const RenderLength& length);

class Renderer {
 public:
  Renderer(Synth& synth, std::shared_ptr<const Schedule> schedule, RenderLength length);

  // Begins at frame `frame` of the first play (clamped to it): the messages before
  // it but notes are sent at once (programs, controllers, pitch bend), so the song
  // sounds there as it would have. Call before the first Render.
  void Start(std::int64_t frame);

  // Renders up to `frames` interleaved stereo frames into `out`; fewer only when
  // the play ends. Returns the frames written.
  int Render(float* out, int frames, std::uint16_t audibleChannels = kAllChannels);

  bool Finished() const { return finished_; }
  PlayPosition Position() const { return PositionAt(*schedule_, frame_); }
  // The frame the play ends on (the fade's end) when that is known beforehand; -1 otherwise.
  std::int64_t EndFrame() const;
  const Schedule& GetSchedule() const { return *schedule_; }
  Synth& GetSynth() const { return synth_; }

 private:
  void FadeOut(float* out, int frames) const;
  int RenderTail(float* out, int frames);

  Synth& synth_;
  std::shared_ptr<const Schedule> schedule_;
  RenderLength length_;
  SongWalk walk_;
  std::int64_t frame_ = 0;       // frames of the whole play so far
  std::int64_t fadeStart_ = -1;  // finite loop plays: where the fade begins
  std::int64_t fadeFrames_ = 0;
  bool inTail_ = false;  // a song without a loop after its last record
  std::int64_t tailEnd_ = 0;
  float tailPeak_ = 0;            // the loudest sample of the current 64-frame step
  std::int64_t quietFrames_ = 0;  // frames the tail has stayed below a 16-bit step
  bool finished_ = false;
};
