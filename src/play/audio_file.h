#pragma once
// Audio files of rendered songs, encoded in memory by libsndfile: stereo,
// 16-bit PCM in WAV and FLAC, Vorbis in Ogg where this libsndfile has it.
// The bytes go to disk through the one safe write of the front end's flow, never
// from here.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/messages.h"

enum class AudioFormat { Wav, Flac, Ogg };

struct AudioFormatInfo {
  AudioFormat format;
  std::string_view name;       // as --format takes it: "wav"
  std::string_view extension;  // with its dot: ".wav"
  std::string_view title;      // for a chooser's filter: "WAV Audio Files"
};

// Every format the code knows, available or not.
std::span<const AudioFormatInfo> AudioFormats();
const AudioFormatInfo& InfoOf(AudioFormat format);
// True when libsndfile is loaded (on the first call); else false, and the
// message naming the package to install.
bool AudioFilesAvailable(Messages& messages);
// True when this libsndfile can write the format (false when there is none).
bool AudioFormatAvailable(AudioFormat format);
// The names of the available formats: "wav, flac, ogg".
std::string AvailableAudioFormatNames();

std::optional<AudioFormat> AudioFormatNamed(std::string_view name);
// The format of a file name's extension (any case); none for another extension.
std::optional<AudioFormat> AudioFormatOfPath(std::string_view path);

inline constexpr int kAudioChannels = 2;

// A loop stored in the file, in frames from its start, in the forms engines and
// looping players read: in WAV the loop of a `smpl` chunk (through libsndfile's
// instrument data; its end is the loop's last frame), in FLAC and Ogg Vorbis the
// comments LOOPSTART=start and LOOPLENGTH=length.
struct AudioLoop {
  std::int64_t start = 0;
  std::int64_t length = 0;
  bool operator==(const AudioLoop&) const = default;
};

// The same audio gives the same bytes, in every format: an Ogg file's stream
// serial, which libsndfile draws from the clock, is replaced by one taken from
// the encoded audio (see audio_tags.h).
class AudioEncoder {
 public:
  // Null (and a message) when the format cannot be written at that rate.
  static std::unique_ptr<AudioEncoder> Open(AudioFormat format, int sampleRate, Messages& messages,
                                            std::optional<AudioLoop> loop = std::nullopt);
  ~AudioEncoder();
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;

  // Makes room for a file of up to `frames` frames at once, so that it is not
  // copied as it grows (PCM formats; an Ogg file is a small part of that).
  void Reserve(std::int64_t frames);
  // Adds `frames` interleaved stereo frames (full scale is ±1; beyond it clips).
  bool Write(const float* interleaved, std::int64_t frames);
  // Ends the file and hands over its bytes; false (and a message) when encoding failed.
  bool Finish(ByteBuffer& out, Messages& messages);

 private:
  struct State;
  explicit AudioEncoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};
