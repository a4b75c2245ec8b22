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
#include "support/records.h"
#include "support/test_support.h"

namespace playtest {

using namespace rec;

inline Record Program(std::int32_t delta, int channel, int program) { return Ch(delta, 0xC0 | channel, program, 0); }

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
