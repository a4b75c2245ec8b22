#pragma once
// Offline rendering: a whole play of a song through a fresh synth, into samples,
// an encoded audio file or a loudness measurement. The same Renderer drives the
// real-time player.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/messages.h"
#include "play/audio_file.h"
#include "play/loudness.h"
#include "play/renderer.h"
#include "play/schedule.h"
#include "play/synth.h"
#include "song/song.h"

struct RenderSettings {
  int sampleRate = 44100;  // kMinSampleRate to kMaxSampleRate
  int loops = 2;           // loop passes before the fade, 1 or more
  double fadeSeconds = kDefaultFadeSeconds;
  // For game engines and looping players: the intro and the passes (at least
  // two) without a fade, the last pass's loop points stored in the file (see
  // AudioLoop). A song without a loop is written as without them.
  bool loopTags = false;
  double gainDb = 0;    // applied to every sample before the file is encoded
  bool effects = true;  // reverb and chorus
};

inline constexpr int kRenderBlockFrames = 4096;
// The longest file a render writes (it is made in memory): a song whose play
// would last longer is refused before anything is rendered.
inline constexpr double kMaxRenderSeconds = 3600;

// Renders the play `renderer` was set up for, from where it stands to its end,
// handing each block of interleaved stereo frames to `sink`; a sink that returns
// false ends the play early. Returns the frames rendered.
std::int64_t RenderPlay(Renderer& renderer, const std::function<bool(const float*, int)>& sink);

struct RenderedAudio {
  ByteBuffer file;  // the encoded file, when ok
  std::int64_t frames = 0;
  std::optional<AudioLoop> loop;  // the loop points stored in the file
  // What the SoundFont lacked and what was played instead.
  std::vector<PresetSubstitution> substitutions;
  Messages messages;  // why it failed
  bool ok = false;
  bool cancelled = false;  // `goOn` said no: not ok, and nothing to say
};

// Asked now and then while a song renders (on the rendering thread): false stops it.
using RenderGoOn = std::function<bool()>;

// The song as an audio file, rendered with a fresh synth loading `soundFontPath`
// (so the same song gives the same bytes every time, on any thread, in any order
// of songs). A play longer than kMaxRenderSeconds is refused with a message.
RenderedAudio RenderSongAudio(const song::Song& song, const std::string& soundFontPath, const RenderSettings& settings,
                              AudioFormat format, const RenderGoOn& goOn = {});

struct MeasuredSong {
  std::unique_ptr<LoudnessMeter> meter;  // the whole play measured, when ok
  std::vector<PresetSubstitution> substitutions;
  Messages messages;
  bool ok = false;
  bool cancelled = false;
};

// The loudness of the play RenderSongAudio would encode with the same settings.
MeasuredSong MeasureSongLoudness(const song::Song& song, const std::string& soundFontPath,
                                 const RenderSettings& settings, const RenderGoOn& goOn = {});

// Keeps SoundFonts loaded while a batch of songs is rendered one after another
// or side by side. FluidSynth shares the samples of a file among all the synths
// that load it while one of them holds it: each song's fresh synth then finds
// them loaded and reads none, and every worker's synth uses the one copy. A
// SoundFont is loaded by the first song that needs it (the others wait for it,
// so no two threads load it at once) and let go after the last. Any thread.
class SoundFontHold {
 public:
  // Holds `path` from now on, loading it unless it is held (a file that cannot
  // be loaded is not held: the song's own synth then says why).
  void Acquire(const std::string& path, int sampleRate);
  // Lets `path` go: no song to come uses it.
  void Release(const std::string& path);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Synth>> synths_;
};

// True when `path` loads as a SoundFont; else false and the message why. The
// synth that tried is gone again when this returns.
bool SoundFontLoads(const std::string& path, int sampleRate, Messages& messages);

// The one line that says what a SoundFont lacked: "The SoundFont F has no bank 8
// (bank 0 was played instead) and no drum kit 16 (drum kit 0 was played instead)."
Message SubstitutionNote(const std::string& soundFontPath, const std::vector<PresetSubstitution>& substitutions);
// Adds what `more` lists and `into` lacks, in order.
void MergeSubstitutions(std::vector<PresetSubstitution>& into, const std::vector<PresetSubstitution>& more);
