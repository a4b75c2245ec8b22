#pragma once
// The mod-pack commands of the "Dump/Replace all" menu: Export changes writes what
// the bank changes against an original library into a pack folder; Apply changes
// replaces songs from a pack, after checking that each was made from the song the
// library holds and that no file of the pack was altered.
#include "app/commands.h"

inline const char* const kFilterOriginalLibrary =
    "Original Tarrow Midi DLL (MIDIOUT.DLL)|MIDIOUT*.DLL|All DLL Files (*.dll)|*.dll";
inline const char* const kFilterManifest = "Mod Pack Manifest (manifest.json)|manifest.json";
inline const char* const kApplyChangesEditName = "Apply Changes";

// Asks for the original library, then for the pack folder; writes the changed
// songs, the SysEx file and the manifest there, and sums up what it wrote.
void ExportChanges(AppState& state, Ui& ui);

// Asks for the pack's manifest; refuses a damaged manifest and any pack file that
// is missing, not a plain file, too large or altered; asks before applying songs
// made from other songs than the library holds (No applies nothing). Applies the
// whole pack as one edit and sums up.
enum class ApplyResult {
  Applied,
  NotApplied,  // cancelled, or refused with a message
  Declined,    // the pack was made from other songs, and the answer was No
  Unchanged,   // nothing to do, as a note says: the pack holds no changes, or the library holds them all
};
ApplyResult ApplyChanges(AppState& state, Ui& ui);
