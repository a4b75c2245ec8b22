#pragma once
// One song as two libraries hold it, and what differs between the two: its loop,
// its length, its records, the channels it plays on. What `diff` shows of a song.
#include <optional>

#include "common/bytes.h"
#include "song/facts.h"

namespace song {

struct SongSides {
  int id = 0;
  // The facts of each side; none where the song does not unpack or is no sequence
  // the song model reads.
  std::optional<SongFacts> a;
  std::optional<SongFacts> b;
};

// The facts of both sides of a song, given the sequences each side unpacks to
// (none where it does not), in bars of `beatsPerBar` quarter notes.
SongSides CompareSong(int id, const std::optional<ByteBuffer>& a, const std::optional<ByteBuffer>& b,
                      std::int32_t beatsPerBar = kDefaultBeatsPerBar);

struct SongChanges {
  bool unreadable = false;  // a side has no facts: nothing more is compared
  bool loop = false;        // looping or not, or the loop's start or end tick
  bool length = false;      // the tick of the last record
  bool records = false;     // the number of records
  bool channels = false;    // the channels with channel messages
  // Nothing of the above: the events differ all the same.
  bool OnlyEvents() const { return !unreadable && !loop && !length && !records && !channels; }
};
SongChanges ChangesOf(const SongSides& sides);

}  // namespace song
