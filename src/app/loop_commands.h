#pragma once
// A song's loop: set anew on a song of the library, and the loops its repeats
// suggest, for a song of the library or a MIDI file.
#include <cstdint>
#include <string>
#include <vector>

#include "app/commands.h"
#include "import/loop_choice.h"
#include "sequence/bar_map.h"
#include "song/facts.h"
#include "song/suggest.h"

// The name of the edit: "Apply Loop FM 04".
std::string ApplyLoopEditName(int id);
inline const char* const kLoopAppliedStatus = "Loop applied.";

// The loop the song window sets: from tick `startTick` to tick `endTick`.
LoopChoice TickLoopChoice(std::int64_t startTick, std::int64_t endTick);

// Song `id`'s sequence as ApplyLoop gives it the loop `choice`, before it is
// packed: the slot's song unpacked, then SetSongLoop with the import's loop-point
// fixing option, the choice counted in bars of `beatsPerBar` quarter notes at the
// song's division (a BIN sequence keeps no time signature). The bank is not
// touched. False, with the message that says why in `why`, when the song does not
// unpack or cannot take the loop.
bool SequenceWithLoop(const AppState& state, int id, const LoopChoice& choice, std::int32_t beatsPerBar,
                      ByteBuffer& bin, Message& why);

// Gives the selected song the loop `choice` (SequenceWithLoop), packed again the
// way the options ask, as one edit: the song is modified, the status says
// kLoopAppliedStatus. A choice the song cannot take is shown and changes nothing.
// True when the loop was set.
bool ApplyLoop(AppState& state, Ui& ui, const LoopChoice& choice, std::int32_t beatsPerBar);

// Where a song could loop, and the bars the suggestions are counted in.
struct LoopSuggestions {
  std::vector<song::LoopSuggestion> suggestions;  // best first
  bin::BarMap bars;
};
// Of song `id` of the loaded library, in bars of `beatsPerBar` quarter notes.
bool SuggestSongLoops(const AppState& state, Ui& ui, int id, std::int32_t beatsPerBar, LoopSuggestions& out);
// Of a MIDI file, in the bars of its time signatures: imported without a loop, so
// that nothing after its loop markers is cut, with the other import options; or of
// a BIN file (told apart by its content), in bars of `beatsPerBar` quarter notes.
bool SuggestFileLoops(const AppState& state, Ui& ui, const std::string& path, LoopSuggestions& out,
                      std::int32_t beatsPerBar = song::kDefaultBeatsPerBar);
