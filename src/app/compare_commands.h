#pragma once
// The loaded library beside another one: which songs and whether the SysEx
// init-data differ, and one song copied back from the other library as it is
// packed there (Reset Track for a song of another library: the slot takes the
// other library's bytes as they are, so the library does not grow as a dump and
// an insert would make it).
#include <string>
#include <vector>

#include "app/commands.h"
#include "song/compare.h"

struct LibraryComparison {
  std::string other;                   // the second library's path
  std::vector<song::SongSides> songs;  // the songs that differ, in id order
  bool initData = false;               // the SysEx init-data's messages differ
};

// Asks for the other library and compares the loaded one (the first side) with it
// (the second), the songs' bars counted in `beatsPerBar` quarter notes. Shows why
// the other library cannot be loaded and returns false.
bool CompareLibraries(const AppState& state, Ui& ui, std::int32_t beatsPerBar, LibraryComparison& out);

inline const char* const kSongRestoredStatus = "Song restored.";
// Asks for the other library and gives the selected song the packed bytes that
// library holds in its slot, as one edit ("Restore FM 04"). A song there that does
// not unpack is refused; the other library is never saved over.
void RestoreSongFrom(AppState& state, Ui& ui);
std::string RestoreSongEditName(int id);  // "Restore FM 04"
