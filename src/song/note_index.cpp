/*
 * Builds two lookup tables over a finished Song, then answers queries by binary search, a backward
 * scan of the candidates or a direct index. The tables are filled once, in the constructor, so a
 * song whose notes or events change afterwards needs a new index.
 */
#include "song/note_index.h"

#include <algorithm>
#include <limits>

namespace song {

NoteIndex::NoteIndex(const Song& song) : song_(&song) {
  latestEnd_.reserve(song.notes.size());
  std::int64_t latest = std::numeric_limits<std::int64_t>::min();
  for (const Note& n : song.notes) {
    latest = std::max(latest, n.endTick);
    latestEnd_.push_back(latest);
  }
  noteOfRecord_.assign(song.events.size(), -1);
  for (std::size_t i = 0; i < song.notes.size(); ++i) {
    const Note& n = song.notes[i];
    // offIndex is -1 for a note closed at the end of the song, and the range test skips it.
    for (const std::int32_t record : {n.onIndex, n.offIndex})
      if (record >= 0 && static_cast<std::size_t>(record) < noteOfRecord_.size())
        noteOfRecord_[static_cast<std::size_t>(record)] = static_cast<std::int32_t>(i);
  }
}

NoteRange NoteIndex::Candidates(std::int64_t first, std::int64_t last) const {
  if (song_ == nullptr || last < first) return {};
  const std::vector<Note>& notes = song_->notes;
  // The running maximum never decreases, as lower_bound requires. Notes 0-10, 2-4 and 6-8 give 10,
  // 10, 10, so first = 5 starts at note 0.
  const auto begin = std::lower_bound(latestEnd_.begin(), latestEnd_.end(), first) - latestEnd_.begin();
  const auto end = std::upper_bound(notes.begin(), notes.end(), last,
                                    [](std::int64_t tick, const Note& n) { return tick < n.startTick; }) -
                   notes.begin();
  if (end <= begin) return {};
  return {static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

std::int32_t NoteIndex::NoteAt(std::int64_t first, std::int64_t last, int key, std::uint16_t channels) const {
  if (song_ == nullptr) return -1;
  const NoteRange range = Candidates(first, last);
  // Going backwards makes the first match the one that starts last.
  for (std::size_t i = range.end; i > range.begin; --i) {
    const Note& n = song_->notes[i - 1];
    if (n.key == key && ((channels >> n.channel) & 1) != 0 && Overlaps(n, first, last))
      return static_cast<std::int32_t>(i - 1);
  }
  return -1;
}

std::int32_t NoteIndex::NoteOfRecord(std::int32_t recordIndex) const {
  if (recordIndex < 0 || static_cast<std::size_t>(recordIndex) >= noteOfRecord_.size()) return -1;
  return noteOfRecord_[static_cast<std::size_t>(recordIndex)];
}

}  // namespace song
