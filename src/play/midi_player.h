#pragma once
// A player that sends the song's channel messages to a MIDI output port at their
// times, from a thread of its own (or, given a driven clock, from the thread that
// moves the clock), as a sequencer does: the schedule is kept in microseconds,
// and the thread sleeps until the next message is due (at most kMidiStepMicros,
// so the position the window shows keeps moving through long notes).
//
// The port's synth holds its own state, so the player keeps it clean: a song
// starts in silence (all sound off, controllers reset and all notes off on every
// channel), a channel that is muted gets all sound off, and Stop sends sustain
// off, all sound off and all notes off on every channel before the port closes.
// A song without a loop ends kMidiTailSeconds after its last message, its notes
// released at that message, so their release is heard before Stop silences the port.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "play/midi_out.h"
#include "play/player.h"

// The schedule's rate for a MIDI output: one frame per microsecond.
inline constexpr int kMidiScheduleRate = 1'000'000;
inline constexpr std::int64_t kMidiStepMicros = 10'000;
inline constexpr double kMidiTailSeconds = 1.0;

class MidiPlayer final : public Player {
 public:
  // Opens the port on the first Play (null, and its message, when it cannot).
  using Opener = std::function<std::unique_ptr<MidiOut>(Messages& messages)>;
  // With `clock`, no thread: the clock's Advance does the work.
  explicit MidiPlayer(Opener open, std::shared_ptr<DrivenClock> clock = nullptr);
  ~MidiPlayer() override;

  // Messages when the port cannot be opened; `soundFontPath` is not read.
  Messages Play(const song::Song& song, const std::string& soundFontPath, double startSeconds = 0) override;
  void Stop() override;
  bool HearsSoundFonts() const override { return false; }

 private:
  struct Session;
  class Sink;

  bool Open(Messages& messages);
  void Close();
  void FreeRetired();
  // The output thread's step at `now` (µs on the player's clock): the messages due
  // by then; returns when the next one is due.
  std::int64_t SendDue(std::int64_t now);
  void Run();

  Opener open_;
  std::shared_ptr<DrivenClock> clock_;
  std::unique_ptr<MidiOut> out_;
  std::unique_ptr<Sink> sink_;
  Handover<Session> handover_;

  // The real-time thread and how it is woken.
  std::thread thread_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool stop_ = false;    // under wakeMutex_
  bool posted_ = false;  // under wakeMutex_: a song was handed over

  // The output thread's own.
  Session* current_ = nullptr;
};
