#pragma once
// A song model of hand-made records, for the song tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sequence/bin_sequence.h"
#include "song/song.h"
#include "support/records.h"

// The song of `records` at `division`, with the loop flag set and the loop start
// at record 0; a sequence the model refuses fails the test that builds it.
inline song::Song BuildTestSong(std::int32_t division, const std::vector<bin::Record>& records) {
  song::SongResult r = song::BuildSong(bin::MakeSequence(division, records, 1, 0));
  EXPECT_TRUE(r.ok()) << r.error;
  return r.song;
}
