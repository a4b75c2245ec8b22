// tarrow-midi: the tool's commands for scripts and batch work, on the same
// command flows as the window.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// shellapi.h needs the types of windows.h
#include <shellapi.h>
#else
#include <csignal>

#include <unistd.h>
#endif

#include "app/commands.h"
#include "app/queries.h"
#include "bank/song_bank.h"
#include "cli/cli_ui.h"
#include "common/file_io.h"
#include "demo/demo_library.h"
#include "standardize/settings.h"

namespace {

#ifdef _WIN32
// A console, not merely a character device (the NUL device passes _isatty).
bool StderrIsTerminal() {
  DWORD mode = 0;
  return _isatty(_fileno(stderr)) != 0 && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
// The arguments as UTF-8, the form every path of the tool takes (argv holds them
// in the ANSI code page, which cannot name every file).
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) {
      int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      std::string arg(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
      if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
      arg.resize(arg.size() - 1);
      args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
  }
  return std::vector<std::string>(argv, argv + argc);
}
#else
bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }
std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
#endif

// What the folder choosers answer when only a folder was picked.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && kFolderSeparators.find(folder.back()) != std::string_view::npos) return folder + name;
  return folder + kFolderSeparators.front() + name;
}

struct ExportArgs {
  int loops = 2;
  bool loopCtrl111 = false;
};

struct ImportArgs {
  bool noFixLoops = false;
  bool standardize = false;
  bool xgDrums = false;
  bool noUncommonCtrls = false;
  bool noBankSelectCh10 = false;
  std::string controllers;
};

void ApplyExport(const ExportArgs& args, ConversionOptions& options) {
  options.exportLoopCount = static_cast<std::uint8_t>(args.loops);
  options.loopCtrl111 = args.loopCtrl111;
}

void ApplyImport(const ImportArgs& args, ConversionOptions& options) {
  options.fixLoopPoints = !args.noFixLoops;
  options.standardizeMidis = args.standardize;
  options.xgDrums = args.xgDrums;
  options.noUncommonCtrls = args.noUncommonCtrls;
  options.noBankSelectCh10 = args.noBankSelectCh10;
  if (!args.controllers.empty()) {
    ControllerPreset preset = args.controllers == "fm"   ? ControllerPreset::FM
                              : args.controllers == "gm" ? ControllerPreset::GM
                                                         : ControllerPreset::GsXg;
    WriteBoxesToTable(PresetBoxes(preset), options.ControllerKeepTable);
  }
}

// The values of every argument and option. A run parses one subcommand, so the
// subcommands share them.
struct Args {
  std::string library, output, input, folder, libraryOut, format = "mid";
  int song = 0;
  bool longTitles = false;
  bool force = false;
  ExportArgs exportArgs;
  ImportArgs importArgs;

  bool AsMid() const { return format == "mid"; }
};

const CLI::Validator kNonEmpty(
    [](std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); }, "PATH");

// Adds the arguments and options of one subcommand, in the order its help lists them.
class Options {
 public:
  Options(CLI::App* cmd, Args& args) : cmd_(cmd), args_(args) {}

  Options& Library() { return Path("LIBRARY", args_.library, "the music library"); }
  Options& Song() {
    cmd_->add_option("SONG", args_.song, "song id, 0 to 111")->required()->check(CLI::Range(0, kSongCount - 1));
    return *this;
  }
  Options& Input(const char* help = "the file to read") { return Path("INPUT", args_.input, help); }
  Options& Output(const char* help = "the file to write") { return Path("OUTPUT", args_.output, help); }
  Options& Folder(const char* help) { return Path("FOLDER", args_.folder, help); }
  // --output: where a subcommand that edits the library saves it.
  Options& OutputLibrary() {
    cmd_->add_option("--output", args_.libraryOut, "where the edited library is saved (may be LIBRARY itself)")
        ->required()
        ->check(kNonEmpty);
    return *this;
  }
  Options& Format() {
    cmd_->add_option("--format", args_.format, "file format of the songs")
        ->check(CLI::IsMember({"mid", "bin"}))
        ->capture_default_str();
    return *this;
  }
  // --force: the answer Yes to the question whether to take an input that fails its check.
  Options& Force(const char* help) {
    cmd_->add_flag("--force", args_.force, help);
    return *this;
  }
  Options& LongTitles(const char* help) {
    cmd_->add_flag("--long-titles", args_.longTitles, help);
    return *this;
  }
  // What the MIDI export reads.
  Options& Export() {
    ExportArgs& a = args_.exportArgs;
    cmd_->add_option("--loops", a.loops, "loop passes written out in MIDI files (1 to 255)")
        ->check(CLI::Range(1, 255))
        ->capture_default_str();
    cmd_->add_flag("--loop-ctrl111", a.loopCtrl111, "mark the loop with controller 111 instead of marker texts");
    return *this;
  }
  // What the MIDI import reads.
  Options& Import() {
    ImportArgs& a = args_.importArgs;
    cmd_->add_flag("--no-fix-loops", a.noFixLoops, "leave the loop points as the MIDI file has them");
    cmd_->add_flag("--standardize", a.standardize, "standardize the controllers of imported songs");
    cmd_->add_flag("--xg-drums", a.xgDrums, "standardize: XG drums");
    cmd_->add_flag("--no-uncommon-ctrls", a.noUncommonCtrls, "standardize: no uncommon controllers");
    cmd_->add_flag("--no-bank-select-ch10", a.noBankSelectCh10, "standardize: no bank select on channel 10");
    cmd_->add_option("--controllers", a.controllers, "standardize: keep the controllers of a preset")
        ->check(CLI::IsMember({"fm", "gm", "gs-xg"}));
    return *this;
  }

 private:
  Options& Path(const char* name, std::string& value, const char* help) {
    cmd_->add_option(name, value, help)->required()->check(kNonEmpty);
    return *this;
  }

  CLI::App* cmd_;
  Args& args_;
};

// One run of a subcommand: the state the command flows work on, and the Ui that
// answers their choosers from the arguments.
struct Run {
  Run() { state.disk = &disk; }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  AppState state;
  CliUi ui;
  CommandLineDisk disk;  // "-" is standard input or output
  // Held on the library of a command that edits it, from its load to its save, so
  // that two commands editing one library run one after the other and both edits
  // are kept.
  FileLock lock;

  bool Open(const std::string& library) {
    ui.paths = {library};
    OpenDll(state, ui);
    return !ui.failed && IsLoaded(state.bank);
  }

  // Opens the library that the command will save, once no other command holds it.
  bool OpenForEdit(const std::string& library) {
    if (library != kStandardStreamName) {
      // A library that cannot be opened is reported by the load itself.
      lock.Acquire(library, [&library] {
        std::fprintf(stderr, "Waiting for another command to finish with %s ...\n", library.c_str());
        std::fflush(stderr);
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

  // Runs a flow that may ask whether to take an input that fails its check:
  // --force answers Yes, else the question finds no answer and the run fails.
  void Ask(const Args& a, const std::function<void()>& flow) {
    if (a.force) ui.answers.push_back(Answer::Yes);
    flow();
    ui.answers.clear();  // never an answer to a later question
  }

  bool Save(const std::string& output) {
    ui.paths = {output};
    SaveDll(state, ui);
    return !ui.failed;
  }

  // A flow that edits the library, then the save; 1 when either failed.
  int EditAndSave(const std::string& output) {
    if (ui.failed) return 1;
    return Save(output) ? 0 : 1;
  }

  int Result() const { return ui.failed ? 1 : 0; }
};

// ---- the handlers ------------------------------------------------------------

int WriteDemoLibrary(Run& run, const Args& a) {
  ByteBuffer image = BuildDemoLibrary();
  if (PrepareOutputFile(run.ui, a.output, *run.state.disk) == -1) return 1;
  if (!WriteOutputFile(run.ui, a.output, image, image.size(), "", *run.state.disk)) return 1;
  run.ui.SetStatus("Demo library written.");
  return run.Result();
}

int List(Run& run, const Args& a) {
  run.ui.quietStatus = true;  // the listing alone goes to stdout
  run.state.useLongTitles = a.longTitles;
  if (!run.Open(a.library)) return 1;
  for (const SongListing& song : ListSongs(run.state)) {
    const std::string unpacked = song.unpacks ? std::to_string(song.unpackedLength) : "-";
    const char* loop = song.unpacks ? (song.loops ? "yes" : "no") : "-";
    std::printf("%d\t%s\t%d\t%s\t%s\n", song.id, song.name.c_str(), song.packedSize, unpacked.c_str(), loop);
  }
  return 0;
}

int Dump(Run& run, const Args& a) {
  ApplyExport(a.exportArgs, run.state.options);
  if (!run.OpenSong(a)) return 1;
  run.ui.paths = {a.output};
  DumpSong(run.state, run.ui, a.AsMid());
  return run.Result();
}

int Insert(Run& run, const Args& a) {
  ApplyImport(a.importArgs, run.state.options);
  if (!run.OpenSong(a, true)) return 1;
  run.ui.paths = {a.input};
  run.Ask(a, [&] { InsertSong(run.state, run.ui, a.AsMid()); });
  return run.EditAndSave(a.libraryOut);
}

int SysExDump(Run& run, const Args& a) {
  if (!run.Open(a.library)) return 1;
  run.ui.paths = {a.output};
  DumpInitData(run.state, run.ui);
  return run.Result();
}

int SysExInsert(Run& run, const Args& a) {
  if (!run.OpenForEdit(a.library)) return 1;
  run.ui.paths = {a.input};
  run.Ask(a, [&] { InsertInitData(run.state, run.ui); });
  return run.EditAndSave(a.libraryOut);
}

// A single-file conversion: INPUT to OUTPUT, no library.
int OnFile(Run& run, const Args& a, void (*flow)(AppState&, Ui&, bool), bool flag) {
  ApplyExport(a.exportArgs, run.state.options);
  ApplyImport(a.importArgs, run.state.options);
  run.ui.paths = {a.input, a.output};
  run.Ask(a, [&] { flow(run.state, run.ui, flag); });
  return run.Result();
}

int DumpAll(Run& run, const Args& a) {
  ApplyExport(a.exportArgs, run.state.options);
  run.state.useLongTitles = a.longTitles;
  if (!run.Open(a.library)) return 1;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(std::u8string(a.folder.begin(), a.folder.end())), ec);
  run.ui.paths = {InFolder(a.folder, "ignored")};
  DumpAllSongs(run.state, run.ui, a.AsMid());
  return run.Result();
}

int ReplaceAll(Run& run, const Args& a) {
  ApplyImport(a.importArgs, run.state.options);
  run.state.useLongTitles = a.longTitles;
  if (!run.OpenForEdit(a.library)) return 1;
  run.ui.paths = {InFolder(a.folder, "ignored")};
  ReplaceAllSongs(run.state, run.ui, a.AsMid());
  return run.EditAndSave(a.libraryOut);
}

// ---- the subcommands -----------------------------------------------------------

// One row per subcommand, in the order the help lists them: its name, its help
// line, its arguments and options, and the handler that runs it.
struct Subcommand {
  const char* name;
  const char* help;
  void (*options)(Options&);
  int (*handler)(Run&, const Args&);
};

const Subcommand kSubcommands[] = {
    {"demo-library", "write the built-in demo library", [](Options& o) { o.Output("the library file to write"); },
     WriteDemoLibrary},
    {"list", "list the songs: id, name, packed size, unpacked length, loop",
     [](Options& o) { o.Library().LongTitles("name the songs with their long titles"); }, List},
    {"dump", "write one song to a file", [](Options& o) { o.Library().Song().Output().Format().Export(); }, Dump},
    {"insert", "replace one song from a file and save the library",
     [](Options& o) {
       o.Library().Song().Input().OutputLibrary().Format().Import();
       o.Force("insert a BIN file that is not a valid BIN sequence all the same");
     },
     Insert},
    {"sysex-dump", "write the SysEx init-data to a .syx file",
     [](Options& o) { o.Library().Output("the .syx file to write"); }, SysExDump},
    {"sysex-insert", "replace the SysEx init-data and save the library",
     [](Options& o) {
       o.Library().Input("the .syx file to read (at most 21 bytes)").OutputLibrary();
       o.Force("insert a file that does not hold closed SysEx messages all the same");
     },
     SysExInsert},
    {"pack", "pack a BIN file the library's way",
     [](Options& o) { o.Input().Output().Force("pack a file that is not a valid BIN sequence all the same"); },
     [](Run& r, const Args& a) { return OnFile(r, a, PackFile, true); }},
    {"unpack", "unpack a packed song into a BIN file", [](Options& o) { o.Input().Output(); },
     [](Run& r, const Args& a) { return OnFile(r, a, PackFile, false); }},
    {"bin2mid", "convert a BIN file into a Standard MIDI File", [](Options& o) { o.Input().Output().Export(); },
     [](Run& r, const Args& a) { return OnFile(r, a, ConvertFile, false); }},
    {"mid2bin", "convert a Standard MIDI File into a BIN file", [](Options& o) { o.Input().Output().Import(); },
     [](Run& r, const Args& a) { return OnFile(r, a, ConvertFile, true); }},
    {"dump-all", "write every song to a file in a folder",
     [](Options& o) {
       o.Library().Folder("the folder (created when missing)").Format();
       o.LongTitles("name the files after the long titles").Export();
     },
     DumpAll},
    {"replace-all", "replace every song from the files in a folder",
     [](Options& o) {
       o.Library().Folder("the folder with one file per song").OutputLibrary().Format();
       o.LongTitles("the files are named after the long titles").Import();
     },
     ReplaceAll},
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tarrow-midi: lists, dumps and replaces the songs of the music library MIDIOUT.DLL"};
  app.require_subcommand(1);

  Args args;
  const Subcommand* chosen = nullptr;
  for (const Subcommand& subcommand : kSubcommands) {
    CLI::App* cmd = app.add_subcommand(subcommand.name, subcommand.help);
    Options options(cmd, args);
    subcommand.options(options);
    cmd->callback([&chosen, &subcommand] { chosen = &subcommand; });
  }

  const std::vector<std::string> arguments = Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& arg : arguments) pointers.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (!chosen) return 2;

#ifndef _WIN32
  // A reader of standard output that goes away is a write error, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  Run run;
  run.ui.showProgress = StderrIsTerminal();
  // The file goes to standard output: the status texts go to stderr beside the messages.
  if (args.output == kStandardStreamName || args.libraryOut == kStandardStreamName) run.ui.statusStream = stderr;
  int result = 1;
  RunGuarded(run.state, run.ui, [&] { result = chosen->handler(run, args); });
  run.ui.EndProgressLine();
  return run.ui.failed ? 1 : result;
}
