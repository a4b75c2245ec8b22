#pragma once
// The tool's commands, written once against Ui.
#include <cstddef>
#include <string>

#include "app/ui.h"
#include "bank/song_bank.h"
#include "common/bytes.h"
#include "common/file_io.h"
#include "common/options.h"

struct AppState {
  SongBank bank;
  ConversionOptions options;
  bool useLongTitles = false;  // song names from the long title list
  int selectedSong = -1;       // -1 when no song is selected
  // Where the commands read and write their files (the library itself is read
  // by LoadBank).
  Disk* disk = &RealDisk();
};

// Filters of the choosers.
inline const char* const kFilterLibraryOpen = "Tarrow Midi DLL (MIDIOUT.DLL)|MIDIOUT*.DLL|All DLL Files (*.dll)|*.dll";
inline const char* const kFilterLibrarySave = "DLL Files (*.dll)|*.dll";
inline const char* const kFilterMid = "Standard MIDI Files (*.mid)|*.mid";
inline const char* const kFilterBin = "Tarrow Binary MIDIs (*.bin)|*.bin";
inline const char* const kFilterPacked = "Tarrow Compressed MIDIs (*.bin; *.cmp)|*.cmp; *.bin";
inline const char* const kFilterSysEx = "SysEx Data File (*.syx)|*.syx";
inline const char* const kFilterAll = "All files (*.*)|*";

// True while the bank holds edits that Save DLL has not written: the discard
// questions ask then, and the window's title carries its modified mark.
bool HasUnsavedWork(const AppState& state);

// true = go on. Asks "You made changes. " + text when a song is modified.
bool ConfirmDiscardChanges(AppState& state, Ui& ui, const std::string& text);
// The close check of the window: ConfirmDiscardChanges with the quit question.
bool ConfirmClose(AppState& state, Ui& ui);

// 0 when the file can be written, -1 when the user gave up ("Save cancelled." shown).
// Nothing is created: the write itself makes the file. `inBatch`: the name is one
// of a batch's, which must be absent or a regular file.
int PrepareOutputFile(Ui& ui, const std::string& path, Disk& disk = RealDisk(), bool inBatch = false);

void OpenDll(AppState& state, Ui& ui);
void SaveDll(AppState& state, Ui& ui);

void DumpInitData(AppState& state, Ui& ui);
void InsertInitData(AppState& state, Ui& ui);

void DumpSong(AppState& state, Ui& ui, bool asMid);
void InsertSong(AppState& state, Ui& ui, bool asMid);
void ResetTrack(AppState& state, Ui& ui);

void DumpAllSongs(AppState& state, Ui& ui, bool asMid);
void ReplaceAllSongs(AppState& state, Ui& ui, bool asMid);

void ConvertFile(AppState& state, Ui& ui, bool toBin);
void PackFile(AppState& state, Ui& ui, bool pack);

// Helpers the commands share, for front ends that write or read files of their own.
// Reads a whole input file; on failure shows "Error reading file!" with the
// system's error (and `suffix` after it) and returns false.
bool ReadInputFile(Ui& ui, const std::string& path, ByteBuffer& out, const std::string& suffix = "",
                   Disk& disk = RealDisk());
// Writes `size` bytes of `data` as the whole new content of `path`, safely (the old
// file stays intact on failure), as a name of `batch` when one is given; on failure
// shows "Error saving file!" with the system's error (and `suffix` after it) and
// returns false. Warns when the replaced file's other names (hard links) keep its
// old content, or when it could not keep its owner and group.
bool WriteOutputFile(Ui& ui, const std::string& path, const ByteBuffer& data, std::size_t size,
                     const std::string& suffix = "", Disk& disk = RealDisk(), OutputBatch* batch = nullptr);
