#pragma once
// Finding notes fast: the notes that sound in a span of ticks (what a piano roll
// paints when it shows that span), the note at a tick and key (what a click hits),
// and the note a record starts or ends (what a selected event shows).
//
// The song's notes are in the order of their note-on records, so their start ticks
// never decrease. Beside them the index keeps, for every note, the latest end tick
// of the notes up to it. The notes that sound anywhere in [first, last] all lie in
// one run of that order: from the first note whose running latest end reaches
// `first` to the last note that starts by `last`; both ends are found by binary
// search, and the run holds every note sounding in the span plus the few that
// ended before it while a longer note started earlier still sounded. A view
// skips those with one comparison each.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/song.h"

namespace song {

// A run of song.notes indexes: [begin, end).
struct NoteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const NoteRange&) const = default;
};

class NoteIndex {
 public:
  NoteIndex() = default;
  // The song must outlive the index (it keeps a reference, not a copy).
  explicit NoteIndex(const Song& song);

  // The run of notes to look at for the ticks [first, last]: every note with
  // startTick <= last and endTick >= first lies in it.
  NoteRange Candidates(std::int64_t first, std::int64_t last) const;
  // Notes sounding at some tick of [first, last] (a note of no length counts at its tick).
  static bool Overlaps(const Note& note, std::int64_t first, std::int64_t last) {
    return note.startTick <= last && note.endTick >= first;
  }

  // The note of `key` on a channel of `channels` (bit n = channel n) that sounds in
  // [first, last] and starts last (the one painted on top); -1 when none.
  std::int32_t NoteAt(std::int64_t first, std::int64_t last, int key, std::uint16_t channels = 0xFFFF) const;

  // The note whose note-on or note-off is record `recordIndex`; -1 when none.
  std::int32_t NoteOfRecord(std::int32_t recordIndex) const;

 private:
  const Song* song_ = nullptr;
  std::vector<std::int64_t> latestEnd_;  // latestEnd_[i]: max endTick of notes 0..i
};

}  // namespace song
