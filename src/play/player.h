#pragma once
// Real-time playback of the library's songs, through one of the outputs a song
// can be heard on:
//   - the built-in synth, FluidSynth with a SoundFont, on an audio device
//     (synth_player.h): what the audio files are rendered with;
//   - a MIDI output port (midi_player.h): the system's synth (on Windows normally
//     the GS wavetable synth the game itself plays through) or an external one;
//   - either of them without a device, kept to a clock the test drives
//     (play_clock.h), and a silent MIDI port: for tests, which then wait for nothing.
// MakePlayer picks the backend from the settings; the window and the tests talk
// to this interface only.
//
// Every backend plays the same schedule (schedule.h) with the same walk
// (song_walk.h): the intro once, then the loop again and again until Stop; a song
// without a loop ends by itself. Each song starts in silence: nothing of the song
// before it sounds on.
//
// Threads. The caller (one thread: the window's control thread) plays, stops and
// switches songs; the output's own thread (the audio driver's, the MIDI player's,
// or the thread that moves a driven clock) renders or sends. They share no lock:
// a new song is handed over through a one-place mailbox that the output thread
// empties when it next wakes (so a switch is heard at once, without closing the
// device), and the song it replaces comes back through a list that the caller
// empties and frees on its next call. The position, the audible channels and
// whether a song is still playing are atomics the caller reads or sets at any time.
//
// A window keeps one Player: Play(song, SoundFont) for Play, Play(song, path,
// loop->endSeconds - 3) for the loop seam, Play again with the other song on a
// selection change or an A/B switch, a timer that reads Position() and Playing()
// for the display, SetAudibleChannels for mute and solo, Stop for Stop and before
// the window closes. A message from Play is shown once; the rest of the tool goes
// on without sound.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/messages.h"
#include "play/play_clock.h"
#include "play/schedule.h"
#include "play/song_walk.h"
#include "song/song.h"

class Player {
 public:
  virtual ~Player() = default;
  Player() = default;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Plays `song` from `startSeconds` on its timeline (for the loop seam: a few
  // seconds before the loop end), through `soundFontPath` when the output hears
  // SoundFonts. While a song plays, the new one takes over at once. The first call
  // opens the output. Messages, with nothing played and the previous song going
  // on, when the SoundFont cannot be loaded or the output cannot be opened.
  virtual Messages Play(const song::Song& song, const std::string& soundFontPath, double startSeconds = 0) = 0;
  // Stops playing, silences every note and closes the output.
  virtual void Stop() = 0;
  // True when songs are heard through the SoundFont given to Play (the built-in
  // synth); a MIDI output's synth has sounds of its own.
  virtual bool HearsSoundFonts() const = 0;

  // The song id Position gives for the last Play that succeeded (0 before one).
  std::uint32_t LastPlay() const { return playCount_; }
  // The last Play failed because the output (the audio device, the MIDI port)
  // could not be opened: every Play will, until the output is another.
  bool OutputFailed() const { return outputFailed_; }

  // Any thread, without waiting:
  // A song is playing: Play succeeded, no Stop since, and the song has not ended.
  bool Playing() const;
  // Where the current song stands (its start until the output has begun it), and
  // which Play call it belongs to (1 for the first song played, and so on; 0
  // before any).
  PlayPosition Position(std::uint32_t* song = nullptr) const;
  // Channels to hear (bit n = channel n): mute and solo. Heard from the output's
  // next step: a channel left out gets no note-ons and falls silent at once.
  void SetAudibleChannels(std::uint16_t mask) { audible_.store(mask, std::memory_order_relaxed); }
  std::uint16_t AudibleChannels() const { return audible_.load(std::memory_order_relaxed); }

 protected:
  // For the backends. The caller's side:
  std::uint32_t NewPlayId() { return ++playCount_; }
  void SetOutputFailed(bool failed) { outputFailed_ = failed; }
  void SetPosted(std::uint32_t id) { posted_.store(id); }
  void SetOpen(bool open) { open_.store(open); }
  // After a stop: no song is playing or has ended.
  void ClearPlay() {
    posted_.store(0);
    finished_.store(0);
  }
  // The output thread's side: song `id` stands at `position`, or has ended.
  void Publish(const PlayPosition& position, std::uint32_t id);
  void SetFinished(std::uint32_t id) { finished_.store(id); }

 private:
  std::uint32_t playCount_ = 0;
  bool outputFailed_ = false;
  std::atomic<std::uint32_t> posted_{0};    // the id of the last song handed over
  std::atomic<std::uint32_t> finished_{0};  // the id of a song that has ended
  std::atomic<bool> open_{false};
  std::atomic<std::uint16_t> audible_{kAllChannels};
  // The position, written by the output thread under a sequence count that readers
  // check, so a reader never sees half of an update and never waits for one.
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<std::int64_t> frame_{0};
  std::atomic<double> seconds_{0};
  std::atomic<int> pass_{0};
  std::atomic<std::uint32_t> positionSong_{0};
};

// The one-place mailbox of a backend: sessions (a song being played, with
// whatever the output needs for it) from the caller to the output thread, and
// the way back for those the output thread is done with. `Session` has a member
// `Session* nextRetired`.
template <typename Session>
class Handover {
 public:
  // Caller: hands `session` over; returns one handed over earlier that the output
  // never took (never heard: the caller frees it), or null.
  Session* Post(Session* session) { return mailbox_.exchange(session, std::memory_order_acq_rel); }
  // Output thread: the session handed over since its last call, or null.
  Session* Take() { return mailbox_.exchange(nullptr, std::memory_order_acq_rel); }
  // Output thread: done with `session`, which goes back to the caller.
  void Retire(Session* session) {
    session->nextRetired = retired_.load(std::memory_order_relaxed);
    while (!retired_.compare_exchange_weak(session->nextRetired, session, std::memory_order_release,
                                           std::memory_order_relaxed)) {}
  }
  // Caller: the sessions retired so far, linked by nextRetired.
  Session* TakeRetired() { return retired_.exchange(nullptr, std::memory_order_acquire); }

 private:
  std::atomic<Session*> mailbox_{nullptr};
  std::atomic<Session*> retired_{nullptr};
};

// The FluidSynth audio driver that plays into nothing at a device's pace, from a
// thread of its own: for machines without sound and the real-time tests.
inline constexpr const char* kNullAudioDriver = "null";
// The MIDI port that sends to nowhere: with a driven clock, the paced silent
// output of the tests.
inline constexpr const char* kSilentMidiPort = "silent";

struct PlayerSettings {
  // The MIDI output port to play through: an id from MidiOutputPorts (midi_out.h),
  // or kSilentMidiPort. Empty: the built-in synth.
  std::string midiPort;
  // The built-in synth's audio output: a FluidSynth audio driver, or
  // kNullAudioDriver; empty: FluidSynth's default for the system, then ALSA, then
  // SDL2, whichever opens first. And the driver's device ("audio.<driver>.device");
  // empty: its default.
  std::string driver;
  std::string device;
  int sampleRate = 44100;
  int periodFrames = 512;  // frames per device period (the audio thread's block)
  int periods = 4;         // periods the device buffers
  // No device: the play keeps to this clock, which the caller moves on.
  std::shared_ptr<DrivenClock> clock;
};

// Playing into nothing at a device's pace: for tests and machines without sound.
inline PlayerSettings NullDeviceSettings(int sampleRate = 44100, int periodFrames = 512) {
  PlayerSettings settings;
  settings.driver = kNullAudioDriver;
  settings.sampleRate = sampleRate;
  settings.periodFrames = periodFrames;
  return settings;
}

// The player for `settings`: a MIDI player for a MIDI port, else the built-in synth.
std::unique_ptr<Player> MakePlayer(const PlayerSettings& settings);
