#pragma once
// The command line of tarrow-midi. Each subcommand takes its positional arguments
// in one or more forms ("LIBRARY SONG", or "FILE") and its options bound to the
// fields of the option records the commands read (ConversionOptions,
// RenderOptions), so the defaults the help shows are the records' own. An option
// has one name and one meaning in every subcommand that takes it, and given twice
// the last one wins.
//
// The positional arguments are matched here, not by the option parser, so that
// a missing or unexpected one is named in the error; an unknown option is named
// too, with the nearest known one when it is close ("did you mean '--loops'?").
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/conversion_options.h"
#include "cli/command_docs.h"
#include "song/facts.h"
#ifdef TARROW_HAVE_PLAYBACK
#include "app/render_commands.h"
#endif

// The option parser stays inside parser.cpp: its headers make every file that
// includes them construct their validators before main.
namespace CLI {
class App;
class Option;
}  // namespace CLI

// What one run was given: the positional arguments by their names, and the
// options in the records the commands take.
struct Args {
  std::string library;       // LIBRARY, MODDED, LIBRARY_A
  std::string otherLibrary;  // LIBRARY_B
  int song = 0;              // SONG
  std::string input;         // INPUT, FILE
  std::string output;        // OUTPUT
  std::string folder;        // FOLDER
  std::string original;      // ORIGINAL, --from
  std::string packFolder;    // PACK
  std::string helpTopic;     // SUBCOMMAND
  LoopChoice loop;           // set-loop's LOOP
  std::string libraryOut;    // -o, --output: where an edited library is saved
  std::string example;       // demo-library's --example
  std::string format;        // --format as given; "" when it was not
  bool longTitles = false;
  bool force = false;
  bool overwriteChanged = false;  // --overwrite-changed
  bool json = false;
  bool report = false;
  bool quiet = false;    // -q: no status lines
  bool verbose = false;  // -v: detail lines besides the status lines
  // The export, import and packing options.
  ConversionOptions conversion;
  // The bars of a song of the library (or a BIN file), which keeps no time signature.
  std::int32_t beatsPerBar = song::kDefaultBeatsPerBar;
#ifdef TARROW_HAVE_PLAYBACK
  RenderOptions render;
#endif

  // The song is a file (FILE, or the older --input), not a song of a library.
  bool OfFile() const { return !input.empty() && library.empty(); }
};

// Where a positional argument goes, and how it is checked.
enum class Slot { Library, OtherLibrary, Song, Input, Output, Folder, Original, Pack, Loop, Subcommand };

struct Positional {
  std::string name;  // "SONG"
  std::string help;
  Slot slot = Slot::Input;
};
// One way of giving a subcommand's positional arguments, in order.
using Form = std::vector<Positional>;

// One subcommand as the parser knows it: its options live in `app`, its
// positional arguments in `forms`.
struct CommandLine {
  std::string name;  // "dump"
  CLI::App* app = nullptr;
  std::vector<Form> forms{Form{}};
  // The words the option parser left for the positional arguments.
  std::vector<std::string> words;
  // The older --input FILE was given: FILE is taken.
  bool inputOption = false;
};

// Checks `word` for the slot and stores it in `args`; "" or the reason (which
// names the argument: "SONG: '112' is out of range 0 to 111").
std::string StorePositional(const Positional& positional, std::string word, Args& args);

// Matches the words to the form of their number (FILE given by --input counts as
// given) and stores them; "" or the usage error: what is missing, or the first
// word too many, with the forms the subcommand takes when it has more than one.
std::string TakePositionals(CommandLine& line, Args& args);

// Adds the arguments and options of one subcommand, in the order its help lists
// them. The help texts here are the ones the help, the manual page and the
// completion show.
class Options {
 public:
  Options(CommandLine& line, Args& args);

  // ---- positional arguments -------------------------------------------------------
  Options& Library(const char* help = "the music library");
  // LIBRARY_A and LIBRARY_B, the two libraries a comparison reads.
  Options& Libraries();
  Options& Song();
  Options& Input(const char* help = "the file to read");
  // FILE: a BIN or MIDI file instead of a library song (the form after Or()).
  Options& File(const char* help);
  Options& Output(const char* help = "the file to write");
  Options& Folder(const char* help);
  Options& Original();
  Options& Modded();
  Options& PackFolder(const char* help);
  // set-loop's LOOP: no auto, the song's markers being the loop it has.
  Options& LoopArgument();
  Options& HelpTopic();
  // Starts another form of the positional arguments.
  Options& Or();

  // ---- options --------------------------------------------------------------------
  // -o, --output: where a subcommand that edits the library saves it.
  Options& OutputLibrary();
  // --format of the songs: mid or bin; `help` says where the name gives it.
  Options& SongFormat(const char* help);
  Options& Json(const char* help);
  // --report: what each MIDI file's import did, with --json as JSON.
  Options& Report();
  // --force: Yes to the questions its help names.
  Options& Force(const char* help);
  Options& LongTitles(const char* help);
  Options& Pack();
  // What the MIDI export reads: --loops, --loop-ctrl111.
  Options& Export();
  // Where an imported MIDI file loops: --loop.
  Options& LoopOption();
  // What the MIDI import reads: --no-fix-loops and the standardizer's options.
  Options& Import();
  Options& NoFixLoops();
  Options& BeatsPerBar();
  // restore's --from ORIGINAL.
  Options& From();
  // demo-library's --example FILE.mid.
  Options& Example();
  // The older form of FILE, kept for the scripts that use it; not in the help.
  Options& InputOption();
#ifdef TARROW_HAVE_PLAYBACK
  // What the audio rendering reads; with `folder` the --format and --jobs of a
  // folder of files, else the --format of a single file.
  Options& Render(bool folder);
#endif

 private:
  Options& Add(Slot slot, const char* name, const char* help);
  CLI::Option* Flag(const char* name, bool& field, const char* help);

  CommandLine& line_;
  Args& args_;
};

// A finite decimal number in [min, max]: "nan", "inf" and what overflows are no
// numbers; the error names the value.
std::string CheckReal(const std::string& value, double min, double max);

// The option of `names` closest to `unknown` (a typo of two letters at most, or a
// prefix of one name only); "" when none is near.
std::string NearestName(const std::string& unknown, const std::vector<std::string>& names);

// The usage error for an option the subcommand does not take: "unknown option
// '--lop'", with "; did you mean '--loop'?" when one is near.
std::string UnknownOptionText(const std::string& word, const std::vector<std::string>& names);

// The words before the first "--", and the words after it (all positional).
struct SplitWords {
  std::vector<std::string> options;
  std::vector<std::string> positionals;
};
SplitWords SplitAtDoubleDash(const std::vector<std::string>& words);

// The options of the tool itself, before or after the subcommand.
struct GlobalFlags {
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool verbose = false;
  bool manPage = false;
  bool completion = false;
};

// What a parse found wrong: a usage error, or the first word that looks like an
// option the subcommand does not take ("" for none).
struct ParseResult {
  std::string error;
  std::string unknownOption;
};

// The parser of one run: the tool's own options, and the subcommands built on it.
class Parser {
 public:
  // `name` is the tool's, `description` its help's first line.
  Parser(const std::string& name, const std::string& description);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Adds one subcommand with the arguments and options `options` adds.
  CommandLine& Add(const char* name, const char* help, void (*options)(Options&));
  // Adds a subcommand by its name and help line alone, for the tool's help.
  void AddName(const char* name, const char* help);

  // Parses `words` (the program's name first; the words after a "--" kept out)
  // into the options of `line` and its words; a repeated option takes its last value.
  ParseResult Parse(const std::vector<std::string>& words, CommandLine& line);

  // The option names `line` takes, with the tool's own: what an unknown one is near.
  std::vector<std::string> OptionNames(const CommandLine& line) const;
  const std::deque<CommandLine>& Lines() const { return lines_; }

  // The name and the options of the tool, and of each subcommand the forms of its
  // positional arguments and its options (a subcommand added by name alone has
  // only its name and help line); hidden options are left out. The caller adds the
  // version, summary, notes and song count. What an option's value may be is read
  // from its type name: the words of a "{a,b}" set are choices; PATH, FOLDER or
  // SONG in it takes a file, a folder or a song id.
  ToolDoc Describe() const;

  Args args;
  GlobalFlags flags;

 private:
  std::unique_ptr<CLI::App> app_;
  std::deque<CommandLine> lines_;  // a deque: the options hold on to their lines
};
