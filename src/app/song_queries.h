#pragma once
// The songs the views look at: a slot of the loaded library as it stands, or a
// BIN or MIDI file; and the import of a MIDI file as a dry run, for its report.
// Nothing here changes the bank or writes a file.
#include <string>

#include "app/commands.h"
#include "import/import_report.h"
#include "song/song.h"

// Slot `id` of the loaded library as it now holds it. The error says why it cannot
// be shown: "No DLL loaded!", "Error decompressing data!", or the model's refusal.
song::SongResult SongOfSlot(const AppState& state, int id);

// The song of a BIN or MIDI file (told apart by their content; a MIDI file is
// imported with the import options first, so the song is what the game would
// play, and `report` says what the import did when given). Shows the failure and
// returns false.
bool SongOfFile(const AppState& state, Ui& ui, const std::string& path, song::Song& out,
                ImportReport* report = nullptr);

// The import of the MIDI file at `path` with the import options, as Insert File
// would run it, for its report alone: no library is needed or touched and no file
// is written. Shows the converter's messages; false when the import fails (the
// report then holds what was known when it stopped).
bool CheckMidiFile(const AppState& state, Ui& ui, const std::string& path, ImportReport& report);
