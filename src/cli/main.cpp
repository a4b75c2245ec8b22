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
#include <unistd.h>
#endif

#include "app/commands.h"
#include "bank/song_bank.h"
#include "cli/cli_ui.h"
#include "codec/lzss.h"
#include "common/file_io.h"
#include "demo/demo_library.h"
#include "sequence/bin_sequence.h"
#include "standardize/settings.h"

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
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
constexpr char kSeparator = '/';
bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }
std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
#endif

// What the folder choosers answer when only a folder was picked.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + kSeparator + name;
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

void AddExportOptions(CLI::App* cmd, ExportArgs& args) {
  cmd->add_option("--loops", args.loops, "loop passes written out in MIDI files (1 to 255)")
      ->check(CLI::Range(1, 255))
      ->capture_default_str();
  cmd->add_flag("--loop-ctrl111", args.loopCtrl111, "mark the loop with controller 111 instead of marker texts");
}

void AddImportOptions(CLI::App* cmd, ImportArgs& args) {
  cmd->add_flag("--no-fix-loops", args.noFixLoops, "leave the loop points as the MIDI file has them");
  cmd->add_flag("--standardize", args.standardize, "standardize the controllers of imported songs");
  cmd->add_flag("--xg-drums", args.xgDrums, "standardize: XG drums");
  cmd->add_flag("--no-uncommon-ctrls", args.noUncommonCtrls, "standardize: no uncommon controllers");
  cmd->add_flag("--no-bank-select-ch10", args.noBankSelectCh10, "standardize: no bank select on channel 10");
  cmd->add_option("--controllers", args.controllers, "standardize: keep the controllers of a preset")
      ->check(CLI::IsMember({"fm", "gm", "gs-xg"}));
}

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

const CLI::Validator kNonEmpty(
    [](std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); }, "PATH");

// The runs of the subcommands.
struct Run {
  AppState state;
  CliUi ui;

  bool Open(const std::string& library) {
    ui.paths = {library};
    OpenDll(state, ui);
    return !ui.failed && IsLoaded(state.bank);
  }

  bool Save(const std::string& output) {
    ui.paths = {output};
    SaveDll(state, ui);
    return !ui.failed;
  }

  int Result() const { return ui.failed ? 1 : 0; }
};

int ListSongs(Run& run, const std::string& library) {
  run.ui.quietStatus = true;
  if (!run.Open(library)) return 1;
  for (int id = 0; id < run.state.bank.songCount; ++id) {
    const SongSlot& slot = run.state.bank.slots[static_cast<std::size_t>(id)];
    ByteBuffer bin;
    const std::int32_t length = DecompressSong(slot.size, slot.data, bin);
    std::uint32_t loopFlag = 0;
    bool readable = length > 0 && ReadU32LE(bin, bin::kLoopFlagOffset, loopFlag);
    std::string unpacked = readable ? std::to_string(length) : "-";
    std::string loop = readable ? (loopFlag != 0 ? "yes" : "no") : "-";
    std::printf("%d\t%s\t%d\t%s\t%s\n", id, SongName(id, run.state.useLongTitles).c_str(), slot.size, unpacked.c_str(),
                loop.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tarrow-midi: lists, dumps and replaces the songs of the music library MIDIOUT.DLL"};
  app.require_subcommand(1);

  Run run;
  run.ui.showProgress = StderrIsTerminal();
  std::function<int()> action;

  std::string library, output, input, folder, libraryOut, format = "mid";
  int song = 0;
  bool longTitles = false;
  ExportArgs exportArgs;
  ImportArgs importArgs;

  auto addFormat = [&format](CLI::App* cmd) {
    cmd->add_option("--format", format, "file format of the songs")
        ->check(CLI::IsMember({"mid", "bin"}))
        ->capture_default_str();
  };
  auto addLibrary = [&library](CLI::App* cmd) {
    cmd->add_option("LIBRARY", library, "the music library")->required()->check(kNonEmpty);
  };
  auto addSong = [&song](CLI::App* cmd) {
    cmd->add_option("SONG", song, "song id, 0 to 111")->required()->check(CLI::Range(0, kSongCount - 1));
  };
  auto addOutputLibrary = [&libraryOut](CLI::App* cmd) {
    cmd->add_option("--output", libraryOut, "where the edited library is saved (may be LIBRARY itself)")
        ->required()
        ->check(kNonEmpty);
  };
  auto addPath = [](CLI::App* cmd, const char* name, std::string& value, const char* help) {
    cmd->add_option(name, value, help)->required()->check(kNonEmpty);
  };

  // demo-library OUTPUT
  CLI::App* demo = app.add_subcommand("demo-library", "write the built-in demo library");
  addPath(demo, "OUTPUT", output, "the library file to write");
  demo->callback([&] {
    action = [&] {
      ByteBuffer image = BuildDemoLibrary();
      if (PrepareOutputFile(run.ui, output) == -1) return 1;
      if (!WriteOutputFile(run.ui, output, image, image.size())) return 1;
      run.ui.SetStatus("Demo library written.");
      return run.Result();
    };
  });

  // list LIBRARY [--long-titles]
  CLI::App* list = app.add_subcommand("list", "list the songs: id, name, packed size, unpacked length, loop");
  addLibrary(list);
  list->add_flag("--long-titles", longTitles, "name the songs with their long titles");
  list->callback([&] {
    action = [&] {
      run.state.useLongTitles = longTitles;
      return ListSongs(run, library);
    };
  });

  // dump LIBRARY SONG OUTPUT
  CLI::App* dump = app.add_subcommand("dump", "write one song to a file");
  addLibrary(dump);
  addSong(dump);
  addPath(dump, "OUTPUT", output, "the file to write");
  addFormat(dump);
  AddExportOptions(dump, exportArgs);
  dump->callback([&] {
    action = [&] {
      ApplyExport(exportArgs, run.state.options);
      if (!run.Open(library)) return 1;
      run.state.selectedSong = song;
      run.ui.paths = {output};
      DumpSong(run.state, run.ui, format == "mid");
      return run.Result();
    };
  });

  // insert LIBRARY SONG INPUT --output LIBRARY_OUT
  CLI::App* insert = app.add_subcommand("insert", "replace one song from a file and save the library");
  addLibrary(insert);
  addSong(insert);
  addPath(insert, "INPUT", input, "the file to read");
  addOutputLibrary(insert);
  addFormat(insert);
  AddImportOptions(insert, importArgs);
  insert->callback([&] {
    action = [&] {
      ApplyImport(importArgs, run.state.options);
      if (!run.Open(library)) return 1;
      run.state.selectedSong = song;
      run.ui.paths = {input};
      InsertSong(run.state, run.ui, format == "mid");
      if (run.ui.failed) return 1;
      return run.Save(libraryOut) ? 0 : 1;
    };
  });

  // sysex-dump LIBRARY OUTPUT
  CLI::App* sysexDump = app.add_subcommand("sysex-dump", "write the SysEx init-data to a .syx file");
  addLibrary(sysexDump);
  addPath(sysexDump, "OUTPUT", output, "the .syx file to write");
  sysexDump->callback([&] {
    action = [&] {
      if (!run.Open(library)) return 1;
      run.ui.paths = {output};
      DumpInitData(run.state, run.ui);
      return run.Result();
    };
  });

  // sysex-insert LIBRARY INPUT --output LIBRARY_OUT
  CLI::App* sysexInsert = app.add_subcommand("sysex-insert", "replace the SysEx init-data and save the library");
  addLibrary(sysexInsert);
  addPath(sysexInsert, "INPUT", input, "the .syx file to read (at most 21 bytes)");
  addOutputLibrary(sysexInsert);
  sysexInsert->callback([&] {
    action = [&] {
      if (!run.Open(library)) return 1;
      run.ui.paths = {input};
      InsertInitData(run.state, run.ui);
      if (run.ui.failed) return 1;
      return run.Save(libraryOut) ? 0 : 1;
    };
  });

  // pack, unpack, bin2mid, mid2bin: INPUT OUTPUT
  struct FileCommand {
    const char* name;
    const char* help;
    std::function<void(AppState&, Ui&)> flow;
    bool exportOptions, importOptions;
  };
  const FileCommand fileCommands[] = {
      {"pack", "pack a BIN file the library's way", [](AppState& s, Ui& u) { PackFile(s, u, true); }, false, false},
      {"unpack", "unpack a packed song into a BIN file", [](AppState& s, Ui& u) { PackFile(s, u, false); }, false,
       false},
      {"bin2mid", "convert a BIN file into a Standard MIDI File", [](AppState& s, Ui& u) { ConvertFile(s, u, false); },
       true, false},
      {"mid2bin", "convert a Standard MIDI File into a BIN file", [](AppState& s, Ui& u) { ConvertFile(s, u, true); },
       false, true},
  };
  for (const FileCommand& fc : fileCommands) {
    CLI::App* cmd = app.add_subcommand(fc.name, fc.help);
    addPath(cmd, "INPUT", input, "the file to read");
    addPath(cmd, "OUTPUT", output, "the file to write");
    if (fc.exportOptions) AddExportOptions(cmd, exportArgs);
    if (fc.importOptions) AddImportOptions(cmd, importArgs);
    cmd->callback([&, flow = fc.flow] {
      action = [&, flow] {
        ApplyExport(exportArgs, run.state.options);
        ApplyImport(importArgs, run.state.options);
        run.ui.paths = {input, output};
        flow(run.state, run.ui);
        return run.Result();
      };
    });
  }

  // dump-all LIBRARY FOLDER
  CLI::App* dumpAll = app.add_subcommand("dump-all", "write every song to a file in a folder");
  addLibrary(dumpAll);
  addPath(dumpAll, "FOLDER", folder, "the folder (created when missing)");
  addFormat(dumpAll);
  dumpAll->add_flag("--long-titles", longTitles, "name the files after the long titles");
  AddExportOptions(dumpAll, exportArgs);
  dumpAll->callback([&] {
    action = [&] {
      ApplyExport(exportArgs, run.state.options);
      run.state.useLongTitles = longTitles;
      if (!run.Open(library)) return 1;
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(std::u8string(folder.begin(), folder.end())), ec);
      run.ui.paths = {InFolder(folder, "ignored")};
      DumpAllSongs(run.state, run.ui, format == "mid");
      return run.Result();
    };
  });

  // replace-all LIBRARY FOLDER --output LIBRARY_OUT
  CLI::App* replaceAll = app.add_subcommand("replace-all", "replace every song from the files in a folder");
  addLibrary(replaceAll);
  addPath(replaceAll, "FOLDER", folder, "the folder with one file per song");
  addOutputLibrary(replaceAll);
  addFormat(replaceAll);
  replaceAll->add_flag("--long-titles", longTitles, "the files are named after the long titles");
  AddImportOptions(replaceAll, importArgs);
  replaceAll->callback([&] {
    action = [&] {
      ApplyImport(importArgs, run.state.options);
      run.state.useLongTitles = longTitles;
      if (!run.Open(library)) return 1;
      run.ui.paths = {InFolder(folder, "ignored")};
      ReplaceAllSongs(run.state, run.ui, format == "mid");
      if (run.ui.failed) return 1;
      return run.Save(libraryOut) ? 0 : 1;
    };
  });

  const std::vector<std::string> args = Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  if (!action) return 2;
  int result = action();
  run.ui.EndProgressLine();
  return result;
}
