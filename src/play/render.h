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
// With `loader`, a synth holding that SoundFont on this thread, the fresh synth
// plays its SoundFont instead of loading the file again (the same bytes).
RenderedAudio RenderSongAudio(const song::Song& song, const std::string& soundFontPath, const RenderSettings& settings,
                              AudioFormat format, const RenderGoOn& goOn = {}, const Synth* loader = nullptr);

struct MeasuredSong {
  std::unique_ptr<LoudnessMeter> meter;  // the whole play measured, when ok
  std::vector<PresetSubstitution> substitutions;
  Messages messages;
  bool ok = false;
  bool cancelled = false;
};

// The loudness of the play RenderSongAudio would encode with the same settings.
MeasuredSong MeasureSongLoudness(const song::Song& song, const std::string& soundFontPath,
                                 const RenderSettings& settings, const RenderGoOn& goOn = {},
                                 const Synth* loader = nullptr);

// The SoundFonts of a batch of songs rendered one after another or side by
// side, each loaded once per worker: a worker takes a loader of the song's
// SoundFont, renders the song with a fresh synth that shares the loader's
// SoundFont (CreateSharing), and gives the loader back for the next song. The
// first loader of a file is loaded while the others wait for it; FluidSynth
// shares the samples of a file among all the synths that hold it, so every
// worker's loader uses that one copy. Any thread.
class SoundFontPool {
 public:
  // A loader of `path` (a free one, or one loaded now); null when the file does
  // not load (the song's own synth then says why).
  std::unique_ptr<Synth> Take(const std::string& path, int sampleRate);
  // Back after a song; dropped when its SoundFont was released meanwhile.
  void Give(std::unique_ptr<Synth> loader);
  // No song to come uses `path`: its loaders go (those in use when given back).
  void Release(const std::string& path);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Synth>> free_;
  std::vector<std::string> loaded_;  // loaded, and not released since
  std::vector<std::string> released_;
};

// True when `path` loads as a SoundFont; else false and the message why. The
// synth that tried is gone again when this returns.
bool SoundFontLoads(const std::string& path, int sampleRate, Messages& messages);

// The one line that says what a SoundFont lacked: "The SoundFont F has no bank 8
// (bank 0 was played instead) and no drum kit 16 (drum kit 0 was played instead)."
Message SubstitutionNote(const std::string& soundFontPath, const std::vector<PresetSubstitution>& substitutions);
// Adds what `more` lists and `into` lacks, in order.
void MergeSubstitutions(std::vector<PresetSubstitution>& into, const std::vector<PresetSubstitution>& more);
