/*
 * Answers which notes lie in a tick span, under a point or behind a record, using binary searches
 * over the song's note order. The constructor builds a running maximum of end ticks parallel to
 * song.notes, and the queries read both together. Changing the notes afterwards therefore calls
 * for a new index.
 */
#include "song/note_index.h"

#include <algorithm>
#include <limits>

#include "common/large_pages.h"

namespace song {

// End ticks 10, 50, 20 are stored as 10, 50, 50: never decreasing, as the binary search in
// Candidates requires.
NoteIndex::NoteIndex(const Song& song) : song_(&song) {
  latestEnd_.reserve(song.notes.size());
  PreferLargePages(latestEnd_);
  std::int64_t latest = std::numeric_limits<std::int64_t>::min();
  for (const Note& n : song.notes) {
    latest = std::max(latest, n.endTick);
    latestEnd_.push_back(latest);
  }
}

// With notes 0-10, 5-50 and 15-20, the span [30, 40] gives the run [1, 3). The third note is in it
// though it ended at 20, so callers still need Overlaps.
NoteRange NoteIndex::Candidates(std::int64_t first, std::int64_t last) const {
  if (song_ == nullptr || last < first) return {};
  const std::vector<Note>& notes = song_->notes;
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
  // Walking backwards makes the first match the one that starts last.
  for (std::size_t i = range.end; i > range.begin; --i) {
    const Note& n = song_->notes[i - 1];
    if (n.key == key && ((channels >> n.channel) & 1) != 0 && Overlaps(n, first, last))
      return static_cast<std::int32_t>(i - 1);
  }
  return -1;
}

// A note-off that ended nothing matches no offIndex and gives -1, as do records that are not
// notes.
std::int32_t NoteIndex::NoteOfRecord(std::int32_t recordIndex) const {
  if (song_ == nullptr || recordIndex < 0 || static_cast<std::size_t>(recordIndex) >= song_->events.size()) return -1;
  const Event& e = song_->events[static_cast<std::size_t>(recordIndex)];
  if (e.kind != EventKind::NoteOn && e.kind != EventKind::NoteOff) return -1;
  // The notes are in the order of their note-on records: every note-on is one's.
  const std::vector<Note>& notes = song_->notes;
  // Finds the first note whose note-on is at or after the record; for a note-off, all notes before
  // that point started earlier.
  const auto at = std::lower_bound(notes.begin(), notes.end(), recordIndex,
                                   [](const Note& n, std::int32_t record) { return n.onIndex < record; });
  if (e.kind == EventKind::NoteOn)
    return at != notes.end() && at->onIndex == recordIndex ? static_cast<std::int32_t>(at - notes.begin()) : -1;
  // A note-off ends a note that started before it and lasts to its tick: back from
  // there, as long as a note so far could still sound at that tick.
  for (auto i = at - notes.begin(); i > 0 && latestEnd_[static_cast<std::size_t>(i - 1)] >= e.tick; --i)
    if (notes[static_cast<std::size_t>(i - 1)].offIndex == recordIndex) return static_cast<std::int32_t>(i - 1);
  return -1;
}

}  // namespace song
