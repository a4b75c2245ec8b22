#pragma once
// How two libraries differ: song by song, by their BIN sequences as they unpack
// (two packings of one sequence are one song, as a mod pack hashes them), and in
// the SysEx init-data, by its messages. The building block of a mod pack and of
// `tarrow-midi diff`.
#include <optional>
#include <vector>

#include "bank/song_bank.h"
#include "common/bytes.h"

struct SongDifference {
  int id = 0;
  // The sequence each library holds, as it unpacks; none where it does not.
  std::optional<ByteBuffer> a;
  std::optional<ByteBuffer> b;
};

struct LibraryDifference {
  std::vector<SongDifference> songs;  // the songs that differ, in id order
  bool initData = false;              // the SysEx init-data's messages differ
  bool Empty() const { return songs.empty() && !initData; }
};

// The songs whose packed bytes differ and whose sequences differ (or do not both
// unpack), and whether the SysEx messages differ. Both banks must be loaded.
LibraryDifference DiffLibraries(const SongBank& a, const SongBank& b);
