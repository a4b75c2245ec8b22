#pragma once
// One FluidSynth synthesizer with one SoundFont: channel messages in, stereo
// float samples out.
//
// FluidSynth renders in control blocks of 64 frames (kSynthBlockFrames in
// schedule.h, whose loop passes keep to that grid): a message takes effect at the
// start of the next block the synth computes, so an event sent after frame f of
// the output sounds from the first multiple of 64 at or after f. The renderer
// splits its output at each event's frame, which keeps that rule the same for
// every event and every pass: where an event falls inside a block is decided by
// its frame alone.
//
// A synth is used by one thread at a time (FluidSynth's own locking is off): the
// renderer on the audio thread, or one offline render. FluidSynth's log lines
// never reach the terminal; its errors during Create become the message's detail.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/messages.h"
#include "play/song_walk.h"

struct SynthSettings {
  int sampleRate = 44100;  // 8000 to 96000
  bool effects = true;     // reverb and chorus (off: the dry voices alone)
};
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 96000;

// A program a song asked for that the SoundFont lacks, and what FluidSynth
// played instead (its fallback: program 0 of the drum bank for a drum kit, the
// same program of bank 0, then program 0 of bank 0). Bank 128 is the drum kits'.
struct PresetSubstitution {
  int bank = 0, program = 0;
  int usedBank = -1, usedProgram = -1;  // -1: none, the channel is silent
  bool operator==(const PresetSubstitution&) const = default;
};
inline constexpr int kDrumBank = 128;

// True when FluidSynth is loaded (on the first call); else false, and the
// message naming the package to install.
bool SynthAvailable(Messages& messages);

struct FluidApi;
class FluidErrors;

class Synth final : public MessageSink {
 public:
  // A fresh synth with `soundFontPath` loaded; null (and a message) when the file
  // is not a SoundFont FluidSynth can load or the synth cannot be made.
  static std::unique_ptr<Synth> Create(const std::string& soundFontPath, const SynthSettings& settings,
                                       Messages& messages);
  // A fresh synth that plays the SoundFont `loader` loaded, without loading it
  // again: it sounds as one made by Create with the same file. `loader` must
  // outlive it, and both are used by one thread at a time (the SoundFont's
  // presets count the channels that use them).
  static std::unique_ptr<Synth> CreateSharing(const Synth& loader, const SynthSettings& settings, Messages& messages);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // One channel message: status 0x80 to 0xEF and its data bytes (0 to 127; for
  // program change and channel pressure only data1 counts). Anything else is ignored.
  void Send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
  // Ends every sounding voice of `channel` at once (no release).
  void SilenceChannel(int channel) override;
  // Releases every note of every channel (sustain and sostenuto pedals up first).
  void ReleaseAll() override;
  // Every channel and controller back to the state after loading, all voices off.
  void Reset();

  // Renders `frames` stereo frames, interleaved left/right, into `out`.
  void Render(float* out, int frames);
  int ActiveVoices() const;
  // Each program substituted since the synth was made, once, in the order met.
  const std::vector<PresetSubstitution>& Substitutions() const;

  int SampleRate() const { return sampleRate_; }
  const std::string& SoundFontPath() const { return soundFontPath_; }

 private:
  struct Handles;
  // A new synth without a SoundFont; null, and the message, when it cannot be made.
  static std::unique_ptr<Handles> MakeHandles(const FluidApi& fluid, const SynthSettings& settings,
                                              const FluidErrors& errors, Messages& messages);
  Synth(std::unique_ptr<Handles> handles, int sampleRate, std::string soundFontPath);
  std::unique_ptr<Handles> handles_;
  int sampleRate_;
  std::string soundFontPath_;
};

// FluidSynth's error lines raised on this thread while a FluidErrors lives are
// gathered into it (outside one they are dropped): the detail for a message.
class FluidErrors {
 public:
  FluidErrors();
  ~FluidErrors();
  FluidErrors(const FluidErrors&) = delete;
  FluidErrors& operator=(const FluidErrors&) = delete;
  // The lines gathered so far, joined by CR LF; "" when none.
  std::string Text() const { return lines_; }
  void Add(const char* line);

 private:
  std::string lines_;
  FluidErrors* outer_;
};
