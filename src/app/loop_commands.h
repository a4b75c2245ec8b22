#pragma once
// A song's loop: set anew on a song of the library, and the loops its repeats
// suggest, for a song of the library or a MIDI file.
#include <cstdint>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/options.h"
#include "sequence/bar_map.h"
#include "song/suggest.h"

// The name of the edit: "Apply Loop FM 04".
std::string ApplyLoopEditName(int id);
inline const char* const kLoopAppliedStatus = "Loop applied.";

// The bars of song `id` of the loaded library: a BIN sequence keeps no time
// signature, so bars of `beatsPerBar` quarter notes at the song's division. False,
// the failure shown, when the song does not unpack.
bool SongBars(const AppState& state, Ui& ui, int id, std::int32_t beatsPerBar, bin::BarMap& bars);

// Gives the selected song the loop `choice` counted in `bars` (SetSongLoop, with
// the import's loop-point fixing option), packed again the way the options ask,
// as one edit: the song is modified, the status says kLoopAppliedStatus. A choice
// the song cannot take is shown and changes nothing. True when the loop was set.
bool ApplyLoop(AppState& state, Ui& ui, const LoopChoice& choice, const bin::BarMap& bars);

// Where a song could loop, and the bars the suggestions are counted in.
struct LoopSuggestions {
  std::vector<song::LoopSuggestion> suggestions;  // best first
  bin::BarMap bars;
};
// Of song `id` of the loaded library, in bars of `beatsPerBar` quarter notes.
bool SuggestSongLoops(const AppState& state, Ui& ui, int id, std::int32_t beatsPerBar, LoopSuggestions& out);
// Of a MIDI file, in the bars of its time signatures: imported without a loop, so
// that nothing after its loop markers is cut, with the other import options.
bool SuggestFileLoops(const AppState& state, Ui& ui, const std::string& path, LoopSuggestions& out);
