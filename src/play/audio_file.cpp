/*
 * Encodes stereo float audio into a WAV, FLAC or Ogg file held in memory, by way of libsndfile.
 * The encoder opens a sound on a growing buffer that libsndfile reaches through callbacks, takes
 * samples block by block and, on finishing, closes the sound, adjusts the metadata and hands the
 * buffer over. A loop goes in at opening for WAV, but after closing for FLAC and Ogg. A failed
 * write sticks, and finishing reports it.
 */
#include "play/audio_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "play/audio_tags.h"
#include "play/sndfile_api.h"

namespace {

constexpr AudioFormatInfo kFormats[] = {
    {AudioFormat::Wav, "wav", ".wav", "WAV Audio Files"},
    {AudioFormat::Flac, "flac", ".flac", "FLAC Audio Files"},
    {AudioFormat::Ogg, "ogg", ".ogg", "Ogg Vorbis Audio Files"},
};

int SndfileFormat(AudioFormat format) {
  switch (format) {
    case AudioFormat::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::Ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  }
  // Reached just for a value outside the enum; 0 names no format, so sf_format_check turns it
  // down.
  return 0;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  // Without this test the iterator below would start before the text.
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

// The file libsndfile writes: a growing buffer with a position. Reads (the
// encoders read back headers they wrote) stay inside what was written.
struct MemoryFile {
  ByteBuffer bytes;
  sf_count_t position = 0;
};

sf_count_t FileLength(void* data) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(data)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  sf_count_t base = whence == SEEK_SET   ? 0
                    : whence == SEEK_CUR ? file->position
                                         : static_cast<sf_count_t>(file->bytes.size());
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  // A target before the start fails and leaves the position alone; one past the end is allowed.
  // With 100 bytes written, SEEK_END with -100 gives 0 and with -101 gives -1.
  if (offset < -base) return -1;
  file->position = base + offset;
  return file->position;
}

sf_count_t Read(void* ptr, sf_count_t count, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  // This also covers a position past the end, where the count below would be negative.
  if (count <= 0 || file->position >= size) return 0;
  const sf_count_t n = std::min(count, size - file->position);
  std::memcpy(ptr, file->bytes.data() + file->position, static_cast<std::size_t>(n));
  file->position += n;
  return n;
}

sf_count_t Write(const void* ptr, sf_count_t count, void* data) {
  auto* file = static_cast<MemoryFile*>(data);
  if (count <= 0) return 0;
  // Writing over earlier bytes keeps the size; only what passes the end grows it. With 100 bytes
  // and the position at 90, writing 20 gives 110.
  const auto end = static_cast<std::size_t>(file->position + count);
  if (end > file->bytes.size()) file->bytes.resize(end);
  std::memcpy(file->bytes.data() + file->position, ptr, static_cast<std::size_t>(count));
  file->position += count;
  return count;
}

sf_count_t Tell(void* data) { return static_cast<MemoryFile*>(data)->position; }

SF_VIRTUAL_IO g_memoryIo{FileLength, Seek, Read, Write, Tell};

}  // namespace

std::span<const AudioFormatInfo> AudioFormats() { return kFormats; }

const AudioFormatInfo& InfoOf(AudioFormat format) {
  for (const AudioFormatInfo& info : kFormats)
    if (info.format == format) return info;
  return kFormats[0];
}

bool AudioFilesAvailable(Messages& messages) { return Sndfile(messages) != nullptr; }

bool AudioFormatAvailable(AudioFormat format) {
  Messages unused;
  const SndfileApi* sndfile = Sndfile(unused);
  if (!sndfile) return false;
  // The check needs a full description, so a common rate is filled in; Open checks again with the
  // real one.
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = kAudioChannels;
  info.format = SndfileFormat(format);
  return sndfile->sf_format_check(&info) != 0;
}

std::string AvailableAudioFormatNames() {
  std::string names;
  for (const AudioFormatInfo& info : kFormats) {
    if (!AudioFormatAvailable(info.format)) continue;
    if (!names.empty()) names += ", ";
    names += info.name;
  }
  return names;
}

std::optional<AudioFormat> AudioFormatNamed(std::string_view name) {
  // Equal sizes turn the suffix test into a whole-name comparison without case: "WAV" matches,
  // "xwav" does not.
  for (const AudioFormatInfo& info : kFormats)
    if (info.name.size() == name.size() && EndsWithNoCase(name, info.name)) return info.format;
  return std::nullopt;
}

std::optional<AudioFormat> AudioFormatOfPath(std::string_view path) {
  for (const AudioFormatInfo& info : kFormats)
    if (EndsWithNoCase(path, info.extension)) return info.format;
  return std::nullopt;
}

namespace {

// The comments of a loop in FLAC and Ogg Vorbis.
std::vector<std::string> LoopComments(const std::optional<AudioLoop>& loop) {
  // With an empty list RewriteOggVorbis still replaces the serial but adds no comments.
  if (!loop) return {};
  return {"LOOPSTART=" + std::to_string(loop->start), "LOOPLENGTH=" + std::to_string(loop->length)};
}

}  // namespace

struct AudioEncoder::State {
  const SndfileApi* sndfile = nullptr;
  AudioFormat format = AudioFormat::Wav;
  std::optional<AudioLoop> loop;
  // libsndfile holds a pointer to this member from Open to sf_close, so the State must keep its
  // address; it lives on the heap and only its unique_ptr moves.
  MemoryFile file;
  SNDFILE* sound = nullptr;
  bool failed = false;
  std::vector<float> clipped;
  // Closes the sound of an encoder dropped before Finish, or when Open fails on the loop. The body
  // runs before the members are destroyed, so sf_close can still write into file.
  ~State() {
    if (sound) sndfile->sf_close(sound);
  }
};

AudioEncoder::AudioEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioEncoder::~AudioEncoder() = default;

std::unique_ptr<AudioEncoder> AudioEncoder::Open(AudioFormat format, int sampleRate, Messages& messages,
                                                 std::optional<AudioLoop> loop) {
  const SndfileApi* sndfile = Sndfile(messages);
  if (!sndfile) return nullptr;
  auto state = std::make_unique<State>();
  state->sndfile = sndfile;
  state->format = format;
  state->loop = loop;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = kAudioChannels;
  info.format = SndfileFormat(format);
  // The sound stays null when the format is refused as well as when opening fails, so the one test
  // below covers both.
  if (sndfile->sf_format_check(&info) != 0)
    state->sound = sndfile->sf_open_virtual(&g_memoryIo, SFM_WRITE, &info, &state->file);
  if (!state->sound) {
    std::string detail = sndfile->sf_strerror(nullptr);
    messages.push_back(Message("Cannot write " + std::string(InfoOf(format).name) + " audio at " +
                               std::to_string(sampleRate) + " Hz!" + kCrLf + detail));
    return nullptr;
  }
  if (loop && format == AudioFormat::Wav) {
    // libsndfile's loop end is the frame after the loop; the chunk gets the last one.
    SF_INSTRUMENT instrument{};
    instrument.gain = 1;
    instrument.basenote = 60;
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = static_cast<unsigned int>(loop->start);
    // A loop with start 1000 and length 500 passes 1500 here, and the chunk stores 1499.
    instrument.loops[0].end = static_cast<unsigned int>(loop->start + loop->length);
    instrument.loops[0].count = 0;  // for ever
    if (sndfile->sf_command(state->sound, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE) {
      messages.push_back(Message("Cannot write the loop points into the WAV file!"));
      return nullptr;
    }
  }
  return std::unique_ptr<AudioEncoder>(new AudioEncoder(std::move(state)));
}

void AudioEncoder::Reserve(std::int64_t frames) {
  if (state_->format == AudioFormat::Ogg || frames <= 0) return;
  // 16-bit samples, and room for the headers and FLAC's frame headers.
  const auto bytes = static_cast<std::size_t>(frames) * kAudioChannels * 2;
  // One second at 44100 Hz has 176400 bytes of samples, so 176400 + 2756 + 65536 = 244692 are
  // reserved. A longer file still grows past that.
  state_->file.bytes.reserve(bytes + bytes / 64 + 65536);
}

bool AudioEncoder::Write(const float* interleaved, std::int64_t frames) {
  // After a failure, further calls return false without touching libsndfile; an empty block is no
  // error.
  if (state_->failed || frames <= 0) return !state_->failed;
  // Full scale and beyond becomes the largest sample, in every format: PCM would
  // wrap round, and Vorbis would keep what a player then clips.
  const auto count = static_cast<std::size_t>(frames) * kAudioChannels;
  state_->clipped.resize(count);
  for (std::size_t i = 0; i < count; ++i) state_->clipped[i] = std::clamp(interleaved[i], -1.0f, 1.0f);
  if (state_->sndfile->sf_writef_float(state_->sound, state_->clipped.data(), frames) != frames) state_->failed = true;
  return !state_->failed;
}

bool AudioEncoder::Finish(ByteBuffer& out, Messages& messages) {
  const SndfileApi& sndfile = *state_->sndfile;
  // The error text must be read before sf_close, which frees the handle it belongs to.
  std::string detail = state_->failed ? sndfile.sf_strerror(state_->sound) : std::string();
  // Closing flushes the encoder and completes the headers, so it can fail after good writes. The
  // handle is gone by then, hence sf_strerror with null.
  if (sndfile.sf_close(state_->sound) != 0 && !state_->failed) {
    state_->failed = true;
    detail = sndfile.sf_strerror(nullptr);
  }
  // Keeps the destructor from closing the sound again. Neither Write nor Finish may be called
  // after this.
  state_->sound = nullptr;
  ByteBuffer& bytes = state_->file.bytes;
  // The tag functions parse a complete file, so they must run after sf_close. FLAC without a loop
  // stays as encoded, while Ogg is rewritten either way.
  if (!state_->failed && state_->format == AudioFormat::Flac && state_->loop &&
      !AddFlacComments(bytes, LoopComments(state_->loop))) {
    state_->failed = true;
    detail = "The FLAC file's metadata could not be read back.";
  }
  if (!state_->failed && state_->format == AudioFormat::Ogg &&
      !RewriteOggVorbis(bytes, OggSerialOf(bytes), LoopComments(state_->loop))) {
    state_->failed = true;
    detail = "The Ogg stream could not be read back.";
  }
  if (state_->failed) {
    messages.push_back(Message("Error encoding audio!" + (detail.empty() ? std::string() : kCrLf + detail)));
    return false;
  }
  // Reached on success alone; after a failure out keeps its former contents.
  out = std::move(bytes);
  return true;
}
