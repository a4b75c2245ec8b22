#pragma once
// The built-in synth as a player: the renderer on an audio thread, driven by an
// audio device (or by a driven clock, without one).
//
// Output goes through FluidSynth's own audio drivers (PulseAudio, which PipeWire
// also serves, ALSA, JACK, SDL2, and the Windows and macOS ones), which call back
// into the renderer for every period; the same Renderer writes the audio files,
// so what is heard is what is written. The driver "null" plays into nothing at a
// device's pace from a thread of its own.
//
// SoundFonts are kept loaded, one synth per SoundFont, so switching between songs
// of one kind reloads nothing. Each song is rendered by a synth of its own, made
// fresh on the caller's thread and sharing the kept synth's samples: it starts
// in silence and sounds exactly as a render of it on a new synth does. (A synth
// reset between songs lets the last song's notes ring out through their release,
// keeps its reverb and chorus running, and places the new song's events on other
// 64-frame blocks.)
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/messages.h"
#include "play/player.h"
#include "play/renderer.h"
#include "play/schedule.h"
#include "play/synth.h"
#include "song/song.h"

// What Play says when no audio device opens.
Message NoAudioDeviceMessage();

// An audio driver of this FluidSynth and the devices it names. FluidSynth names
// them for some drivers only (Windows' DirectSound, WASAPI and waveOut); the
// others play on their default device, or on one given by name.
struct AudioOutput {
  std::string driver;
  std::vector<std::string> devices;
};
// The audio drivers this FluidSynth has, for the choice of an audio output
// ("file", which writes a file instead of sounding, left out). None, and the
// message why, when FluidSynth cannot be loaded.
std::vector<AudioOutput> AudioOutputs(Messages& messages);

class SynthPlayer final : public Player {
 public:
  // `settings.midiPort` is not read.
  explicit SynthPlayer(PlayerSettings settings = {});
  ~SynthPlayer() override;

  // Messages when the SoundFont cannot be loaded or no audio device can be opened.
  Messages Play(const song::Song& song, const std::string& soundFontPath, double startSeconds = 0) override;
  // Stops playing and closes the audio device.
  void Stop() override;
  bool HearsSoundFonts() const override { return true; }

  // The loudest sample of the last block rendered (0 to about 1).
  float Level() const { return level_.load(std::memory_order_relaxed); }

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
  // A driven clock's step: the periods due by `now`.
  std::int64_t RenderDue(std::int64_t now);

  PlayerSettings settings_;
  std::unique_ptr<Device> device_;
  std::vector<std::unique_ptr<CachedSynth>> synths_;

  // Shared with the audio thread.
  Handover<Session> handover_;
  std::atomic<float> level_{0};

  // The audio thread's own.
  Session* current_ = nullptr;
  std::vector<float> scratch_;
};
