#pragma once
// What the manual page and the shell completion say about tarrow-midi. Both are
// written from one description of the tool, which Parser::Describe (cli/parser.h)
// reads from the argument parser that the table of subcommands builds, so neither
// can drift from what the tool accepts.
#include <string>
#include <vector>

// What may be typed as an argument's value, for the completion.
enum class ValueKind {
  None,        // a flag: no value
  File,        // a path to a file
  Folder,      // a path to a folder
  SongId,      // a song id
  Subcommand,  // the name of a subcommand
  Choice,      // one of `choices`
  Other,       // anything else (a number, a text): nothing to offer
};

struct ArgumentDoc {
  // "-o" and "--output"; empty for a positional argument.
  std::vector<std::string> names;
  // The positional's name ("SONG"), or the placeholder of an option's value ("N").
  std::string valueName;
  std::string help;
  ValueKind kind = ValueKind::None;
  std::vector<std::string> choices;
  std::string defaultValue;  // "" when there is none to show
  bool required = false;
  std::vector<std::string> needs;  // the options it is refused without ("--standardize")
};

struct CommandDoc {
  std::string name;
  std::string help;
  // The ways of giving the positional arguments ("LIBRARY SONG", or "FILE"), each
  // in the order they are given.
  std::vector<std::vector<ArgumentDoc>> forms;
  std::vector<ArgumentDoc> positionals;  // each of the forms' arguments once, in order
  std::vector<ArgumentDoc> options;
};

// A paragraph the manual page gives a section of its own; a short one ends the
// help too.
struct NoteDoc {
  std::string heading;  // "Exit status"
  std::string text;
  bool inHelp = false;
};

// A term and what it means: an environment variable, or a command line of an example.
struct TermDoc {
  std::string term;
  std::string text;
};

struct ToolDoc {
  std::string name;                  // "tarrow-midi"
  std::string version;               // "1.0.0"
  std::string summary;               // one line: what the tool does
  std::vector<ArgumentDoc> options;  // the options before (or after) any subcommand
  std::vector<CommandDoc> commands;
  std::vector<NoteDoc> notes;
  std::vector<TermDoc> environment;  // the variables the tool reads
  std::vector<TermDoc> examples;     // command lines, each with what it does
  std::vector<std::string> seeAlso;  // "fluidsynth(1)"
  int songCount = 0;                 // song ids run from 0 to songCount - 1
};

// The help of the tool: its summary, usage and options, the subcommands with
// their help lines, then `footer`.
std::string ToolHelp(const ToolDoc& tool, const std::string& footer);
// The help of one subcommand: its usage (a line per form), help line, arguments
// and options with their defaults.
std::string CommandHelp(const ToolDoc& tool, const CommandDoc& command);

// The manual page in man(7) markup, section 1, with a table (for tbl) of the
// subcommands that take each option.
std::string ManPage(const ToolDoc& tool);

// A bash script that defines the completion of the tool's subcommands, options,
// option values and song ids, and registers it with `complete`.
std::string BashCompletion(const ToolDoc& tool);

// Text as roff shows it verbatim: backslashes and hyphens escaped, and a line that
// would begin with a control character ("." or "'") protected.
std::string RoffText(const std::string& text);
