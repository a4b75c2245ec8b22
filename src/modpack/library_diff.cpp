/*
 * Compares two song banks id by id, cheapest test first: equal packed bytes settle a song, and
 * only the others are unpacked and compared. The init-data follows once, in decoded form.
 */
#include "modpack/library_diff.h"

#include <algorithm>

#include "bank/init_data.h"
#include "modpack/mod_pack.h"

namespace {

// False means undecided, not different: a negative size or a short buffer merely sends the song on
// to unpacking.
bool SamePackedBytes(const SongSlot& a, const SongSlot& b) {
  if (a.size != b.size || a.size < 0) return false;
  const auto size = static_cast<std::size_t>(a.size);
  return a.data.size() >= size && b.data.size() >= size &&
         std::equal(a.data.begin(), a.data.begin() + a.size, b.data.begin());
}

}  // namespace

LibraryDifference DiffLibraries(const SongBank& a, const SongBank& b) {
  LibraryDifference diff;
  const int count = std::min(a.songCount, b.songCount);
  for (int id = 0; id < count; ++id) {
    const auto i = static_cast<std::size_t>(id);
    // Most songs of two related libraries are the very same bytes.
    if (SamePackedBytes(a.slots[i], b.slots[i])) continue;
    SongDifference song{id, SongSequence(a.slots[i]), SongSequence(b.slots[i])};
    // Both must unpack to be skipped, so a song that unpacks in neither bank is still listed.
    if (song.a && song.b && *song.a == *song.b) continue;
    diff.songs.push_back(std::move(song));
  }
  diff.initData = DecodeInitDataBlock(a.image) != DecodeInitDataBlock(b.image);
  return diff;
}
