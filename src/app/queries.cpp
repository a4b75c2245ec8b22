/*
 * Lists the songs of the loaded bank with their names, sizes and loop state, unpacking each one to
 * find out.
 */
#include "app/queries.h"

#include "codec/lzss.h"
#include "sequence/bin_sequence.h"

std::vector<SongListing> ListSongs(const AppState& state) {
  std::vector<SongListing> songs;
  if (!IsLoaded(state.bank)) return songs;
  for (int id = 0; id < state.bank.songCount; ++id) {
    const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id)];
    SongListing song;
    song.id = id;
    song.name = SongName(id, state.useLongTitles);
    song.packedSize = slot.size;
    ByteBuffer bin;
    const std::int32_t length = DecompressSong(slot.size, slot.data, bin);
    std::uint32_t loopFlag = 0;
    // A song that fails here is still listed, with its packed size, so that an entry's index stays
    // its id.
    if (length > 0 && ReadU32LE(bin, bin::kLoopFlagOffset, loopFlag)) {
      song.unpacks = true;
      song.unpackedLength = length;
      song.loops = loopFlag != 0;
    }
    songs.push_back(std::move(song));
  }
  return songs;
}
