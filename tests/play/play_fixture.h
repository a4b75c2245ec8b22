#pragma once
// Small songs made by hand, the demo library's songs, and the SoundFont the
// playback tests hear them through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/demo_songs.h"
#include "play/synth.h"
#include "sequence/bin_sequence.h"
#include "song/song.h"
#include "support/test_support.h"

namespace playtest {

using bin::Record;
constexpr bin::RecordType Channel = bin::RecordType::Channel;
constexpr bin::RecordType LoopMarker = bin::RecordType::LoopMarker;

inline Record On(std::int32_t delta, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity = 100) {
  return Record{delta, static_cast<std::uint8_t>(0x90 | channel), key, velocity, Channel};
}
inline Record Off(std::int32_t delta, std::uint8_t channel, std::uint8_t key) {
  return Record{delta, static_cast<std::uint8_t>(0x80 | channel), key, 64, Channel};
}
inline Record Program(std::int32_t delta, std::uint8_t channel, std::uint8_t program) {
  return Record{delta, static_cast<std::uint8_t>(0xC0 | channel), program, 0, Channel};
}
inline Record Mark(std::int32_t delta) { return Record{delta, 0, 0, 0, LoopMarker}; }
inline Record TempoSet(std::int32_t delta, std::uint32_t micros) { return bin::TempoRecord(delta, micros); }

inline song::Song Build(std::int32_t division, const std::vector<Record>& records) {
  song::SongResult r = song::BuildSong(bin::MakeSequence(division, records));
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}

// A song of the demo library, as the song model reads it.
inline song::Song DemoSongModel(int id) {
  song::SongResult r = song::BuildSong(DemoSong(id));
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}

#define TARROW_NEED_SOUNDFONT()                                       \
  do {                                                                \
    if (TestSoundFont().empty()) GTEST_SKIP() << "no test SoundFont"; \
  } while (0)

inline double Peak(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  double peak = 0;
  for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
    peak = std::max(peak, std::fabs(double{samples[i]}));
  return peak;
}

}  // namespace playtest
