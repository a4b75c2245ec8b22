/*
 * Feeds a sink from one cursor over the schedule. Start skips ahead and forwards the non-notes it
 * passes, SendThrough sends what is due, and both go through Dispatch, where the audible mask
 * stops note-ons.
 */
#include "play/song_walk.h"

#include <algorithm>

namespace {

bool IsNote(std::uint8_t status) { return (status & 0xF0) == 0x80 || (status & 0xF0) == 0x90; }

}  // namespace

std::int64_t SongWalk::Start(std::int64_t frame) {
  const Schedule& s = *schedule_;
  // With onceFrames 1000 a looping song starts at 999 at the latest, others at 1000; the max keeps
  // an empty loop at 0.
  const std::int64_t last = s.loops ? std::max<std::int64_t>(s.onceFrames - 1, 0) : s.onceFrames;
  frame = std::clamp<std::int64_t>(frame, 0, last);
  cursor_.SkipBefore(frame, [this](const ScheduledEvent& event) {
    if (!IsNote(event.status)) Dispatch(event);
  });
  return frame;
}

void SongWalk::SetAudible(std::uint16_t mask) {
  const unsigned silenced = audible_ & ~static_cast<unsigned>(mask);
  for (int channel = 0; channel < kMidiChannels; ++channel)
    if (silenced & (1u << channel)) sink_->SilenceChannel(channel);
  audible_ = mask;
}

void SongWalk::Dispatch(const ScheduledEvent& event) {
  // A note-on with velocity 0 is a note-off, so it passes the mask.
  const bool noteOn = (event.status & 0xF0) == 0x90 && event.data2 != 0;
  if (noteOn && (audible_ & (1u << (event.status & 0x0F))) == 0) return;
  sink_->Send(event.status, event.data1, event.data2);
}

void SongWalk::SendThrough(std::int64_t frame) {
  std::int64_t next = 0;
  const ScheduledEvent* event = nullptr;
  while (cursor_.Peek(next, event) && next <= frame) {
    Dispatch(*event);
    cursor_.Advance();
  }
}

bool SongWalk::Next(std::int64_t& frame) {
  const ScheduledEvent* event = nullptr;
  return cursor_.Peek(frame, event);
}
