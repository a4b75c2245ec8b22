/*
 * Encodes stereo float tones in each available audio format and decodes the bytes again with
 * libsndfile, straight from memory, to compare rate, channels, samples and loop data. An encoder
 * is opened, given interleaved frames in one or more writes, and then finished, which fills the
 * byte buffer. Decode reads that buffer through callbacks that share a Reader as their position.
 * The remaining tests look formats up by path and name and check that an impossible sample rate is
 * refused with a message.
 */
#include "play/audio_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Reads an encoded file back from memory with libsndfile.
struct Decoded {
  // Stays 0, like the channels, when libsndfile cannot open the bytes, so a failed decode shows up
  // as a wrong rate.
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;
};

// The read position for the callbacks. It only points at the bytes, which must outlive the
// decoding.
struct Reader {
  const ByteBuffer* bytes;
  sf_count_t at = 0;
};

Decoded Decode(const ByteBuffer& bytes) {
  // The lambdas capture nothing, as they must to become C function pointers; their state comes in
  // through the void pointer. libsndfile's order is length, seek, read, write, tell.
  SF_VIRTUAL_IO io{
      [](void* d) { return static_cast<sf_count_t>(static_cast<Reader*>(d)->bytes->size()); },
      [](sf_count_t offset, int whence, void* d) {
        auto* r = static_cast<Reader*>(d);
        r->at = (whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? r->at
                                      : static_cast<sf_count_t>(r->bytes->size())) +
                offset;
        return r->at;
      },
      [](void* out, sf_count_t count, void* d) {
        auto* r = static_cast<Reader*>(d);
        // Clamps to what is left: at 90 of 100 bytes a request for 64 gives 10. Past the end the
        // difference is negative and becomes 0, which libsndfile takes as end of file.
        const sf_count_t n =
            std::max<sf_count_t>(0, std::min(count, static_cast<sf_count_t>(r->bytes->size()) - r->at));
        if (n > 0) std::memcpy(out, r->bytes->data() + r->at, static_cast<std::size_t>(n));
        r->at += n;
        return n;
      },
      [](const void*, sf_count_t, void*) { return sf_count_t{0}; },
      [](void* d) { return static_cast<Reader*>(d)->at; },
  };
  Reader reader{&bytes};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
  Decoded decoded;
  if (!file) return decoded;
  decoded.rate = info.samplerate;
  decoded.channels = info.channels;
  decoded.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  // Counts frames, not floats: 20000 stereo frames fill the 40000 floats reserved above.
  sf_readf_float(file, decoded.samples.data(), info.frames);
  sf_close(file);
  return decoded;
}

TEST(AudioFileTest, EncodedFilesReadBackAsWritten) {
  constexpr int kRate = 32000;
  constexpr int kFrames = 20000;
  std::vector<float> tone(2 * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    tone[static_cast<std::size_t>(2 * i)] = 0.5f * static_cast<float>(std::sin(i * 0.05));
    tone[static_cast<std::size_t>(2 * i + 1)] = -0.25f;
  }
  // The left sample of frame 5, as even indexes are left and odd ones right.
  tone[10] = 3.0f;  // beyond full scale: clips instead of wrapping round
  for (const AudioFormatInfo& info : AudioFormats()) {
    if (!AudioFormatAvailable(info.format)) continue;
    SCOPED_TRACE(std::string(info.name));
    Messages messages;
    std::unique_ptr<AudioEncoder> encoder = AudioEncoder::Open(info.format, kRate, messages);
    ASSERT_TRUE(encoder);
    // In uneven pieces, as the renderer hands them over.
    ASSERT_TRUE(encoder->Write(tone.data(), 777));
    // The pointer moves by floats, 2 * 777 = 1554, while the count is in frames, 19223 remaining.
    ASSERT_TRUE(encoder->Write(tone.data() + 2 * 777, kFrames - 777));
    ByteBuffer file;
    ASSERT_TRUE(encoder->Finish(file, messages));
    EXPECT_TRUE(messages.empty());
    const Decoded decoded = Decode(file);
    EXPECT_EQ(decoded.rate, kRate);
    EXPECT_EQ(decoded.channels, 2);
    ASSERT_EQ(decoded.samples.size(), tone.size());
    // Ogg Vorbis is lossy and needs a wide margin; 1/16384 is two steps of a 16-bit sample.
    const double tolerance = info.format == AudioFormat::Ogg ? 0.1 : 1.0 / 16384;
    EXPECT_NEAR(decoded.samples[10], 1.0, info.format == AudioFormat::Ogg ? 0.3 : tolerance);
    double worst = 0;
    // Skips 100 floats at either end, and with them the clipped sample 10, which would differ by
    // about 2. Adding to i avoids subtracting from an unsigned size.
    for (std::size_t i = 100; i + 100 < tone.size(); ++i)
      worst = std::max(worst, double{std::fabs(decoded.samples[i] - tone[i])});
    EXPECT_LT(worst, tolerance);
  }
  // Unavailable formats are skipped in the loop, so these two lines make sure that WAV and FLAC
  // were really tested.
  EXPECT_TRUE(AudioFormatAvailable(AudioFormat::Wav));
  EXPECT_TRUE(AudioFormatAvailable(AudioFormat::Flac));
}

// The file of `tone` in `format`, with or without a loop stored in it.
ByteBuffer Encoded(AudioFormat format, const std::vector<float>& tone, std::optional<AudioLoop> loop) {
  Messages messages;
  std::unique_ptr<AudioEncoder> encoder = AudioEncoder::Open(format, 22050, messages, loop);
  EXPECT_TRUE(encoder);
  ByteBuffer file;
  if (!encoder) return file;
  EXPECT_TRUE(encoder->Write(tone.data(), static_cast<std::int64_t>(tone.size() / 2)));
  EXPECT_TRUE(encoder->Finish(file, messages));
  return file;
}

// A loop in the file changes nothing of its audio, and the same audio gives the
// same bytes: Ogg's stream serial too is no longer drawn from the clock.
TEST(AudioFileTest, LoopsAreStoredBesideTheSameAudio) {
  std::vector<float> tone(2 * 30000);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * static_cast<float>(std::sin(0.01 * double(i)));
  // Start and length in frames: the loop ends at 22800, inside the tone's 30000.
  const AudioLoop loop{10000, 12800};
  for (const AudioFormatInfo& info : AudioFormats()) {
    if (!AudioFormatAvailable(info.format)) continue;
    SCOPED_TRACE(std::string(info.name));
    const ByteBuffer plain = Encoded(info.format, tone, std::nullopt);
    const ByteBuffer tagged = Encoded(info.format, tone, loop);
    EXPECT_EQ(Encoded(info.format, tone, std::nullopt), plain);
    EXPECT_EQ(Encoded(info.format, tone, loop), tagged);
    // Without this, an encoder that dropped the loop would still pass the comparison of samples
    // below.
    EXPECT_NE(tagged, plain);
    EXPECT_EQ(Decode(tagged).samples, Decode(plain).samples);
    const std::string text(tagged.begin(), tagged.end());
    if (info.format == AudioFormat::Wav) {
      EXPECT_NE(text.find("smpl"), std::string::npos);
    } else {
      EXPECT_NE(text.find("LOOPSTART=10000"), std::string::npos);
      EXPECT_NE(text.find("LOOPLENGTH=12800"), std::string::npos);
    }
  }
}

TEST(AudioFileTest, FormatsByNameAndExtension) {
  struct Case {
    const char* path;
    std::optional<AudioFormat> format;
  };
  const Case cases[] = {
      {"song.wav", AudioFormat::Wav}, {"dir.x/Song.WAV", AudioFormat::Wav},
      {"a.flac", AudioFormat::Flac},  {"a.Ogg", AudioFormat::Ogg},
      {"a.mp3", std::nullopt},        {"wav", std::nullopt},
      {"a.wav.txt", std::nullopt},    {"", std::nullopt},
  };
  // Only the last extension counts, in any case, and a bare "wav" without a dot has none.
  for (const Case& c : cases) EXPECT_EQ(AudioFormatOfPath(c.path), c.format) << c.path;
  EXPECT_EQ(AudioFormatNamed("flac"), AudioFormat::Flac);
  EXPECT_EQ(AudioFormatNamed("FLAC"), AudioFormat::Flac);
  EXPECT_EQ(AudioFormatNamed(".flac"), std::nullopt);
  EXPECT_EQ(AudioFormatNamed("mid"), std::nullopt);
  // Only the first nine characters are compared, since what follows depends on whether Ogg is
  // available.
  EXPECT_EQ(AvailableAudioFormatNames().substr(0, 9), "wav, flac");
}

TEST(AudioFileTest, RateTheFormatCannotTakeIsRefused) {
  Messages messages;
  EXPECT_EQ(AudioEncoder::Open(AudioFormat::Flac, 1'000'000, messages), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text.substr(0, 34), "Cannot write flac audio at 1000000");
}

}  // namespace
