#include "play/renderer.h"

#include <algorithm>
#include <cmath>

namespace {

// Below the smallest step of a 16-bit sample: what is left rounds to silence.
constexpr float kSilence = 1.0f / 32768.0f;

}  // namespace

std::int64_t PlayLengthBound(const Schedule& schedule, const RenderLength& length) {
  const std::int64_t passes = schedule.loops ? std::max(length.loops, 1) - 1 : 0;
  const std::int64_t rest =
      schedule.loops ? FrameAt(length.fadeSeconds, schedule.sampleRate) : FrameAt(kMaxTailSeconds, schedule.sampleRate);
  // Each term fits; their sum may not for a hostile sequence (2^31 ticks at the
  // slowest tempo, 255 times): such a play is held at a bound no render reaches.
  constexpr std::int64_t kBound = std::int64_t{1} << 60;
  const double total = static_cast<double>(schedule.onceFrames) +
                       static_cast<double>(passes) * static_cast<double>(schedule.passFrames) +
                       static_cast<double>(rest);
  if (total >= static_cast<double>(kBound)) return kBound;
  return schedule.onceFrames + passes * schedule.passFrames + rest;
}

Renderer::Renderer(Synth& synth, std::shared_ptr<const Schedule> schedule, RenderLength length)
    : synth_(synth), schedule_(std::move(schedule)), length_(length), walk_(*schedule_, synth) {
  if (schedule_->loops && !length_.forever) {
    fadeFrames_ = FrameAt(length_.fadeSeconds, schedule_->sampleRate);
    fadeStart_ = PlayLengthBound(*schedule_, length_) - fadeFrames_;
  }
}

std::int64_t Renderer::EndFrame() const { return fadeStart_ >= 0 ? fadeStart_ + fadeFrames_ : -1; }

void Renderer::Start(std::int64_t frame) { frame_ = walk_.Start(frame); }

void Renderer::FadeOut(float* out, int frames) const {
  if (fadeStart_ < 0) return;
  const std::int64_t fadeEnd = fadeStart_ + fadeFrames_;
  for (int i = 0; i < frames; ++i) {
    const std::int64_t at = frame_ + i;
    if (at < fadeStart_) continue;
    const float gain = static_cast<float>(static_cast<double>(fadeEnd - at) / static_cast<double>(fadeFrames_));
    out[2 * i] *= gain;
    out[2 * i + 1] *= gain;
  }
}

int Renderer::RenderTail(float* out, int frames) {
  // The end is tested on 64-frame steps counted from the last record, so it falls
  // on the same frame whatever block sizes the caller asks for. Voices that
  // FluidSynth keeps alive far below hearing do not hold the end back: once the
  // output has stayed below the smallest 16-bit step for kQuietSeconds, the play
  // ends (a quiet stretch that short is no gap between notes: none follow).
  const std::int64_t quietEnough = FrameAt(kQuietSeconds, schedule_->sampleRate);
  int done = 0;
  while (done < frames && !finished_) {
    const std::int64_t step = kSynthBlockFrames - (frame_ - schedule_->onceFrames) % kSynthBlockFrames;
    const int n = static_cast<int>(std::min<std::int64_t>(step, frames - done));
    float* chunk = out + 2 * done;
    synth_.Render(chunk, n);
    for (int i = 0; i < 2 * n; ++i) tailPeak_ = std::max(tailPeak_, std::fabs(chunk[i]));
    frame_ += n;
    done += n;
    if ((frame_ - schedule_->onceFrames) % kSynthBlockFrames == 0) {
      quietFrames_ = tailPeak_ < kSilence ? quietFrames_ + kSynthBlockFrames : 0;
      if (quietFrames_ > 0 && (synth_.ActiveVoices() == 0 || quietFrames_ >= quietEnough)) finished_ = true;
      tailPeak_ = 0;
    }
    if (frame_ >= tailEnd_) finished_ = true;
  }
  return done;
}

int Renderer::Render(float* out, int frames, std::uint16_t audibleChannels) {
  walk_.SetAudible(audibleChannels);
  const Schedule& s = *schedule_;
  int done = 0;
  while (done < frames && !finished_) {
    if (inTail_) {
      done += RenderTail(out + 2 * done, frames - done);
      continue;
    }
    if (fadeStart_ >= 0 && frame_ >= fadeStart_ + fadeFrames_) {
      finished_ = true;
      break;
    }
    walk_.SendThrough(frame_);
    std::int64_t next = 0;
    const bool pending = walk_.Next(next);
    if (!s.loops && !pending && frame_ >= s.onceFrames) {
      synth_.ReleaseAll();
      inTail_ = true;
      tailEnd_ = frame_ + FrameAt(kMaxTailSeconds, s.sampleRate);
      continue;
    }
    std::int64_t stop = frame_ + (frames - done);
    if (pending) stop = std::min(stop, next);
    if (fadeStart_ >= 0) stop = std::min(stop, fadeStart_ + fadeFrames_);
    if (!s.loops && frame_ < s.onceFrames) stop = std::min(stop, s.onceFrames);
    const int n = static_cast<int>(stop - frame_);
    float* chunk = out + 2 * done;
    synth_.Render(chunk, n);
    FadeOut(chunk, n);
    frame_ += n;
    done += n;
  }
  return done;
}
