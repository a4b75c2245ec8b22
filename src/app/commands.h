#pragma once
// The tool's commands, written once against Ui.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/conversion_options.h"
#include "app/output_kinds.h"
#include "app/ui.h"
#include "bank/bank_edit.h"
#include "bank/song_bank.h"
#include "common/bytes.h"
#include "common/file_io.h"
#include "import/import_report.h"

struct AppState {
  SongBank bank;
  ConversionOptions options;
  bool useLongTitles = false;  // song names from the long title list
  int selectedSong = -1;       // -1 when no song is selected
  // Where the commands read and write their files, the library included.
  Disk* disk = &RealDisk();
  // The files read into the bank since it was loaded or saved: Save DLL never
  // writes the library over one of them.
  std::vector<std::string> bankInputs;
  // What the last Insert File or replace-all run imported from MIDI files, in the
  // order the songs were replaced; empty after a run that replaced none that way.
  std::vector<SongImport> lastImports;
};

// The import of the last run that made what slot `id` now holds; nullptr when
// the slot holds anything else (a later insert, a reset) or was not imported.
const SongImport* ImportOfSlot(const AppState& state, int id);

// The largest input file that the converters and the packer take (their lengths
// are signed 32-bit): a file of 2 GB or more is refused before it is read.
inline constexpr std::uint64_t kMaxConvertibleSize = 0x7FFFFFFF;

inline constexpr const char* kOutOfMemoryText =
    "Not enough memory for this command! It was stopped, and the library in memory is as it was before it.";

// Runs one command. When memory runs out anywhere in it, the command ends with
// kOutOfMemoryText, the state (bank, marks and all) as it was before the command;
// files are only ever replaced whole, so none is left half-written. The one place
// where an allocation failure is caught: every front end runs its commands here.
void RunGuarded(AppState& state, Ui& ui, const std::function<void()>& command);
// Runs `change`, a change of the bank, and hands what it did to the front end as
// one edit named `name` (nothing when the bank stayed as it was, e.g. after an
// error before anything was stored). Every command that changes the bank runs its
// change through this, so that each is one undo step in the window.
template <typename Change>
void RecordEdit(AppState& state, Ui& ui, std::string name, Change&& change) {
  const BankState before = CaptureBankState(state.bank);
  change();
  BankEdit edit = DiffBank(std::move(name), before, state.bank);
  if (!edit.Empty()) ui.BankEdited(std::move(edit));
}

// The names of the edits.
std::string ReplaceSongEditName(int id);  // "Replace FM 04"
std::string ResetSongEditName(int id);    // "Reset FM 04"
inline const char* const kReplaceAllEditName = "Replace All Songs";
inline const char* const kInitDataEditName = "Replace SysEx Init-Data";

// Filters of the choosers.
inline const char* const kFilterLibraryOpen = "Tarrow Midi DLL (MIDIOUT.DLL)|MIDIOUT*.DLL|All DLL Files (*.dll)|*.dll";
inline const char* const kFilterLibrarySave = "DLL Files (*.dll)|*.dll";
inline const char* const kFilterMid = "Standard MIDI Files (*.mid)|*.mid";
inline const char* const kFilterBin = "Tarrow Binary MIDIs (*.bin)|*.bin";
inline const char* const kFilterPacked = "Tarrow Compressed MIDIs (*.bin; *.cmp)|*.cmp; *.bin";
inline const char* const kFilterSysEx = "SysEx Data File (*.syx)|*.syx";
inline const char* const kFilterSoundFont = "SoundFonts (*.sf2; *.sf3)|*.sf2; *.sf3";
inline const char* const kFilterAll = "All files (*.*)|*";

// True while the bank holds edits that Save DLL has not written (a replaced song
// or SysEx block): the discard questions ask then, and the window's title carries
// its modified mark.
bool HasUnsavedWork(const AppState& state);

// true = go on. Asks "You made changes. " + text when a song is modified.
bool ConfirmDiscardChanges(AppState& state, Ui& ui, const std::string& text);
// The close check of the window: ConfirmDiscardChanges with the quit question.
bool ConfirmClose(AppState& state, Ui& ui);

// The status PrepareOutputFile leaves when the user gives up.
inline const char* const kSaveCancelledStatus = "Save cancelled.";
// 0 when the file can be written, -1 when it is not to be: the user gave up
// (kSaveCancelledStatus shown) or a batch refused it (its error shown). Nothing is
// created: the write itself makes the file. `kind`: what the caller writes there
// (see AcceptOutputKind). `inBatch`: the name is one of a batch's, which must be
// absent or a regular file.
int PrepareOutputFile(Ui& ui, const std::string& path, OutputKind kind, Disk& disk = RealDisk(), bool inBatch = false);
// An existing file of another kind than `kind` (a music library where a MIDI file
// is to go) is not replaced silently: a single output asks "File NAME is a music
// library, not a MIDI file. Replace it anyway?" (No by default), a batch refuses
// it with an error. A file of no known kind, of the same kind, or empty is
// replaced as always. True = go on.
bool AcceptOutputKind(Ui& ui, Disk& disk, const std::string& path, OutputKind kind, bool inBatch);
// A file its owner made read-only (no write permission for anyone) is not
// replaced because the system would let it be (root may write any file): a single
// output asks "File NAME is read-only. Replace it anyway?" (No by default), a batch
// refuses it with an error. True = go on.
bool AcceptReadOnly(Ui& ui, Disk& disk, const std::string& path, bool inBatch);

void OpenDll(AppState& state, Ui& ui);
void SaveDll(AppState& state, Ui& ui);

void DumpInitData(AppState& state, Ui& ui);
void InsertInitData(AppState& state, Ui& ui);

// The two forms of a song file: its BIN sequence as the library holds it
// unpacked, or a Standard MIDI File (written by the export, read by the import).
enum class SongFormat : std::uint8_t { Bin, Midi };

// The selected song written to a file of `format`, or replaced from one (a MIDI
// file imported with the import options, where the Ui may choose another loop).
void DumpSong(AppState& state, Ui& ui, SongFormat format);
void InsertSong(AppState& state, Ui& ui, SongFormat format);
void ResetTrack(AppState& state, Ui& ui);

// Every song written to, or replaced from, the files of `format` in one folder,
// each named after its song.
void DumpAllSongs(AppState& state, Ui& ui, SongFormat format);
void ReplaceAllSongs(AppState& state, Ui& ui, SongFormat format);

// The conversions of one file into another, without the library: a MIDI file into
// a BIN sequence and back, a BIN sequence packed as the library packs songs, and
// a packed song unpacked.
// A MIDI file's import says what it did in `report`, when it is given.
void ConvertMidFile(AppState& state, Ui& ui, ImportReport* report = nullptr);
void ConvertBinFile(AppState& state, Ui& ui);
void PackFile(AppState& state, Ui& ui);
void UnpackFile(AppState& state, Ui& ui);

// Failures the song steps below show.
inline const char* const kDecompressFailed = "Error decompressing data!";
inline const char* const kMidToBinFailed = "Error converting MID -> BIN!";

// Shows `messages` in order, each about `file` unless it names a file of its own.
void ShowAll(Ui& ui, const Messages& messages, const std::string& file = "");

// Steps the commands share, for flows of their own. Each shows its failure (naming
// the song `songId`, for a batch that says which song it stopped at; kNoSongId for
// none) and returns false.
// The unpacked BIN sequence of song `id` ("Error decompressing data!").
bool UnpackedSong(const AppState& state, Ui& ui, int id, int songId, ByteBuffer& bin);
// A song file as a BIN sequence: a MIDI file converted with `importOptions` (the import
// options, or a loop of the command's own) ("Error converting MID -> BIN!" after
// the converter's own messages; `report`, when given, says what the import did),
// a BIN file taken as it is (an empty one refused).
bool SequenceFromFile(const AppState& state, Ui& ui, const std::string& path, SongFormat format,
                      const ImportOptions& importOptions, int songId, ByteBuffer& bin, ImportReport* report = nullptr);
// A BIN or MIDI file told apart by its content (a Standard MIDI File begins with
// "MThd"), as SequenceFromFile takes it; `format`, when given, says which it was.
// A BIN file is taken as AcceptBinFile takes it, asking "`verb` it anyway?".
bool SequenceFromAnyFile(const AppState& state, Ui& ui, const std::string& path, const ImportOptions& importOptions,
                         ByteBuffer& bin, ImportReport* report = nullptr, SongFormat* format = nullptr,
                         const char* verb = "Use");

// Why the bytes of a file given as a BIN file are none: "" when they are a valid
// BIN sequence of exactly 16 + 8 x its record count bytes; else the rule it
// breaks, or what the file is instead where its signature says so beyond doubt
// ("it is a music library", "it is a MIDI file").
std::string BinFileFault(const ByteBuffer& file);
// A BIN file that the export could not convert, and the game not play, or that
// holds more than its records, is not taken silently: a single insert or packing
// asks "... is not a valid BIN sequence (reason). `verb` it anyway?" (No by
// default), a batch refuses it with an error (naming the song `songId`). True = go on.
bool AcceptBinSequence(Ui& ui, const std::string& path, const ByteBuffer& bin, bool inBatch, int songId,
                       const char* verb);
// The same for a conversion or a view, whose next step refuses a sequence that
// breaks the rule with a message of its own: asks only about a valid sequence
// that holds more than its records, and a file of another kind.
bool AcceptBinFile(Ui& ui, const std::string& path, const ByteBuffer& file, const char* verb);
// Why the bytes of a file given as a packed song are none where the unpacking
// would take them: "" when its header counts the bytes that follow it (a header
// the unpacking refuses is left to it); else the count, or what the file is
// instead ("it is a music library").
std::string PackedFileFault(const ByteBuffer& file);

// Helpers the commands share, for front ends that write or read files of their own.
// Packs `length` bytes of the BIN sequence `bin`, read from `path`, for the bank
// the way the options ask; shows the packing's own messages and its failure (each
// naming the song `songId`). 0 on failure.
std::int32_t PackForStore(const AppState& state, Ui& ui, const std::string& path, std::int32_t length,
                          const ByteBuffer& bin, int songId, ByteBuffer& packed);
// Reads a whole input file of at most `limit` bytes; on failure shows "Error
// reading file!" with the system's error, or "File NAME is too large!" past the
// limit (naming the song `songId`), and returns false.
// With `start`, a file that does not begin with it is read no further than its
// first bytes (see Disk::ReadWholeFileStartingWith).
bool ReadInputFile(Ui& ui, const std::string& path, ByteBuffer& out, int songId = kNoSongId, Disk& disk = RealDisk(),
                   std::uint64_t limit = kNoReadLimit, std::string_view start = {});
// True when `output` is one of `inputs`: the same existing file, however the paths
// spell it (through links, "./", other hard links).
bool IsAnInput(Disk& disk, const std::string& output, const std::vector<std::string>& inputs);
// Refuses to write `output` over one of `inputs` (the same file, however the paths
// spell it: through links, "./", other hard links): shows why and returns true.
bool RefuseOverInput(Ui& ui, Disk& disk, const std::string& output, const std::vector<std::string>& inputs,
                     int songId = kNoSongId);
// Writes `size` bytes of `data` as the whole new content of `path`, safely (the old
// file stays intact on failure), as a name of `batch` when one is given; on failure
// shows "Error saving file!" with the system's error and returns false. Warns when
// the replaced file's other names (hard links) keep its old content, or when it
// could not keep its owner and group. Each message names the song `songId`.
bool WriteOutputFile(Ui& ui, const std::string& path, const ByteBuffer& data, std::size_t size, int songId = kNoSongId,
                     Disk& disk = RealDisk(), OutputBatch* batch = nullptr);
