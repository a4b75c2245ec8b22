#include "cli/tool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/compare_commands.h"
#include "app/loop_commands.h"
#include "app/mod_pack_commands.h"
#include "app/queries.h"
#include "app/song_queries.h"
#include "bank/song_bank.h"
#include "cli/cli_ui.h"
#include "cli/listing.h"
#include "cli/parser.h"
#include "cli/standard_output.h"
#include "cli/suggestion_table.h"
#include "common/file_io.h"
#include "common/version.h"
#include "demo/demo_library.h"
#include "demo/demo_songs.h"
#include "import/loop_choice.h"
#include "import/loops.h"
#include "modpack/mod_pack.h"
#include "song/facts.h"
#include "views/compare_views.h"
#include "views/event_text.h"
#include "views/facts_text.h"
#include "views/import_report_views.h"
#include "views/json_text.h"
#include "views/song_json.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// A console, not merely a character device (the NUL device passes _isatty).
bool StderrIsTerminal() {
  DWORD mode = 0;
  return _isatty(_fileno(stderr)) != 0 && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
bool StdoutIsTerminal() {
  DWORD mode = 0;
  return _isatty(_fileno(stdout)) != 0 && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}
#else
bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }
bool StdoutIsTerminal() { return isatty(fileno(stdout)) != 0; }
#endif

// What the folder choosers answer when only a folder was picked.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && kFolderSeparators.find(folder.back()) != std::string_view::npos) return folder + name;
  return folder + kFolderSeparators.front() + name;
}

// The kind of song file a name asks for: .mid (or .midi) or .bin, any case; ""
// for any other name.
std::string SongFormatOfName(const std::string& path) {
  const std::string name = NamePart(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == ".mid" || extension == ".midi") return "mid";
  if (extension == ".bin") return "bin";
  return "";
}

// One run of a subcommand: the state the command flows work on, and the Ui that
// answers their choosers from the arguments.
struct Run {
  Run() {
    state.disk = &disk;
    ui.folders = &disk;
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  AppState state;
  CliUi ui;
  CommandLineDisk disk;  // "-" is standard input or output
  // Held on the library of a command that edits it, from its load to its save, so
  // that two commands editing one library run one after the other and both edits
  // are kept.
  FileLock lock;
  // --force: Yes to the questions its help names, in the flows run through Ask.
  bool force = false;
  // --overwrite-changed: Yes to saving over a library changed on disk since its load.
  bool overwriteChanged = false;

  bool Open(const std::string& library) {
    ui.paths = {library};
    OpenDll(state, ui);
    return !ui.failed && IsLoaded(state.bank);
  }

  // Opens the library that the command will save, once no other command holds it.
  bool OpenForEdit(const std::string& library) {
    if (library != kStandardStreamName) {
      // A library that cannot be opened is reported by the load itself.
      lock.Acquire(library, [this, &library] {
        ui.Report(false, library, "Another command is editing this library: waiting until it is done ...");
      });
    }
    return Open(library);
  }

  // Opens the library and selects the song, for the single-song commands.
  bool OpenSong(const Args& a, bool forEdit = false) {
    if (!(forEdit ? OpenForEdit(a.library) : Open(a.library))) return false;
    state.selectedSong = a.song;
    return true;
  }

  // Runs a flow that may ask whether to take an input that fails its check,
  // whether to replace an output of another kind or a read-only one, or whether
  // to save over a library changed on disk: --force answers the first ones Yes,
  // --overwrite-changed the last; else the question finds no answer and the run
  // fails.
  void Ask(const std::function<void()>& flow) {
    ui.answers.clear();  // no answer left over from an earlier question
    ui.answeredYes.clear();
    if (force)
      ui.answeredYes = {Question::InvalidInput, Question::OtherKindOutput, Question::ReadOnlyOutput,
                        Question::OtherSongs};
    if (overwriteChanged) ui.answeredYes.push_back(Question::ChangedOnDisk);
    ui.answeringOption = {{Question::InvalidInput, "--force"},
                          {Question::OtherKindOutput, "--force"},
                          {Question::ReadOnlyOutput, "--force"},
                          {Question::OtherSongs, "--force"},
                          {Question::ChangedOnDisk, "--overwrite-changed"}};
    flow();
    ui.answers.clear();  // never an answer to a later question
    ui.answeredYes.clear();
    ui.answeringOption.clear();
  }

  bool Save(const std::string& output) {
    ui.paths = {output};
    Ask([&] { SaveDll(state, ui); });
    return !ui.failed;
  }

  // A flow that edits the library, then the save; 1 when either failed.
  int EditAndSave(const std::string& output) {
    if (!ui.failed && Save(output)) return 0;
    return LibraryNotWritten(output);
  }

  // The last line of a command that was to write a library and did not.
  int LibraryNotWritten(const std::string& output) {
    ui.Report(true, output, "The library was not written.");
    return 1;
  }

  int Result() const { return ui.failed ? 1 : 0; }
};

const char* const kBinaryToTerminalText =
    "Standard output is a terminal: a file written to - is not shown there. Send it into a file or a pipe.";

// A usage error found by a handler: one line on stderr, exit status 2.
int UsageError(const std::string& subcommand, const std::string& text);

// A document on stdout: JSON with two-space indents, or text as it is.
void Print(const song::Json& json) { PrintDocument(song::JsonText(json) + "\n"); }
void Print(const std::string& text) { PrintDocument(text); }

// ---- the handlers ------------------------------------------------------------

int WriteDemoLibrary(Run& run, const Args& a) {
  ByteBuffer image = BuildDemoLibrary();
  bool prepared = false;
  run.Ask([&] { prepared = PrepareOutputFile(run.ui, a.output, OutputKind::Library, *run.state.disk) == 0; });
  if (!prepared || !WriteOutputFile(run.ui, a.output, image, image.size(), kNoSongId, *run.state.disk))
    return run.LibraryNotWritten(a.output);
  run.ui.SetStatus("Demo library written.");
  if (a.example.empty()) return run.Result();
  const ByteBuffer example = DemoExampleMidi();
  run.Ask([&] { prepared = PrepareOutputFile(run.ui, a.example, OutputKind::Midi, *run.state.disk) == 0; });
  if (!prepared || RefuseOverInput(run.ui, *run.state.disk, a.example, {a.output}) ||
      !WriteOutputFile(run.ui, a.example, example, example.size(), kNoSongId, *run.state.disk))
    return 1;
  run.ui.SetStatus("Example MIDI file written.");
  return run.Result();
}

int List(Run& run, const Args& a) {
  run.ui.quietStatus = true;  // the listing alone is the output
  run.state.useLongTitles = a.longTitles;
  if (!run.Open(a.library)) return 1;
  const std::vector<SongListing> songs = ListSongs(run.state);
  Print(a.json ? ListingJson(songs) : ListingTable(songs));
  return 0;
}

// The kind of song file: what --format says, else what the name asks for, else MIDI.
// A name that asks for another kind than --format is refused.
bool SongFileFormat(Run& run, const Args& a, const std::string& path, SongFormat& format) {
  const std::string named = SongFormatOfName(path);
  if (!named.empty() && !a.format.empty() && named != a.format) {
    run.ui.Report(true, path, "The file name ends in ." + named + ", not in ." + a.format + "!");
    return false;
  }
  const bool mid = (a.format.empty() ? (named.empty() ? std::string("mid") : named) : a.format) == "mid";
  format = mid ? SongFormat::Midi : SongFormat::Bin;
  return true;
}

int Dump(Run& run, const Args& a) {
  run.state.options = a.conversion;
  SongFormat format = SongFormat::Midi;
  if (!SongFileFormat(run, a, a.output, format) || !run.OpenSong(a)) return 1;
  run.ui.paths = {a.output};
  run.Ask([&] { DumpSong(run.state, run.ui, format); });
  return run.Result();
}

// --loop places the loop of a MIDI import: a BIN file has its own loop markers.
bool LoopFitsFormat(const Args& a, SongFormat format) {
  return format == SongFormat::Midi || a.conversion.loop.kind == LoopChoice::Kind::Auto;
}
const char* const kLoopOfMidiOnly = "--loop reads MIDI files only";

// --report: what the run's MIDI imports did, printed once the library is saved.
// The document is made before the save, so that a command that saved its
// library never fails after it.
int SaveAndReport(Run& run, const Args& a) {
  std::string report;
  if (a.report && !run.ui.failed) {
    report = a.json ? song::JsonText(ImportsToJson(run.state.lastImports, run.state.useLongTitles)) + "\n"
                    : ImportsText(run.state.lastImports, run.state.useLongTitles);
  }
  const int result = run.EditAndSave(a.libraryOut);
  if (a.report && result == 0) Print(report);
  return result;
}

int Insert(Run& run, const Args& a) {
  SongFormat format = SongFormat::Midi;
  if (!SongFileFormat(run, a, a.input, format)) return run.LibraryNotWritten(a.libraryOut);
  if (!LoopFitsFormat(a, format)) return UsageError("insert", kLoopOfMidiOnly);
  run.state.options = a.conversion;
  if (!run.OpenSong(a, true)) return run.LibraryNotWritten(a.libraryOut);
  run.ui.paths = {a.input};
  run.Ask([&] { InsertSong(run.state, run.ui, format); });
  return SaveAndReport(run, a);
}

// The song info and events look at: slot SONG of LIBRARY as it stands (or with
// the loop --loop gives it, as set-loop would), or a BIN or MIDI file (a MIDI file
// imported with the import options first).
bool ViewedSong(Run& run, const Args& a, song::Song& out) {
  run.ui.quietStatus = true;  // the view alone is the output
  run.state.options = a.conversion;
  if (a.OfFile()) {
    bool read = false;
    run.Ask([&] { read = SongOfFile(run.state, run.ui, a.input, out); });
    return read;
  }
  if (!run.Open(a.library)) return false;
  song::SongResult result;
  if (a.conversion.loop.kind == LoopChoice::Kind::Auto) {
    result = SongOfSlot(run.state, a.song);
  } else {
    ByteBuffer bin;
    Message why;
    if (!SequenceWithLoop(run.state, a.song, a.conversion.loop, a.beatsPerBar, bin, why)) {
      why.file = a.library;
      run.ui.ShowMessage(why);
      return false;
    }
    result = song::BuildSong(bin);
  }
  if (!result.ok()) {
    run.ui.ShowMessage(Message(result.error, Icon::Error, Buttons::Ok, a.library, a.song));
    return false;
  }
  out = std::move(result.song);
  return true;
}

int Info(Run& run, const Args& a) {
  song::Song s;
  if (!ViewedSong(run, a, s)) return 1;
  const song::SongFacts facts = song::ComputeFacts(s, a.beatsPerBar);
  if (a.json) {
    Print(song::FactsToJson(facts));
  } else {
    Print(song::FactsToText(facts));
  }
  return 0;
}

int Events(Run& run, const Args& a) {
  song::Song s;
  if (!ViewedSong(run, a, s)) return 1;
  if (a.json) {
    Print(song::EventsToJson(s, a.beatsPerBar));
  } else {
    Print(song::EventsToText(s, a.beatsPerBar));
  }
  return 0;
}

// The import of a MIDI file as a dry run: its report, and nothing written.
// The report of the import of one MIDI file, as check and mid2bin --report print it.
void PrintReport(const Args& a, bool ok, const ImportReport& report) {
  if (a.json) {
    Print(song::Json{{"input", a.input}, {"ok", ok}, {"report", ImportReportToJson(report)}});
  } else if (ok || report.tracksRead > 0 || report.events > 0) {
    // A file that could not be read, or is no MIDI file, has nothing to report:
    // its error line says why.
    Print(ImportReportText(report, ok));
  }
}

int Check(Run& run, const Args& a) {
  run.ui.quietStatus = true;
  run.state.options = a.conversion;
  ImportReport report;
  const bool ok = CheckMidiFile(run.state, run.ui, a.input, report);
  PrintReport(a, ok, report);
  return ok ? 0 : 1;
}

int SysExDump(Run& run, const Args& a) {
  if (!run.Open(a.library)) return 1;
  run.ui.paths = {a.output};
  run.Ask([&] { DumpInitData(run.state, run.ui); });
  return run.Result();
}

int SysExInsert(Run& run, const Args& a) {
  if (!run.OpenForEdit(a.library)) return run.LibraryNotWritten(a.libraryOut);
  run.ui.paths = {a.input};
  run.Ask([&] { InsertInitData(run.state, run.ui); });
  return run.EditAndSave(a.libraryOut);
}

// A single-file conversion: INPUT to OUTPUT, no library.
int OnFile(Run& run, const Args& a, void (*flow)(AppState&, Ui&)) {
  run.state.options = a.conversion;
  run.ui.paths = {a.input, a.output};
  run.Ask([&] { flow(run.state, run.ui); });
  return run.Result();
}

// mid2bin, and with --report what the import did, once the file is written.
int MidToBin(Run& run, const Args& a) {
  run.state.options = a.conversion;
  run.ui.paths = {a.input, a.output};
  ImportReport report;
  run.Ask([&] { ConvertMidFile(run.state, run.ui, a.report ? &report : nullptr); });
  if (run.ui.failed) return 1;
  if (a.report) PrintReport(a, true, report);
  return 0;
}

// The kind of the songs of a batch: --format, MIDI by default.
SongFormat BatchFormat(const Args& a) {
  return a.format.empty() || a.format == "mid" ? SongFormat::Midi : SongFormat::Bin;
}

int DumpAll(Run& run, const Args& a) {
  run.state.options = a.conversion;
  run.state.useLongTitles = a.longTitles;
  if (!run.Open(a.library)) return 1;
  run.ui.paths = {InFolder(a.folder, "ignored")};
  DumpAllSongs(run.state, run.ui, BatchFormat(a));
  return run.Result();
}

int ReplaceAll(Run& run, const Args& a) {
  if (!LoopFitsFormat(a, BatchFormat(a))) return UsageError("replace-all", kLoopOfMidiOnly);
  run.state.options = a.conversion;
  run.state.useLongTitles = a.longTitles;
  if (!run.OpenForEdit(a.library)) return run.LibraryNotWritten(a.libraryOut);
  run.ui.paths = {InFolder(a.folder, "ignored")};
  ReplaceAllSongs(run.state, run.ui, BatchFormat(a));
  return SaveAndReport(run, a);
}

int SetLoop(Run& run, const Args& a) {
  run.state.options = a.conversion;
  if (!run.OpenSong(a, true) || !ApplyLoop(run.state, run.ui, a.loop, a.beatsPerBar))
    return run.LibraryNotWritten(a.libraryOut);
  return run.EditAndSave(a.libraryOut);
}

int SuggestLoopsCommand(Run& run, const Args& a) {
  run.ui.quietStatus = true;  // the suggestions alone are the output
  run.state.options = a.conversion;
  LoopSuggestions found;
  if (a.OfFile()) {
    if (!SuggestFileLoops(run.state, run.ui, a.input, found, a.beatsPerBar)) return 1;
  } else if (!run.OpenSong(a) || !SuggestSongLoops(run.state, run.ui, a.song, a.beatsPerBar, found)) {
    return 1;
  }
  if (a.json) {
    Print(song::SuggestionsToJson(found.suggestions, found.bars));
  } else {
    Print(SuggestionTable(found));
  }
  return 0;
}

// The songs and the SysEx data in which two libraries differ, as a document.
int Diff(Run& run, const Args& a) {
  run.ui.quietStatus = true;  // the comparison alone is the output
  if (!run.Open(a.library)) return 1;
  run.ui.paths = {a.otherLibrary};
  LibraryComparison comparison;
  if (!CompareLibraries(run.state, run.ui, a.beatsPerBar, comparison)) return 1;
  if (a.json) {
    Print(song::ComparisonToJson(comparison.songs, comparison.initData, a.longTitles));
  } else {
    Print(song::ComparisonText(comparison.songs, comparison.initData, a.longTitles));
  }
  return 0;
}

int Restore(Run& run, const Args& a) {
  if (!run.OpenSong(a, true)) return run.LibraryNotWritten(a.libraryOut);
  run.ui.paths = {a.original};
  RestoreSongFrom(run.state, run.ui);
  return run.EditAndSave(a.libraryOut);
}

int PackChangesCommand(Run& run, const Args& a) {
  if (!run.Open(a.library)) return 1;
  // The folder is made once the libraries are known to differ.
  run.ui.paths = {a.original, InFolder(a.packFolder, "ignored")};
  ExportChanges(run.state, run.ui);
  return run.Result();
}

int ApplyChangesCommand(Run& run, const Args& a) {
  run.state.options = a.conversion;
  if (!run.OpenForEdit(a.library)) return run.LibraryNotWritten(a.libraryOut);
  run.ui.paths = {InFolder(a.packFolder, kManifestName)};
  // --force answers the question about songs made from others; without it the
  // answer is No, and the run says what --force would do.
  ApplyResult result = ApplyResult::NotApplied;
  if (a.force) {
    run.Ask([&] { result = ApplyChanges(run.state, run.ui); });
  } else {
    run.ui.answers = {Answer::No};
    result = ApplyChanges(run.state, run.ui);
  }
  switch (result) {
    case ApplyResult::Applied: break;
    case ApplyResult::Unchanged: return 0;  // nothing to do: the note says so, and nothing is written
    case ApplyResult::NotApplied: return run.LibraryNotWritten(a.libraryOut);
    case ApplyResult::Declined:
      run.ui.Report(true, a.packFolder, "Nothing was applied: --force applies the pack to these songs anyway.");
      return run.LibraryNotWritten(a.libraryOut);
  }
  return run.EditAndSave(a.libraryOut);
}

#ifdef TARROW_HAVE_PLAYBACK
int Render(Run& run, const Args& a) {
  if (a.OfFile()) {
    run.state.options = a.conversion;
    run.ui.paths = {a.input, a.output};
    run.Ask([&] { RenderFile(run.state, run.ui, a.render); });
    return run.Result();
  }
  if (!run.Open(a.library)) return 1;
  run.state.selectedSong = a.song;
  run.ui.paths = {a.output};
  run.Ask([&] { RenderSong(run.state, run.ui, a.render); });
  return run.Result();
}

int RenderAll(Run& run, const Args& a) {
  run.state.useLongTitles = a.longTitles;
  if (!run.Open(a.library)) return 1;
  run.ui.paths = {InFolder(a.folder, "ignored")};
  RenderAllSongs(run.state, run.ui, a.render);
  return run.Result();
}
#endif

int Help(Run& run, const Args& a);

// ---- the subcommands -----------------------------------------------------------

// One row per subcommand, in the order the help lists them: its name, its help
// line, its arguments and options, and the handler that runs it. The help, the
// manual page and the shell completion are all read from the parser these rows
// build.
struct Subcommand {
  const char* name;
  const char* help;
  void (*options)(Options&);
  int (*handler)(Run&, const Args&);
};

// The help of --force where it answers only the question about an output.
const char* const kForceReplaceHelp =
    "replace an OUTPUT of another kind (a library, a MIDI file, ...) or a read-only one all the same";
const char* const kForceReplaceLibraryHelp = "replace an output of another kind or a read-only one all the same";
const char* const kSongOrFileHelp = "the music library";
// The help of --force of the views of a file.
const char* const kForceUseHelp = "use a BIN file that is not a valid BIN sequence all the same";
const char* const kFileHelp = "a BIN or MIDI file instead of a library song (a MIDI file is imported first)";

const Subcommand kSubcommands[] = {
    {"demo-library", "write the built-in demo library",
     [](Options& o) { o.Output("the library file to write").Example().Force(kForceReplaceHelp); }, WriteDemoLibrary},
    {"list", "list the songs: id, name, packed size, unpacked length, loop, packed/unpacked ratio",
     [](Options& o) {
       o.Library().LongTitles("name the songs with their long titles");
       o.Json("a JSON array of the songs instead of the table");
     },
     List},
    {"dump", "write one song to a file",
     [](Options& o) {
       o.Library().Song().Output("the file to write: its name (.mid, .bin) gives the format; - is standard output");
       o.SongFormat("the format of OUTPUT, where its name gives none (such as -)").Export().Force(kForceReplaceHelp);
     },
     Dump},
    {"insert", "replace one song from a file and save the library",
     [](Options& o) {
       o.Library().Song().Input("the MIDI or BIN file: its name (.mid, .bin) gives the format; - is standard input");
       o.OutputLibrary().SongFormat("the format of INPUT, where its name gives none (such as -)");
       o.LoopOption().Import().Pack().Report();
       o.Force(
           "insert a BIN file that is not a valid BIN sequence, and replace an output of another kind or a "
           "read-only one, all the same");
     },
     Insert},
    {"info", "the facts of one song, or of a BIN or MIDI file: length, loop, tempo, channels, notes",
     [](Options& o) {
       o.Library(kSongOrFileHelp).Song().Or().File(kFileHelp).InputOption();
       o.LoopOption().Import().BeatsPerBar().Json("the facts as JSON").Force(kForceUseHelp);
     },
     Info},
    {"events", "every event of one song, or of a BIN or MIDI file, one a line, in ticks and seconds",
     [](Options& o) {
       o.Library(kSongOrFileHelp).Song().Or().File(kFileHelp).InputOption();
       o.LoopOption().Import().BeatsPerBar().Json("the events as JSON").Force(kForceUseHelp);
     },
     Events},
    {"check", "import a MIDI file as insert would, without writing anything, and tell what the import did",
     [](Options& o) { o.Input("the MIDI file").LoopOption().Import().Json("the report as JSON"); }, Check},
    {"sysex-dump", "write the SysEx init-data to a .syx file",
     [](Options& o) { o.Library().Output("the .syx file to write").Force(kForceReplaceHelp); }, SysExDump},
    {"sysex-insert", "replace the SysEx init-data and save the library",
     [](Options& o) {
       o.Library().Input("the .syx file to read (at most 21 bytes)").OutputLibrary();
       o.Force(
           "insert a file that does not hold closed SysEx messages, and replace an output of another kind or a "
           "read-only one, all the same");
     },
     SysExInsert},
    {"pack", "pack a BIN file the library's way",
     [](Options& o) {
       o.Input().Output().Pack().Force(
           "pack a file that is not a valid BIN sequence, and replace an OUTPUT of another kind or a read-only one, "
           "all the same");
     },
     [](Run& r, const Args& a) { return OnFile(r, a, PackFile); }},
    {"unpack", "unpack a packed song into a BIN file",
     [](Options& o) {
       o.Input().Output().Force(
           "unpack a file that is not a packed song, and replace an OUTPUT of another kind or a read-only one, all the "
           "same");
     },
     [](Run& r, const Args& a) { return OnFile(r, a, UnpackFile); }},
    {"bin2mid", "convert a BIN file into a Standard MIDI File",
     [](Options& o) {
       o.Input().Output().Export().Force(
           "convert a file that is not a valid BIN sequence, and replace an OUTPUT of another kind or a read-only one, "
           "all the same");
     },
     [](Run& r, const Args& a) { return OnFile(r, a, ConvertBinFile); }},
    {"mid2bin", "convert a Standard MIDI File into a BIN file",
     [](Options& o) { o.Input().Output().LoopOption().Import().Report().Force(kForceReplaceHelp); }, MidToBin},
    {"dump-all", "write every song to a file in a folder",
     [](Options& o) {
       o.Library().Folder("the folder (created when missing)").SongFormat("the format of the files");
       o.LongTitles("name the files after the long titles").Export();
     },
     DumpAll},
    {"replace-all", "replace every song from the files in a folder",
     [](Options& o) {
       o.Library().Folder("the folder with one file per song").OutputLibrary().SongFormat("the format of the files");
       o.LongTitles("the files are named after the long titles").LoopOption().Import().Pack().Report();
       o.Force(kForceReplaceLibraryHelp);
     },
     ReplaceAll},
    {"set-loop", "give one song a new loop and save the library",
     [](Options& o) {
       o.Library().Song().LoopArgument().OutputLibrary().BeatsPerBar().NoFixLoops().Pack();
       o.Force(kForceReplaceLibraryHelp);
     },
     SetLoop},
    {"suggest-loops", "list where a song could loop: the longest bar-aligned sections it repeats, best first",
     [](Options& o) {
       o.Library(kSongOrFileHelp).Song().Or().File("a MIDI file instead of a library song").InputOption();
       o.Import().BeatsPerBar().Json("the suggestions as JSON instead of the table");
     },
     SuggestLoopsCommand},
    {"restore", "give one song the packed bytes another library holds for it, as they are, and save the library",
     [](Options& o) { o.Library().Song().From().OutputLibrary().Force(kForceReplaceLibraryHelp); }, Restore},
    {"diff", "list the songs and the SysEx data in which two libraries differ, and what changed in each song",
     [](Options& o) {
       o.Libraries().LongTitles("name the songs with their long titles").BeatsPerBar();
       o.Json("the comparison as JSON");
     },
     Diff},
    {"pack-changes", "write the songs and SysEx data in which MODDED differs from ORIGINAL as a mod pack",
     [](Options& o) { o.Original().Modded().PackFolder("the pack folder (created when missing)"); },
     PackChangesCommand},
    {"apply-changes", "replace songs from a mod pack and save the library",
     [](Options& o) {
       o.Library().PackFolder("the pack folder").OutputLibrary();
       o.Force(
            "apply songs made from other songs than LIBRARY holds, and replace an output of another kind or a "
            "read-only one")
           .Pack();
     },
     ApplyChangesCommand},
#ifdef TARROW_HAVE_PLAYBACK
    {"render", "render one song, or a BIN or MIDI file, to an audio file: intro, loop passes, fade",
     [](Options& o) {
       o.Library(kSongOrFileHelp).Song();
       o.Output("the audio file to write: its name (.wav, .flac, .ogg) gives the format; - is standard output");
       o.Or().File("render this BIN or MIDI file instead of a library song").Output().InputOption();
       o.Render(false).LoopOption().Import().Force(
           "render a BIN file that is not a valid BIN sequence, and replace an OUTPUT of another kind or a read-only "
           "one, all the same");
     },
     Render},
    {"render-all", "render every song to an audio file in a folder, on all cores",
     [](Options& o) {
       o.Library().Folder("the folder (created when missing)").Render(true);
       o.LongTitles("name the files after the long titles");
     },
     RenderAll},
#endif
    {"help", "show the help of the tool, or of one subcommand", [](Options& o) { o.Or().HelpTopic(); }, Help},
};

const Subcommand* FindSubcommand(const std::string& name) {
  for (const Subcommand& row : kSubcommands)
    if (name == row.name) return &row;
  return nullptr;
}

// "unknown subcommand 'dmup'; did you mean 'dump'?"
std::string UnknownSubcommandText(const std::string& name) {
  std::vector<std::string> names;
  for (const Subcommand& row : kSubcommands) names.emplace_back(row.name);
  std::string text = "unknown subcommand '" + name + "'";
  if (const std::string nearest = NearestName(name, names); !nearest.empty())
    text += "; did you mean '" + nearest + "'?";
  return text;
}

// ---- the tool ------------------------------------------------------------------

const char* const kSummary = "lists, dumps and replaces the songs of the music library MIDIOUT.DLL";

// The marker words that make one end of a loop, as the import tests them.
std::string MarkerWords(MarkerKeyword which) {
  std::string words;
  for (const MarkerKeywordEntry& entry : MarkerKeywords())
    if (entry.result == which) words += (words.empty() ? "" : ", ") + std::string(entry.text);
  return words;
}

// What the help ends with and the manual page has sections for.
std::vector<NoteDoc> Notes() {
  return {
      {"Loops on import",
       "Controller 111 events (any channel, any value) mark the loop of a MIDI file: the first starts it, the next "
       "ends it. So do marker events whose text, spaces removed and case ignored, begins with one of " +
           MarkerWords(MarkerKeyword::LoopBegin) + " (loop start) or " + MarkerWords(MarkerKeyword::LoopEnd) +
           " (loop end). A loop that is started and never ended runs to the end of the song; everything after the "
           "loop end is dropped."},
      {"Output",
       "Standard output holds only what a subcommand was asked to print: a listing, a view, a report, or a file "
       "written to -. Status lines go to standard error (none with --quiet; more with --verbose), and so do errors "
       "and warnings: \"tarrow-midi: error: \" or \"tarrow-midi: warning: \", the file the message is about, and "
       "the message, its further lines indented. A subcommand that writes a library ends with \"DLL saved.\", or "
       "with the error line \"The library was not written.\""},
      {"Exit status", "0 when the subcommand succeeded or had nothing to do, 1 when it failed, 2 on a usage error.",
       true},
  };
}

// The variables the tool reads.
std::vector<TermDoc> Environment() {
#ifdef TARROW_HAVE_PLAYBACK
  return {
      {"TARROW_SOUNDFONT",
       "the SoundFont that render and render-all play every song through when --soundfont names none (and the "
       "window, when no SoundFont is chosen)"},
      {"XDG_DATA_HOME",
       "its soundfonts and sounds/sf2 folders (by default those of ~/.local/share) are searched for the default "
       "SoundFonts before /usr/local/share and /usr/share"},
  };
#else
  return {};
#endif
}

// Command lines the manual page shows, with what each does.
std::vector<TermDoc> Examples() {
  std::vector<TermDoc> examples = {
      {"tarrow-midi list MIDIOUT.DLL", "List the songs of a library:"},
      {"tarrow-midi check song.mid --loop 2-4",
       "See what the import of a MIDI file would do with a loop from bar 2 to bar 4, without writing anything:"},
      {"tarrow-midi insert MIDIOUT.DLL 12 song.mid --loop 2-4 -o MIDIOUT.DLL",
       "Replace song 12 with that MIDI file and save the library in place:"},
      {"tarrow-midi dump-all MIDIOUT.DLL songs\ntarrow-midi replace-all MIDIOUT.DLL songs -o MIDIOUT.DLL",
       "Write every song as a MIDI file into the folder songs, and after editing them put them all back:"},
      {"tarrow-midi pack-changes MIDIOUT-original.DLL MIDIOUT.DLL my-pack\n"
       "tarrow-midi apply-changes MIDIOUT.DLL my-pack -o MIDIOUT.DLL",
       "Share the songs you changed as a mod pack, and apply one to a library:"},
  };
#ifdef TARROW_HAVE_PLAYBACK
  examples.push_back({"tarrow-midi render MIDIOUT.DLL 60 - --format wav | aplay", "Hear song 60 without a file:"});
#endif
  return examples;
}

// The tool's parser, with the subcommands `rows` names built on it.
struct ToolParser : Parser {
  ToolParser() : Parser(kToolName, std::string(kToolName) + " " + kProgramVersion + ": " + kSummary) {}
  CommandLine& Add(const Subcommand& row) { return Parser::Add(row.name, row.help, row.options); }
  void AddAll() {
    for (const Subcommand& row : kSubcommands) Add(row);
  }
  ToolDoc Describe() const {
    ToolDoc tool = Parser::Describe();
    tool.version = kProgramVersion;
    tool.summary = kSummary;
    tool.notes = Notes();
    tool.environment = Environment();
    tool.examples = Examples();
    tool.seeAlso = {"fluidsynth(1)", "aplay(1)", "sox(1)"};
    tool.songCount = kSongCount;
    return tool;
  }
};

// How to read the manual page: the page the build wrote beside this program
// ("man -l build/src/cli/tarrow-midi.1"), else the installed one.
std::string ManPageHint() {
#ifndef _WIN32
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path page = self.parent_path() / (std::string(kToolName) + ".1");
    if (std::filesystem::is_regular_file(page, error)) return "'man -l " + page.string() + "'";
  }
#endif
  return "'man " + std::string(kToolName) + "'";
}

std::string Footer() {
  std::string footer;
  for (const NoteDoc& note : Notes())
    if (note.inHelp) footer += "\n" + note.heading + ": " + note.text + "\n";
  return footer + "\nRun '" + kToolName + " help SUBCOMMAND' for the arguments and options of one, " + ManPageHint() +
         " for more.\n";
}

std::string SeeAlso(const std::string& subcommand) {
  return std::string(kToolName) + " help" + (subcommand.empty() || subcommand == "help" ? "" : " " + subcommand);
}

int UsageError(const std::string& subcommand, const std::string& text) {
  std::fprintf(stderr, "%s\n", StderrLine(true, "", text + " (see '" + SeeAlso(subcommand) + "')").c_str());
  return 2;
}

int Help(Run& run, const Args& a) {
  (void)run;
  ToolParser parser;
  if (a.helpTopic.empty()) {
    for (const Subcommand& row : kSubcommands) parser.AddName(row.name, row.help);
    Print(ToolHelp(parser.Describe(), Footer()));
    return 0;
  }
  const Subcommand* row = FindSubcommand(a.helpTopic);
  if (!row) return UsageError("help", "unknown subcommand '" + a.helpTopic + "'");
  parser.Add(*row);
  const ToolDoc tool = parser.Describe();
  Print(CommandHelp(tool, tool.commands.front()));
  return 0;
}

// What an unknown option is in this subcommand: a typo, or an option of others.
std::string UnknownOption(const Parser& parser, const CommandLine& line, const std::string& word) {
  const std::string name = word.substr(0, word.find('='));
  std::vector<std::string> owners;
  ToolParser all;
  all.AddAll();
  for (const CommandLine& other : all.Lines()) {
    const std::vector<std::string> names = all.OptionNames(other);
    if (std::find(names.begin(), names.end(), name) != names.end()) owners.push_back(other.name);
  }
  if (owners.empty()) return UnknownOptionText(word, parser.OptionNames(line));
  std::string list;
  for (std::size_t i = 0; i < owners.size(); ++i)
    list += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
  return line.name + " takes no " + name + " (" + list + (owners.size() == 1 ? " takes it)" : " take it)");
}

// The global flags before the subcommand, and where the subcommand is.
struct Scan {
  std::size_t subcommand = 0;  // 0: none
  bool help = false, version = false, manPage = false, completion = false;
  std::string unknown;  // an unknown option before the subcommand
};

Scan ScanArguments(const std::vector<std::string>& arguments) {
  Scan scan;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--") break;
    const bool option = word.size() > 1 && word[0] == '-';
    if (option) {
      if (word == "-h" || word == "--help") scan.help = true;
      if (word == "--version") scan.version = true;
      if (scan.subcommand != 0) continue;
      if (word == "--man-page") {
        scan.manPage = true;
      } else if (word == "--bash-completion") {
        scan.completion = true;
      } else if (word != "--version" && word != "--help" && word != "--quiet" && word != "--verbose" &&
                 !(word[1] != '-' && word.find_first_not_of("hqv", 1) == std::string::npos) && scan.unknown.empty()) {
        scan.unknown = word;
      }
      continue;
    }
    if (scan.subcommand == 0) scan.subcommand = i;
  }
  return scan;
}

// `help` and its words: the tool's help, a subcommand's, or a usage error.
int RunHelp(const std::vector<std::string>& arguments, std::size_t from) {
  Args args;
  std::vector<std::string> words;
  for (std::size_t i = from; i < arguments.size(); ++i)
    if (arguments[i].empty() || arguments[i][0] != '-' || arguments[i] == "-") words.push_back(arguments[i]);
  if (words.size() > 1) return UsageError("help", "unexpected argument '" + words[1] + "'");
  if (!words.empty()) {
    if (!FindSubcommand(words[0])) {
      return UsageError("help", UnknownSubcommandText(words[0]));
    }
    args.helpTopic = words[0];
  }
  Run run;
  return Help(run, args);
}

}  // namespace

ToolDoc DescribeWholeTool() {
  ToolParser parser;
  parser.AddAll();
  return parser.Describe();
}

int RunTool(const std::vector<std::string>& arguments) {
  const Scan scan = ScanArguments(arguments);
  if (scan.version) {
    Print(std::string(kToolName) + " " + kProgramVersion + "\n");
    return 0;
  }
  // The build writes the manual page and the bash completion with these.
  if (scan.manPage || scan.completion) {
    Print(scan.manPage ? ManPage(DescribeWholeTool()) : BashCompletion(DescribeWholeTool()));
    return 0;
  }
  if (!scan.unknown.empty())
    return UsageError(
        "", UnknownOptionText(scan.unknown, {"-h", "--help", "--version", "-q", "--quiet", "-v", "--verbose"}));
  if (scan.subcommand == 0) {
    if (scan.help) return RunHelp(arguments, arguments.size());
    return UsageError("", "give a subcommand");
  }
  const std::string& name = arguments[scan.subcommand];
  const Subcommand* row = FindSubcommand(name);
  if (!row) {
    return UsageError("", UnknownSubcommandText(name));
  }
  if (row->handler == Help) return RunHelp(arguments, scan.subcommand + 1);
  if (scan.help) return RunHelp({arguments[0], "help", name}, 2);

  // Only the chosen subcommand is built: its options are all the run needs.
  ToolParser parser;
  CommandLine& line = parser.Add(*row);
  const SplitWords split = SplitAtDoubleDash(arguments);
  const ParseResult parsed = parser.Parse(split.options, line);
  if (!parsed.error.empty()) return UsageError(name, parsed.error);
  if (!parsed.unknownOption.empty()) return UsageError(name, UnknownOption(parser, line, parsed.unknownOption));
  line.words.insert(line.words.end(), split.positionals.begin(), split.positionals.end());
  if (const std::string error = TakePositionals(line, parser.args); !error.empty()) return UsageError(name, error);

  Args& args = parser.args;
  args.quiet = parser.flags.quiet;
  args.verbose = parser.flags.verbose;
  Run run;
  // Binary data is never written to a terminal, where it would be noise that can
  // upset the terminal itself.
  if ((args.output == kStandardStreamName || args.libraryOut == kStandardStreamName) && StdoutIsTerminal()) {
    run.ui.Report(true, std::string(kStandardStreamName), kBinaryToTerminalText);
    return 1;
  }
  run.disk.onReaderGone = EndForClosedPipe;
  run.force = args.force;
  run.overwriteChanged = args.overwriteChanged;
  run.ui.quietStatus = args.quiet;
  run.ui.verbose = args.verbose;
  run.ui.showProgress = !args.quiet && StderrIsTerminal();
  int result = 1;
  RunGuarded(run.state, run.ui, [&] { result = row->handler(run, args); });
  run.ui.EndProgressLine();
  return run.ui.failed && result != 2 ? 1 : result;
}
