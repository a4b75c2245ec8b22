#pragma once
// A schedule's channel messages handed out in play order to whatever sounds them:
// the part of a play that the built-in synth and a MIDI output share.
//
// The walk starts at any frame of the first play: the messages before it but
// notes (programs, controllers, pitch bend) are sent at once, so the song sounds
// there as it would have. Mute and solo: a channel outside the audible mask gets
// no note-ons and falls silent at once when it leaves the mask; its other messages
// still go out, so it sounds right again as soon as it is let back in.
#include <cstdint>

#include "play/schedule.h"

inline constexpr std::uint16_t kAllChannels = 0xFFFF;
inline constexpr int kMidiChannels = 16;

// What a walk sends to: a synth, or a MIDI output port.
class MessageSink {
 public:
  // One channel message: status 0x80 to 0xEF and its data bytes (0 to 127; for
  // program change and channel pressure only data1 counts).
  virtual void Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
  // Ends every sounding voice of `channel` at once (no release).
  virtual void SilenceChannel(int channel) = 0;
  // Releases every note of every channel (sustain and sostenuto pedals up first).
  virtual void ReleaseAll() = 0;

 protected:
  ~MessageSink() = default;
};

class SongWalk {
 public:
  SongWalk(const Schedule& schedule, MessageSink& sink) : cursor_(schedule), schedule_(&schedule), sink_(&sink) {}

  // Begins at frame `frame` of the first play, clamped into it (a looping song
  // begins at the latest on the last frame before the loop end). Returns the frame
  // it begins at. Call once, before anything is sent.
  std::int64_t Start(std::int64_t frame);
  // The channels heard (bit n = channel n).
  void SetAudible(std::uint16_t mask);
  // Sends every message due at or before `frame`.
  void SendThrough(std::int64_t frame);
  // The frame of the next message; false when none is left.
  bool Next(std::int64_t& frame);

 private:
  void Dispatch(const ScheduledEvent& event);

  PlayCursor cursor_;
  const Schedule* schedule_;
  MessageSink* sink_;
  std::uint16_t audible_ = kAllChannels;
};
