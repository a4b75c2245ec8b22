#pragma once
// Real-time playback: the renderer on an audio thread, driven by an audio device.
//
// Threads. The caller (the window's thread) plays, stops and switches songs; the
// audio thread renders. They share no lock: a new song is handed over through a
// one-place mailbox that the audio thread empties at the start of its next block
// (so a switch is heard within one device period, without closing the device),
// and the song it replaces comes back through a list that the caller empties and
// frees on its next call. The position, the level, the audible channels and
// whether a song is still playing are atomics the caller reads or sets at any time.
//
// Output goes through FluidSynth's own audio drivers (PulseAudio, which PipeWire
// also serves, ALSA, JACK, SDL2, and the Windows and macOS ones), which call back
// into the renderer for every period; the same Renderer writes the audio files,
// so what is heard is what is written. The driver "null" plays into nothing at a
// device's pace from a thread of its own: for tests and machines without sound.
//
// Synths are kept per SoundFont, so switching between songs of one kind reloads
// nothing; a synth is reset when a song starts on it.
//
// A window keeps one Player: Play(song, SoundFontFor(kind, choice).path) for
// Play, Play(song, path, loop->endSeconds - 3) for the loop seam, Play again with
// the other song on a selection change or an A/B switch, a timer that reads
// Position() and Playing() for the display, SetAudibleChannels for mute and solo,
// Stop for Stop and before the window closes. A message from Play is shown once;
// the rest of the tool goes on without sound.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/messages.h"
#include "play/renderer.h"
#include "play/schedule.h"
#include "play/synth.h"
#include "song/song.h"

inline constexpr const char* kNullAudioDriver = "null";

struct PlayerSettings {
  // A FluidSynth audio driver, or kNullAudioDriver. Empty: FluidSynth's default
  // for the system, then ALSA, then SDL2, whichever opens first.
  std::string driver;
  std::string device;  // the driver's device ("audio.<driver>.device"); empty = its default
  int sampleRate = 44100;
  int periodFrames = 512;  // frames per device period (the audio thread's block)
  int periods = 4;         // periods the device buffers
};

// Playing into nothing at a device's pace: for tests and machines without sound.
inline PlayerSettings NullDeviceSettings(int sampleRate = 44100, int periodFrames = 512) {
  PlayerSettings settings;
  settings.driver = kNullAudioDriver;
  settings.sampleRate = sampleRate;
  settings.periodFrames = periodFrames;
  return settings;
}

class Player {
 public:
  explicit Player(PlayerSettings settings = {});
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Plays `song` through `soundFontPath` from `startSeconds` on its timeline (for
  // the loop seam: a few seconds before the loop end), the loop again and again
  // until Stop; a song without a loop ends by itself. While a song plays, the new
  // one takes over at once. The first call opens the audio device. Messages, with
  // nothing played and the previous song going on, when the SoundFont cannot be
  // loaded or no audio device can be opened.
  Messages Play(const song::Song& song, const std::string& soundFontPath, double startSeconds = 0);
  // Stops playing and closes the audio device.
  void Stop();
  // The song id Position gives for the last Play that succeeded (0 before one).
  std::uint32_t LastPlay() const { return playCount_; }

  // Any thread, without waiting:
  // A song is playing: Play succeeded, no Stop since, and the song has not ended.
  bool Playing() const;
  // Where the current song stands (frame 0 until its first block is rendered),
  // and which Play call it belongs to (1 for the first song played, and so on;
  // 0 before any block).
  PlayPosition Position(std::uint32_t* song = nullptr) const;
  // The loudest sample of the last block rendered (0 to about 1).
  float Level() const { return level_.load(std::memory_order_relaxed); }
  // Channels to hear (bit n = channel n): mute and solo. Heard from the next block.
  void SetAudibleChannels(std::uint16_t mask) { audible_.store(mask, std::memory_order_relaxed); }
  std::uint16_t AudibleChannels() const { return audible_.load(std::memory_order_relaxed); }

  // Called by the audio driver for every period: `frames` frames into `outputs`
  // non-interleaved buffers (left, right, left, right ...).
  void RenderPeriod(int frames, int outputs, float** buffers);

 private:
  struct Session;
  struct CachedSynth;
  struct Device;

  Synth* SynthFor(const std::string& soundFontPath, Messages& messages);
  bool OpenDevice(Messages& messages);
  void CloseDevice();
  void FreeRetired();
  void FreeSession(Session* session);
  void Publish(const Session& session);

  PlayerSettings settings_;
  std::unique_ptr<Device> device_;
  std::vector<std::unique_ptr<CachedSynth>> synths_;
  std::uint32_t playCount_ = 0;

  // Shared with the audio thread.
  std::atomic<Session*> mailbox_{nullptr};
  std::atomic<Session*> retired_{nullptr};
  std::atomic<std::uint32_t> posted_{0};    // the id of the last song handed over
  std::atomic<std::uint32_t> finished_{0};  // the id of a song that has ended
  std::atomic<bool> open_{false};
  std::atomic<std::uint16_t> audible_{kAllChannels};
  std::atomic<float> level_{0};
  // The position, written by the audio thread under a sequence count that readers
  // check, so a reader never sees half of an update and never waits for one.
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<std::int64_t> frame_{0};
  std::atomic<double> seconds_{0};
  std::atomic<int> pass_{0};
  std::atomic<std::uint32_t> positionSong_{0};

  // The audio thread's own.
  Session* current_ = nullptr;
  std::vector<float> scratch_;
};
