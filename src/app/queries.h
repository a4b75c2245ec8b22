#pragma once
// What the tool reports about a loaded library without changing it.
#include <cstdint>
#include <vector>

#include "app/commands.h"

// One song of the list: its name as the list shows it, the packed size in the
// library and, when the song unpacks, its BIN length and whether it loops.
struct SongListing {
  int id = 0;
  std::string name;
  std::int32_t packedSize = 0;
  bool unpacks = false;  // false: the two fields below are not known
  std::int32_t unpackedLength = 0;
  bool loops = false;
};

// Every song of the loaded library, in id order; empty when none is loaded.
std::vector<SongListing> ListSongs(const AppState& state);
