#pragma once
// Offline rendering: a whole play of a song through a fresh synth, into samples
// or an encoded audio file. The same Renderer drives the real-time player.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/bytes.h"
#include "common/messages.h"
#include "play/audio_file.h"
#include "play/renderer.h"
#include "play/schedule.h"
#include "song/song.h"

struct RenderSettings {
  int sampleRate = 44100;  // kMinSampleRate to kMaxSampleRate
  int loops = 2;           // loop passes before the fade, 1 or more
  double fadeSeconds = kDefaultFadeSeconds;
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
  Messages messages;  // why it failed
  bool ok = false;
};

// The song as an audio file, rendered with a fresh synth loading `soundFontPath`
// (so the same song gives the same bytes every time, on any thread). A play longer
// than kMaxRenderSeconds is refused with a message.
RenderedAudio RenderSongAudio(const song::Song& song, const std::string& soundFontPath, const RenderSettings& settings,
                              AudioFormat format);
