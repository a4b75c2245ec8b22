// tarrow-midi: the tool's commands for scripts and batch work, on the same
// command flows as the window.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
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
#include "app/loop_commands.h"
#include "app/mod_pack_commands.h"
#include "app/queries.h"
#include "app/song_queries.h"
#include "views/import_report_views.h"
#ifdef TARROW_HAVE_PLAYBACK
#include "app/render_commands.h"
#endif
#include "bank/song_bank.h"
#include "cli/cli_ui.h"
#include "cli/describe.h"
#include "cli/listing.h"
#include "cli/loops.h"
#include "cli/numbers.h"
#include "common/file_io.h"
#include "common/version.h"
#include "demo/demo_library.h"
#include "import/loop_choice.h"
#include "import/loops.h"
#include "modpack/mod_pack.h"
#include "song/facts.h"
#include "standardize/settings.h"
#include "views/event_text.h"
#include "views/facts_text.h"
#include "views/song_json.h"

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

void ApplyPack(const std::string& pack, ConversionOptions& options) {
  options.packMethod = pack == "smallest" ? PackMethod::Smallest : PackMethod::Store;
}

#ifdef TARROW_HAVE_PLAYBACK
// What the audio rendering reads.
struct RenderArgs {
  int loops = 2;
  double fade = RenderSettings{}.fadeSeconds;
  int rate = 44100;
  int jobs = 0;
  std::string soundFont;
  std::string format = "wav";
  std::string fileFormat;  // render's --format: the format of an OUTPUT whose name gives none ("-")
  bool loopTags = RenderSettings{}.loopTags;
  double gain = RenderSettings{}.gainDb;
  std::optional<double> normalize;  // the target in LUFS
  bool album = false;
};
#endif

// The values of every argument and option. A run parses one subcommand, so the
// subcommands share them.
struct Args {
  std::string library, output, input, folder, libraryOut, format = "mid";
  std::string original, packFolder;
  int song = 0;
  bool longTitles = false;
  bool force = false;
  bool json = false;
  bool report = false;
  std::string helpTopic;
  std::string pack = "store";
  // A library song, or a file with --input: LIBRARY SONG and what follows them.
  std::vector<std::string> positionals;
  ExportArgs exportArgs;
  ImportArgs importArgs;
#ifdef TARROW_HAVE_PLAYBACK
  RenderArgs renderArgs;
#endif
  // --loop of the imports, set-loop's FROM-TO|none.
  std::string loop = "auto";
  int beatsPerBar = 4;
  // suggest-loops: FILE.mid, or LIBRARY SONG.
  std::vector<std::string> suggestTarget;

  bool AsMid() const { return format == "mid"; }
  // The loop, as the parser has already checked it.
  LoopChoice Loop() const { return ParseLoopChoice(loop).choice; }
};

// The help of --force where it answers only the question about an output.
const char* const kForceReplaceHelp = "replace an OUTPUT of another kind (a library, a MIDI file, ...) all the same";

const CLI::Validator kNonEmpty(
    [](std::string& value) { return value.empty() ? std::string("must not be empty") : std::string(); }, "");

#ifdef TARROW_HAVE_PLAYBACK
// "-16", "0.5": a number as the help shows it.
std::string FormatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A finite number in [min, max] (CLI11's Range lets "nan" through).
CLI::Validator FiniteIn(double min, double max) {
  return CLI::Validator(
      [min, max](std::string& value) {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(number) || number < min || number > max)
          return "must be a number from " + FormatNumber(min) + " to " + FormatNumber(max);
        return std::string();
      },
      "");
}
#endif

// A whole number in [min, max], written in decimal digits only.
CLI::Validator Decimal(std::int64_t min, std::int64_t max) {
  return CLI::Validator([min, max](std::string& value) { return CheckDecimal(value, min, max); }, "");
}

// One of `values`; the help shows them as the option's value, "{a,b}".
CLI::Option* Choices(CLI::Option* option, const std::vector<std::string>& values) {
  std::string shown;
  for (const std::string& value : values) shown += (shown.empty() ? "" : ",") + value;
  return option->check(CLI::IsMember(values).description(""))->type_name("{" + shown + "}");
}

// Adds the arguments and options of one subcommand, in the order its help lists them.
class Options {
 public:
  Options(CLI::App* cmd, Args& args) : cmd_(cmd), args_(args) {}

  Options& Library() { return Path("LIBRARY", args_.library, "the music library"); }
  Options& Song() {
    cmd_->add_option("SONG", args_.song, "song id, 0 to 111")
        ->required()
        ->transform(Decimal(0, kSongCount - 1))
        ->type_name("");
    return *this;
  }
  Options& Input(const char* help = "the file to read") { return Path("INPUT", args_.input, help); }
  Options& Output(const char* help = "the file to write") { return Path("OUTPUT", args_.output, help); }
  Options& Folder(const char* help) { return Path("FOLDER", args_.folder, help); }
  Options& Original() { return Path("ORIGINAL", args_.original, "the original library the changes are made against"); }
  Options& Modded() { return Path("MODDED", args_.library, "the library with the changes"); }
  Options& PackFolder(const char* help) { return Path("PACK", args_.packFolder, help); }
  // --output: where a subcommand that edits the library saves it.
  Options& OutputLibrary() {
    cmd_->add_option("-o,--output", args_.libraryOut, "where the edited library is saved (may be LIBRARY itself)")
        ->required()
        ->check(kNonEmpty)
        ->type_name("PATH");
    return *this;
  }
  Options& Format() { return Choice("--format", args_.format, "file format of the songs", {"mid", "bin"}); }
  // --json: the output as one JSON document (docs/json.md) instead of text.
  Options& Json(const char* help) {
    cmd_->add_flag("--json", args_.json, help);
    return *this;
  }
  // --report: what each MIDI file's import did, printed once the library is saved;
  // and --json for it, which without --report would do nothing (a usage error says so).
  Options& Report() {
    CLI::Option* report =
        cmd_->add_flag("--report", args_.report, "print what the import of each MIDI file did (with --json as JSON)");
    cmd_->add_flag("--json", args_.json, "the report as JSON")->needs(report);
    return *this;
  }
  // The song to look at: LIBRARY SONG, or a BIN or MIDI file with --input. With
  // `output` an OUTPUT follows in both forms.
  Options& SongOrFile(const char* names, const char* help, const char* inputHelp, bool output) {
    CLI::Option* positionals = cmd_->add_option(names, args_.positionals, help)->type_name("");
    if (output) positionals->required();
    cmd_->add_option("--input", args_.input, inputHelp)->check(kNonEmpty)->type_name("PATH");
    // The Options object is gone by the time the arguments are parsed: the
    // callback holds on to the values only.
    cmd_->parse_complete_callback([&args = args_, output] { SplitSongOrFile(args, output); });
    return *this;
  }
  // help's topic: a subcommand of the tool.
  Options& HelpTopic() {
    const CLI::App* tool = cmd_->get_parent();
    cmd_->add_option("SUBCOMMAND", args_.helpTopic, "the subcommand to describe")
        ->check(CLI::Validator(
            [tool](std::string& name) {
              return tool->get_subcommands([&name](const CLI::App* sub) { return sub->get_name() == name; }).empty()
                         ? "unknown subcommand '" + name + "'"
                         : std::string();
            },
            ""))
        ->type_name("");
    return *this;
  }
  // --force: the answer Yes to the questions whether to take an input that fails
  // its check and whether to replace an output of another kind.
  Options& Force(const char* help = kForceReplaceHelp) {
    cmd_->add_flag("--force", args_.force, help);
    return *this;
  }
  Options& LongTitles(const char* help) {
    cmd_->add_flag("--long-titles", args_.longTitles, help);
    return *this;
  }
  // How a song is packed before it is stored.
  Options& Pack() {
    return Choice("--pack", args_.pack, "how songs are packed: store (literals only) or smallest",
                  {"store", "smallest"});
  }
  // What the MIDI export reads.
  Options& Export() {
    ExportArgs& a = args_.exportArgs;
    cmd_->add_option("--loops", a.loops, "loop passes written out in MIDI files (1 to 255)")
        ->transform(Decimal(1, 255))
        ->type_name("N")
        ->capture_default_str();
    cmd_->add_flag("--loop-ctrl111", a.loopCtrl111, "mark the loop with controller 111 instead of marker texts");
    return *this;
  }
  // What the MIDI import reads.
  Options& NoFixLoops() {
    cmd_->add_flag("--no-fix-loops", args_.importArgs.noFixLoops,
                   "leave the notes held across the loop points as they are");
    return *this;
  }
  Options& Import() {
    ImportArgs& a = args_.importArgs;
    cmd_->add_flag("--no-fix-loops", a.noFixLoops, "leave the loop points as the MIDI file has them");
    CLI::Option* standardize =
        cmd_->add_flag("--standardize", a.standardize, "standardize the controllers of imported songs");
    // Without --standardize these would do nothing: a usage error says so.
    cmd_->add_flag("--xg-drums", a.xgDrums, "standardize: XG drums")->needs(standardize);
    cmd_->add_flag("--no-uncommon-ctrls", a.noUncommonCtrls, "standardize: no uncommon controllers")
        ->needs(standardize);
    cmd_->add_flag("--no-bank-select-ch10", a.noBankSelectCh10, "standardize: no bank select on channel 10")
        ->needs(standardize);
    Choices(cmd_->add_option("--controllers", a.controllers, "standardize: keep the controllers of a preset"),
            {"fm", "gm", "gs-xg"})
        ->needs(standardize);
    return *this;
  }

  // Where the MIDI import puts the loop.
  Options& LoopOption() {
    cmd_->add_option("--loop", args_.loop,
                     "where imported MIDI files loop: auto (their markers), none, whole, or FROM-TO as bar[.beat] "
                     "or tNNN ticks")
        ->check(LoopValidator(false))
        ->type_name("auto|none|whole|FROM-TO")
        ->capture_default_str();
    return *this;
  }
  // set-loop's loop: no auto, the song's markers being the loop it has.
  Options& LoopArgument() {
    cmd_->add_option("LOOP", args_.loop,
                     "FROM-TO as bar[.beat] (1-based: 3-5, 3.3-5) or ticks (t960-t3840), whole, or none")
        ->required()
        ->check(LoopValidator(true))
        ->type_name("");
    return *this;
  }
  // The bars of a song of the library, which keeps no time signature.
  Options& BeatsPerBar() {
    cmd_->add_option("--beats-per-bar", args_.beatsPerBar, "quarter notes in a bar of a library song")
        ->transform(Decimal(1, 64))
        ->type_name("N")
        ->capture_default_str();
    return *this;
  }
  // suggest-loops' song: a MIDI file, or a song of a library.
  Options& SuggestTarget() {
    cmd_->add_option("FILE.mid|LIBRARY SONG", args_.suggestTarget,
                     "a MIDI file, or the music library and the song id (0 to 111)")
        ->required()
        ->expected(1, 2);
    cmd_->parse_complete_callback([&args = args_] { SplitSuggestTarget(args); });
    return *this;
  }

#ifdef TARROW_HAVE_PLAYBACK
  // Every audio format the tool knows: the parser is built for every command, and
  // asking libsndfile would load it before each of them. A format this libsndfile
  // cannot write is refused when the command runs.
  static std::vector<std::string> AudioFormatNames() {
    std::vector<std::string> names;
    for (const AudioFormatInfo& info : AudioFormats()) names.emplace_back(info.name);
    return names;
  }

  // What the audio rendering reads; with `audioFormat` the --format of a folder of
  // files, else the --format of a single file.
  Options& Render(bool audioFormat) {
    RenderArgs& a = args_.renderArgs;
    cmd_->add_option("--loops", a.loops, "loop passes before the fade (1 to 255)")
        ->transform(Decimal(1, 255))
        ->type_name("N")
        ->capture_default_str();
    cmd_->add_option("--fade", a.fade, "seconds the fade-out lasts, played on into the next pass (0 to 600)")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    cmd_->add_option("--soundfont", a.soundFont, "the SoundFont for every song (default: by the song's kind)")
        ->check(kNonEmpty)
        ->type_name("PATH");
    cmd_->add_option("--rate", a.rate, "sample rate in Hz")
        ->transform(Decimal(kMinSampleRate, kMaxSampleRate))
        ->type_name("HZ")
        ->capture_default_str();
    cmd_->add_flag("--loop-tags", a.loopTags,
                   "for game engines and looping players: the intro and the loop passes without a fade, the last "
                   "pass's loop points in the file (WAV smpl chunk, LOOPSTART and LOOPLENGTH in FLAC and Ogg)");
    CLI::Option* gain = cmd_->add_option("--gain", a.gain, "gain in dB applied to every sample (-60 to 60)")
                            ->check(FiniteIn(-kMaxGainDb, kMaxGainDb))
                            ->type_name("DB")
                            ->capture_default_str();
    CLI::Option* normalize =
        cmd_->add_option("--normalize", a.normalize,
                         "bring each song to this integrated loudness (EBU R128, -70 to -5 LUFS), its true peak at "
                         "most -1 dBTP (give it as --normalize=LUFS before the arguments)")
            ->expected(0, 1)
            ->default_str(FormatNumber(kDefaultTargetLufs))
            ->check(FiniteIn(kMinTargetLufs, kMaxTargetLufs))
            ->type_name("[LUFS]")
            ->excludes(gain);
    if (audioFormat) {
      Choices(cmd_->add_option("--format", a.format, "audio file format"), AudioFormatNames())->capture_default_str();
      cmd_->add_option("--jobs", a.jobs, "songs rendered at once (default: one per core)")
          ->transform(Decimal(1, 1024))
          ->type_name("N");
      cmd_->add_flag("--album", a.album,
                     "with --normalize: one gain for every song, from their loudness together, so that the songs "
                     "keep their levels relative to each other")
          ->needs(normalize);
    } else {
      Choices(cmd_->add_option("--format", a.fileFormat,
                               "audio file format of an OUTPUT whose name has no audio extension, such as - "
                               "(standard output)"),
              AudioFormatNames());
    }
    return *this;
  }
  // render's own arguments: a library song, or a BIN or MIDI file with --input.
  Options& RenderTarget() {
    return SongOrFile("LIBRARY SONG OUTPUT",
                      "the music library, the song id (0 to 111) and the audio file to write (.wav, .flac, .ogg); "
                      "with --input only OUTPUT",
                      "render this BIN or MIDI file instead of a library song", true);
  }
#endif

 private:
  // A loop as ParseLoopChoice reads it; with `songLoop` without auto.
  static CLI::Validator LoopValidator(bool songLoop) {
    return CLI::Validator(
        [songLoop](std::string& value) {
          const LoopChoiceText read = ParseLoopChoice(value);
          if (!read.ok()) return read.error;
          if (songLoop && read.choice.kind == LoopChoice::Kind::Auto) return std::string(kAutoLoopOfSongText);
          return std::string();
        },
        "");
  }

  static void SplitSuggestTarget(Args& args) {
    const std::vector<std::string>& p = args.suggestTarget;
    for (const std::string& path : p)
      if (path.empty()) throw CLI::ValidationError("a path must not be empty");
    if (p.size() == 1) {
      args.input = p[0];
      return;
    }
    args.library = p[0];
    std::string song = p[1];
    if (const std::string error = CheckDecimal(song, 0, kSongCount - 1); !error.empty())
      throw CLI::ValidationError("SONG: " + error);
    args.song = std::stoi(song);
  }

  // An option that takes one of a few words, its default shown in the help.
  Options& Choice(const char* name, std::string& value, const char* help, const std::vector<std::string>& words) {
    Choices(cmd_->add_option(name, value, help), words)->capture_default_str();
    return *this;
  }

  static void SplitSongOrFile(Args& args, bool output) {
    const std::vector<std::string>& p = args.positionals;
    const std::size_t trailing = output ? 1 : 0;
    if (!args.input.empty()) {
      if (p.size() != trailing)
        throw CLI::ValidationError(output ? "with --input give only OUTPUT" : "with --input give no LIBRARY or SONG");
      if (output) args.output = p[0];
      if (output && args.output.empty()) throw CLI::ValidationError("a path must not be empty");
      return;
    }
    if (p.size() != 2 + trailing)
      throw CLI::ValidationError(output ? "give LIBRARY SONG OUTPUT, or --input FILE OUTPUT"
                                        : "give LIBRARY SONG, or --input FILE");
    args.library = p[0];
    std::string song = p[1];
    if (const std::string error = CheckDecimal(song, 0, kSongCount - 1); !error.empty())
      throw CLI::ValidationError("SONG: " + error);
    args.song = std::stoi(song);
    if (output) args.output = p[2];
    if (args.library.empty() || (output && args.output.empty())) throw CLI::ValidationError("a path must not be empty");
  }

  Options& Path(const char* name, std::string& value, const char* help) {
    cmd_->add_option(name, value, help)->required()->check(kNonEmpty)->type_name("");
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
  // The parsed command line, for help.
  const CLI::App* app = nullptr;
  // --force: Yes to the questions of the flows run through Ask.
  bool force = false;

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

  // Runs a flow that may ask whether to take an input that fails its check, or
  // whether to replace an output of another kind: --force answers each Yes, else
  // the question finds no answer and the run fails.
  void Ask(const std::function<void()>& flow) {
    ui.answers.clear();  // no answer left over from an earlier question
    ui.answerYes = force;
    ui.unansweredNote = "Not without --force.";
    flow();
    ui.answers.clear();  // never an answer to a later question
    ui.answerYes = false;
    ui.unansweredNote.clear();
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

// ---- the handlers ------------------------------------------------------------

int WriteDemoLibrary(Run& run, const Args& a) {
  ByteBuffer image = BuildDemoLibrary();
  bool prepared = false;
  run.Ask([&] { prepared = PrepareOutputFile(run.ui, a.output, OutputKind::Library, *run.state.disk) == 0; });
  if (!prepared || !WriteOutputFile(run.ui, a.output, image, image.size(), "", *run.state.disk))
    return run.LibraryNotWritten(a.output);
  run.ui.SetStatus("Demo library written.");
  return run.Result();
}

int List(Run& run, const Args& a) {
  run.ui.quietStatus = true;  // the listing alone goes to stdout
  run.state.useLongTitles = a.longTitles;
  if (!run.Open(a.library)) return 1;
  const std::vector<SongListing> songs = ListSongs(run.state);
  const std::string text = a.json ? ListingJson(songs) : ListingTable(songs);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Dump(Run& run, const Args& a) {
  ApplyExport(a.exportArgs, run.state.options);
  if (!run.OpenSong(a)) return 1;
  run.ui.paths = {a.output};
  run.Ask([&] { DumpSong(run.state, run.ui, a.AsMid()); });
  return run.Result();
}

// --loop places the loop of a MIDI import: a BIN file has its own loop markers.
bool LoopFitsFormat(const Args& a, const char* subcommand) {
  if (a.AsMid() || a.Loop().kind == LoopChoice::Kind::Auto) return true;
  std::fprintf(stderr, "%s\n",
               StderrLine(true, "",
                          "--loop reads MIDI files only (see '" + std::string(kToolName) + " help " + subcommand + "')")
                   .c_str());
  return false;
}

// A document on stdout: JSON with two-space indents, or text as it is.
void Print(const song::Json& json) { std::printf("%s\n", json.dump(2).c_str()); }
void Print(const std::string& text) { std::fputs(text.c_str(), stdout); }

// --report: what the run's MIDI imports did, once the library is saved.
int PrintImports(const Run& run, const Args& a, int result) {
  if (!a.report || result != 0) return result;
  if (a.json) {
    Print(ImportsToJson(run.state.lastImports, run.state.useLongTitles));
  } else {
    Print(ImportsText(run.state.lastImports, run.state.useLongTitles));
  }
  return result;
}

int Insert(Run& run, const Args& a) {
  if (!LoopFitsFormat(a, "insert")) return 2;
  ApplyImport(a.importArgs, run.state.options);
  run.state.options.loop = a.Loop();
  ApplyPack(a.pack, run.state.options);
  run.ui.quietStatus = run.ui.quietStatus || (a.report && a.json);  // the JSON alone goes to stdout
  if (!run.OpenSong(a, true)) return run.LibraryNotWritten(a.libraryOut);
  run.ui.paths = {a.input};
  run.Ask([&] { InsertSong(run.state, run.ui, a.AsMid()); });
  return PrintImports(run, a, run.EditAndSave(a.libraryOut));
}

// The song info and events look at: slot SONG of LIBRARY as it stands, or a BIN
// or MIDI file (a MIDI file imported with the import options first).
bool ViewedSong(Run& run, const Args& a, song::Song& out) {
  run.ui.quietStatus = true;  // the view alone goes to stdout
  if (!a.input.empty()) {
    ApplyImport(a.importArgs, run.state.options);
    return SongOfFile(run.state, run.ui, a.input, out);
  }
  if (!run.Open(a.library)) return false;
  song::SongResult result = SongOfSlot(run.state, a.song);
  if (!result.ok()) {
    run.ui.ShowMessage(Message(result.error + SongIdSuffix(a.song), Icon::Error, Buttons::Ok, a.library));
    return false;
  }
  out = std::move(result.song);
  return true;
}

int Info(Run& run, const Args& a) {
  song::Song s;
  if (!ViewedSong(run, a, s)) return 1;
  const song::SongFacts facts = song::ComputeFacts(s);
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
    Print(song::EventsToJson(s));
  } else {
    Print(song::EventsToText(s));
  }
  return 0;
}

// The import of a MIDI file as a dry run: its report, and nothing written.
int Check(Run& run, const Args& a) {
  run.ui.quietStatus = true;
  ApplyImport(a.importArgs, run.state.options);
  run.state.options.loop = a.Loop();
  ImportReport report;
  const bool ok = CheckMidiFile(run.state, run.ui, a.input, report);
  if (a.json) {
    Print(song::Json{{"input", a.input}, {"ok", ok}, {"report", ImportReportToJson(report)}});
  } else if (ok || report.tracksRead > 0 || report.events > 0) {
    // A file that could not be read, or is no MIDI file, has nothing to report:
    // its error line says why.
    Print(ImportReportText(report, ok));
  }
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
int OnFile(Run& run, const Args& a, void (*flow)(AppState&, Ui&, bool), bool flag) {
  ApplyExport(a.exportArgs, run.state.options);
  ApplyImport(a.importArgs, run.state.options);
  ApplyPack(a.pack, run.state.options);
  run.state.options.loop = a.Loop();
  run.ui.paths = {a.input, a.output};
  run.Ask([&] { flow(run.state, run.ui, flag); });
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
  if (!LoopFitsFormat(a, "replace-all")) return 2;
  ApplyImport(a.importArgs, run.state.options);
  run.state.options.loop = a.Loop();
  ApplyPack(a.pack, run.state.options);
  run.ui.quietStatus = run.ui.quietStatus || (a.report && a.json);
  run.state.useLongTitles = a.longTitles;
  if (!run.OpenForEdit(a.library)) return run.LibraryNotWritten(a.libraryOut);
  run.ui.paths = {InFolder(a.folder, "ignored")};
  ReplaceAllSongs(run.state, run.ui, a.AsMid());
  return PrintImports(run, a, run.EditAndSave(a.libraryOut));
}

int SetLoop(Run& run, const Args& a) {
  ApplyImport(a.importArgs, run.state.options);
  ApplyPack(a.pack, run.state.options);
  if (!run.OpenSong(a, true) || !ApplyLoop(run.state, run.ui, a.Loop(), a.beatsPerBar))
    return run.LibraryNotWritten(a.libraryOut);
  return run.EditAndSave(a.libraryOut);
}

int SuggestLoopsCommand(Run& run, const Args& a) {
  run.ui.quietStatus = true;  // the suggestions alone go to stdout
  LoopSuggestions found;
  if (!a.input.empty()) {
    if (!SuggestFileLoops(run.state, run.ui, a.input, found)) return 1;
  } else if (!run.OpenSong(a) || !SuggestSongLoops(run.state, run.ui, a.song, a.beatsPerBar, found)) {
    return 1;
  }
  if (a.json) {
    Print(song::SuggestionsToJson(found.suggestions, found.bars));
  } else {
    Print(SuggestionsTable(found));
  }
  return 0;
}

int PackChangesCommand(Run& run, const Args& a) {
  if (!run.Open(a.library)) return 1;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(std::u8string(a.packFolder.begin(), a.packFolder.end())),
                                      ec);
  run.ui.paths = {a.original, InFolder(a.packFolder, "ignored")};
  ExportChanges(run.state, run.ui);
  return run.Result();
}

int ApplyChangesCommand(Run& run, const Args& a) {
  ApplyPack(a.pack, run.state.options);
  if (!run.OpenForEdit(a.library)) return run.LibraryNotWritten(a.libraryOut);
  run.ui.paths = {InFolder(a.packFolder, kManifestName)};
  run.ui.answers = {a.force ? Answer::Yes : Answer::No};
  switch (ApplyChanges(run.state, run.ui)) {
    case ApplyResult::Applied: break;
    case ApplyResult::NotApplied: return run.LibraryNotWritten(a.libraryOut);
    case ApplyResult::Declined:
      run.ui.Report(true, a.packFolder, "Nothing was applied: --force applies the pack to these songs anyway.");
      return run.LibraryNotWritten(a.libraryOut);
  }
  return run.EditAndSave(a.libraryOut);
}

int Help(Run& run, const Args& a) {
  const CLI::App& tool = *run.app;
  // The tool's own help, not that of the help subcommand it now has parsed.
  std::cout << (a.helpTopic.empty()
                    ? tool.get_formatter()->make_help(&tool, tool.get_name(), CLI::AppFormatMode::Normal)
                    : tool.get_subcommand(a.helpTopic)->help(tool.get_name()))
            << std::flush;
  return 0;
}

#ifdef TARROW_HAVE_PLAYBACK
RenderOptions ToRenderOptions(const RenderArgs& a) {
  RenderOptions options;
  options.settings.loops = a.loops;
  options.settings.fadeSeconds = a.fade;
  options.settings.sampleRate = a.rate;
  options.soundFont = a.soundFont;
  options.format = AudioFormatNamed(a.format).value_or(AudioFormat::Wav);
  options.fileFormat = AudioFormatNamed(a.fileFormat);
  options.jobs = a.jobs;
  options.settings.loopTags = a.loopTags;
  options.settings.gainDb = a.gain;
  options.normalizeLufs = a.normalize;
  options.album = a.album;
  return options;
}

int Render(Run& run, const Args& a) {
  const RenderOptions options = ToRenderOptions(a.renderArgs);
  if (!a.input.empty()) {
    ApplyImport(a.importArgs, run.state.options);
    run.ui.paths = {a.input, a.output};
    run.Ask([&] { RenderFile(run.state, run.ui, options); });
    return run.Result();
  }
  if (!run.Open(a.library)) return 1;
  run.state.selectedSong = a.song;
  run.ui.paths = {a.output};
  run.Ask([&] { RenderSong(run.state, run.ui, options); });
  return run.Result();
}

int RenderAll(Run& run, const Args& a) {
  run.state.useLongTitles = a.longTitles;
  if (!run.Open(a.library)) return 1;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(std::u8string(a.folder.begin(), a.folder.end())), ec);
  run.ui.paths = {InFolder(a.folder, "ignored")};
  RenderAllSongs(run.state, run.ui, ToRenderOptions(a.renderArgs));
  return run.Result();
}
#endif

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

const Subcommand kSubcommands[] = {
    {"demo-library", "write the built-in demo library",
     [](Options& o) { o.Output("the library file to write").Force(); }, WriteDemoLibrary},
    {"list", "list the songs: id, name, packed size, unpacked length, loop, packed/unpacked ratio",
     [](Options& o) {
       o.Library().LongTitles("name the songs with their long titles");
       o.Json("one JSON object per song instead of the table");
     },
     List},
    {"dump", "write one song to a file", [](Options& o) { o.Library().Song().Output().Format().Export().Force(); },
     Dump},
    {"insert", "replace one song from a file and save the library",
     [](Options& o) {
       o.Library().Song().Input().OutputLibrary().Format().LoopOption().Import().Pack().Report();
       o.Force(
           "insert a BIN file that is not a valid BIN sequence, and replace an output of another kind, all the "
           "same");
     },
     Insert},
    {"info", "the facts of one song, or of a BIN or MIDI file: length, loop, tempo, channels, notes",
     [](Options& o) {
       o.SongOrFile("LIBRARY SONG", "the music library and the song id (0 to 111); none with --input",
                    "a BIN or MIDI file instead of a library song (a MIDI file is imported first)", false);
       o.Import().Json("the facts as JSON");
     },
     Info},
    {"events", "every event of one song, or of a BIN or MIDI file, one a line, in ticks and seconds",
     [](Options& o) {
       o.SongOrFile("LIBRARY SONG", "the music library and the song id (0 to 111); none with --input",
                    "a BIN or MIDI file instead of a library song (a MIDI file is imported first)", false);
       o.Import().Json("the events as JSON");
     },
     Events},
    {"check", "import a MIDI file as insert would, without writing anything, and tell what the import did",
     [](Options& o) { o.Input("the MIDI file").LoopOption().Import().Json("the report as JSON"); }, Check},
    {"sysex-dump", "write the SysEx init-data to a .syx file",
     [](Options& o) { o.Library().Output("the .syx file to write").Force(); }, SysExDump},
    {"sysex-insert", "replace the SysEx init-data and save the library",
     [](Options& o) {
       o.Library().Input("the .syx file to read (at most 21 bytes)").OutputLibrary();
       o.Force(
           "insert a file that does not hold closed SysEx messages, and replace an output of another kind, all "
           "the same");
     },
     SysExInsert},
    {"pack", "pack a BIN file the library's way",
     [](Options& o) {
       o.Input().Output().Pack().Force(
           "pack a file that is not a valid BIN sequence, and replace an OUTPUT of another kind, all the same");
     },
     [](Run& r, const Args& a) { return OnFile(r, a, PackFile, true); }},
    {"unpack", "unpack a packed song into a BIN file", [](Options& o) { o.Input().Output().Force(); },
     [](Run& r, const Args& a) { return OnFile(r, a, PackFile, false); }},
    {"bin2mid", "convert a BIN file into a Standard MIDI File", [](Options& o) { o.Input().Output().Export().Force(); },
     [](Run& r, const Args& a) { return OnFile(r, a, ConvertFile, false); }},
    {"mid2bin", "convert a Standard MIDI File into a BIN file",
     [](Options& o) { o.Input().Output().LoopOption().Import().Force(); },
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
       o.LongTitles("the files are named after the long titles").LoopOption().Import().Pack().Report();
       o.Force("replace an output of another kind all the same");
     },
     ReplaceAll},
    {"set-loop", "give one song a new loop and save the library",
     [](Options& o) {
       o.Library().Song().LoopArgument().OutputLibrary().BeatsPerBar().NoFixLoops().Pack();
       o.Force("replace an output of another kind all the same");
     },
     SetLoop},
    {"suggest-loops", "list where a song could loop: the longest bar-aligned sections it repeats, best first",
     [](Options& o) {
       o.SuggestTarget().BeatsPerBar();
       o.Json("the suggestions as JSON instead of the table");
     },
     SuggestLoopsCommand},
    {"pack-changes", "write the songs and SysEx data in which MODDED differs from ORIGINAL as a mod pack",
     [](Options& o) { o.Original().Modded().PackFolder("the pack folder (created when missing)"); },
     PackChangesCommand},
    {"apply-changes", "replace songs from a mod pack and save the library",
     [](Options& o) {
       o.Library().PackFolder("the pack folder").OutputLibrary();
       o.Force("apply songs made from other songs than LIBRARY holds, and replace an output of another kind").Pack();
     },
     ApplyChangesCommand},
#ifdef TARROW_HAVE_PLAYBACK
    {"render", "render one song, or a BIN or MIDI file, to an audio file: intro, loop passes, fade",
     [](Options& o) { o.RenderTarget().Render(false).Import().Force(); }, Render},
    {"render-all", "render every song to an audio file in a folder, on all cores",
     [](Options& o) {
       o.Library().Folder("the folder (created when missing)").Render(true);
       o.LongTitles("name the files after the long titles");
     },
     RenderAll},
#endif
    {"help", "show the help of the tool, or of one subcommand", [](Options& o) { o.HelpTopic(); }, Help},
};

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
       "Status lines go to standard output (none with --quiet). Errors and warnings go to standard error, one line "
       "each: \"tarrow-midi: error: \" or \"tarrow-midi: warning: \", the file the message is about, and the "
       "message. A subcommand that writes a library ends with \"DLL saved.\", or with the error line \"The library "
       "was not written.\""},
      {"Exit status", "0 when the subcommand succeeded, 1 when it failed, 2 on a usage error.", true},
  };
}

std::string Footer() {
  std::string footer;
  for (const NoteDoc& note : Notes())
    if (note.inHelp) footer += "\n" + note.heading + ": " + note.text + "\n";
  return footer + "Run '" + std::string(kToolName) + " help SUBCOMMAND' for the arguments and options of one, 'man " +
         kToolName + "' for more.\n";
}

// What the manual page and the completion are written from.
ToolDoc Describe(const CLI::App& app) {
  ToolDoc tool = DescribeTool(app);
  tool.version = kProgramVersion;
  tool.summary = kSummary;
  tool.notes = Notes();
  tool.songCount = kSongCount;
  return tool;
}

// The first argument that is no option: what was meant as the subcommand.
std::string FirstWord(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i].empty() || arguments[i][0] != '-') return arguments[i];
  return {};
}

// A usage error as one line on stderr, with where to read more.
int UsageError(const CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& arguments) {
  std::string text = error.what();
  std::string seeAlso = std::string(kToolName) + " help";
  const std::vector<const CLI::App*> parsed = app.get_subcommands([](const CLI::App* sub) { return sub->parsed(); });
  if (!parsed.empty()) {
    if (parsed.front()->get_name() != "help") seeAlso += " " + parsed.front()->get_name();
  } else {
    const std::string word = FirstWord(arguments);
    if (!word.empty()) text = "unknown subcommand '" + word + "'";
  }
  std::fprintf(stderr, "%s\n", StderrLine(true, "", text + " (see '" + seeAlso + "')").c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{std::string(kToolName) + " " + kProgramVersion + ": " + kSummary, kToolName};
  app.require_subcommand(1);
  app.fallthrough();
  app.footer(Footer());
  app.set_version_flag("--version", std::string(kToolName) + " " + kProgramVersion);
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "print no status lines (errors and warnings still go to stderr)");
  // The build writes the manual page and the bash completion with these.
  const auto print = [&app](std::string (*write)(const ToolDoc&)) {
    return [&app, write](std::int64_t) {
      std::cout << write(Describe(app)) << std::flush;
      throw CLI::Success();
    };
  };
  app.add_flag_function("--man-page", print(ManPage))->group("");
  app.add_flag_function("--bash-completion", print(BashCompletion))->group("");

  Args args;
  const Subcommand* chosen = nullptr;
  for (const Subcommand& subcommand : kSubcommands) {
    CLI::App* cmd = app.add_subcommand(subcommand.name, subcommand.help);
    cmd->footer("");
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
    if (e.get_exit_code() == 0) return app.exit(e);
    return UsageError(app, e, arguments);
  }
  if (!chosen) return 2;

#ifndef _WIN32
  // A reader of standard output that goes away is a write error, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  Run run;
  run.app = &app;
  run.force = args.force;
  run.ui.quietStatus = quiet;
  run.ui.showProgress = !quiet && StderrIsTerminal();
  // The file goes to standard output: the status texts go to stderr beside the messages.
  if (args.output == kStandardStreamName || args.libraryOut == kStandardStreamName) run.ui.statusStream = stderr;
  int result = 1;
  RunGuarded(run.state, run.ui, [&] { result = chosen->handler(run, args); });
  run.ui.EndProgressLine();
  return run.ui.failed ? 1 : result;
}
