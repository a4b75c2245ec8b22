/*
 * Renders one ToolDoc as four texts: the tool's help, a subcommand's help, the manual page and a
 * bash completion script. Each renderer builds a string and returns it without changing the
 * description or keeping state, so the calls need no order. The manual page relies on RoffText for
 * escaping, mostly by way of Bold, Italic and HelpText; the helps use unescaped counterparts and
 * lay them out in two columns through HelpRow. The completion script is a template whose
 * placeholders are filled last, with case branches derived from the kinds of the options and
 * positionals.
 */
#include "cli/command_docs.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

std::string Upper(std::string text) {
  // The cast to unsigned char is required: std::toupper is undefined for a negative char, which a
  // byte above 127 is where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Join(const std::vector<std::string>& words, std::string_view separator) {
  std::string out;
  for (const std::string& word : words) {
    // The test is on the text so far, not on the index, so empty words at the front leave no
    // separator behind: "", "a", "b" gives "a, b".
    if (!out.empty()) out += separator;
    out += word;
  }
  return out;
}

// ---- the manual page -------------------------------------------------------------

std::string Bold(const std::string& text) { return "\\fB" + RoffText(text) + "\\fR"; }
// Only the text is escaped, while the font codes around it stay raw. The result must not go
// through RoffText again, which would turn "\fI" into "\efI" and print the code instead of
// switching the font.
std::string Italic(const std::string& text) { return "\\fI" + RoffText(text) + "\\fR"; }

// What an option's value is called on the page: its choices, or its placeholder.
std::string ValueText(const ArgumentDoc& option) {
  if (option.kind == ValueKind::None) return "";
  // An option of kind Choice that lists no choices falls through to its placeholder below.
  if (option.kind == ValueKind::Choice && !option.choices.empty()) {
    std::string out;
    for (const std::string& choice : option.choices) out += (out.empty() ? "" : "|") + Italic(choice);
    // "auto|none|whole|FROM-TO": what the value may be besides the choices.
    const std::string joined = Join(option.choices, "|");
    // Relies on valueName beginning with the choices joined by "|". With auto, none and whole the
    // joined text has 15 characters, so "auto|none|whole|FROM-TO" leaves "|FROM-TO", which is
    // added without italics. A valueName no longer than the joined choices adds nothing.
    if (option.valueName.size() > joined.size()) out += RoffText(option.valueName.substr(joined.size()));
    return out;
  }
  return Italic(option.valueName.empty() ? "VALUE" : option.valueName);
}

// Names are bold and the value italic: "-o", "--output" and PATH give "\fB\-o\fR, \fB\-\-output\fR
// \fIPATH\fR". A flag has an empty value and so gets no trailing space.
std::string OptionTerm(const ArgumentDoc& option) {
  std::string out;
  for (const std::string& name : option.names) out += (out.empty() ? "" : ", ") + Bold(name);
  const std::string value = ValueText(option);
  if (!value.empty()) out += " " + value;
  return out;
}

// Builds the whole text first and escapes it once at the end, so that hyphens in the default and
// in the needed options are covered too. A positional has no names and therefore never shows
// "(required)", even though its required field may be set.
std::string HelpText(const ArgumentDoc& argument) {
  std::string text = argument.help;
  if (!argument.defaultValue.empty()) text += " (default: " + argument.defaultValue + ")";
  if (argument.required && !argument.names.empty()) text += " (required)";
  if (!argument.needs.empty()) text += " (needs " + Join(argument.needs, ", ") + ")";
  return RoffText(text);
}

// One definition list entry: the term, then its text.
std::string Entry(const std::string& term, const std::string& text) { return ".TP\n" + term + "\n" + text + "\n"; }

// One line of the synopsis per form of the positional arguments.
std::string CommandSynopsis(const ToolDoc& tool, const CommandDoc& command) {
  std::vector<std::string> parts;
  bool optional = false;
  // "[OPTIONS]" stands for the options that may be left out, so it appears only when at least one
  // is not required; the required ones are spelled out after it.
  for (const ArgumentDoc& option : command.options) optional = optional || !option.required;
  if (optional) parts.push_back("[" + Italic("OPTIONS") + "]");
  for (const ArgumentDoc& option : command.options) {
    if (!option.required || option.names.empty()) continue;
    const std::string value = ValueText(option);
    // Takes the last name, which is the long one where an option has both, as the names are filled
    // with the short ones first. UsageLines takes the first name instead.
    parts.push_back(Bold(option.names.back()) + (value.empty() ? "" : " " + value));
  }
  std::string out;
  for (const std::vector<ArgumentDoc>& form : command.forms) {
    // A fresh copy for each form, so that the positionals of one form don't run on into the next
    // while the options are repeated in all of them.
    std::vector<std::string> line = parts;
    for (const ArgumentDoc& positional : form) line.push_back(Italic(positional.valueName));
    const std::string arguments = Join(line, " ");
    // The command goes on a line of its own because .B sets its whole line in bold; the arguments
    // follow on the next line with their own fonts. From the second form on, .br starts a new
    // output line, as roff would otherwise fill the forms into one paragraph.
    out += (out.empty() ? "" : ".br\n") + std::string(".B ") + RoffText(tool.name + " " + command.name) + "\n" +
           (arguments.empty() ? "" : arguments + "\n");
  }
  return out;
}

// ---- the help -------------------------------------------------------------------

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kTermWidth = 26;  // the column the help texts start in, less the indent

// `text` broken into lines of at most `width` characters (a longer word stands alone).
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    // At the last word there is no space left to find: the substring then runs to the end of the
    // text, and the next line moves "at" there to end the loop.
    const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
    at = space == std::string::npos ? text.size() : space + 1;
    // Two spaces in a row, or one at the start, give an empty word; skipping it reduces each run
    // of spaces to one.
    if (word.empty()) continue;
    // The 1 is the space that would join the word to the line. An empty line takes its word
    // whatever the length, so a word wider than the column is never split and no empty line is
    // pushed before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// "  TERM    help" with the help wrapped in its column, or under a long term.
std::string HelpRow(const std::string& term, const std::string& help) {
  // The indent is 2 + 26 + 2 = 30 spaces, which leaves 80 - 30 = 50 characters for the help text.
  // Widths count bytes, not the columns a terminal shows.
  const std::string indent(2 + kTermWidth + 2, ' ');
  std::string out = "  " + term;
  const std::vector<std::string> lines = Wrapped(help, kHelpWidth - indent.size());
  if (lines.empty()) return out + "\n";
  // A term of exactly 26 characters still fits, with two spaces after it. A longer one keeps its
  // line to itself and the help starts on the next.
  if (term.size() > kTermWidth) {
    out += "\n" + indent;
  } else {
    // Pads so that the help starts at the same column for each short term: "-o, --output PATH" has
    // 17 characters and gets 11 spaces, and 2 + 17 + 11 = 30.
    out += std::string(kTermWidth + 2 - term.size(), ' ');
  }
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n" + indent) + lines[i];
  return out + "\n";
}

// Unlike OptionTerm, this shows the placeholder as it stands, since a choice's valueName already
// holds the choices joined by "|".
std::string OptionHelpTerm(const ArgumentDoc& option) {
  std::string term = Join(option.names, ", ");
  if (option.kind != ValueKind::None)
    term += " " + (option.valueName.empty() ? std::string("VALUE") : option.valueName);
  return term;
}

// Adds the same suffixes in the same order as HelpText but leaves them unescaped for the terminal.
// A change to one belongs in the other too, or the page and the help will differ.
std::string PlainHelpText(const ArgumentDoc& argument) {
  std::string text = argument.help;
  if (!argument.defaultValue.empty()) text += " (default: " + argument.defaultValue + ")";
  if (argument.required && !argument.names.empty()) text += " (required)";
  if (!argument.needs.empty()) text += " (needs " + Join(argument.needs, ", ") + ")";
  return text;
}

// "tarrow-midi dump [OPTIONS] -o PATH LIBRARY SONG OUTPUT", one per form.
std::vector<std::string> UsageLines(const ToolDoc& tool, const CommandDoc& command) {
  std::string head = tool.name + " " + command.name;
  // The head is shared by all forms. A command without forms yields no usage line at all, however
  // many options it has.
  if (!command.options.empty()) head += " [OPTIONS]";
  for (const ArgumentDoc& option : command.options)
    if (option.required && !option.names.empty()) head += " " + option.names.front() + " " + option.valueName;
  std::vector<std::string> lines;
  for (const std::vector<ArgumentDoc>& form : command.forms) {
    std::string line = head;
    for (const ArgumentDoc& positional : form) line += " " + positional.valueName;
    lines.push_back(line);
  }
  return lines;
}

// ---- the bash completion -----------------------------------------------------------

// The words of a kind as _tarrow_midi_offer takes them.
std::string KindWords(const ArgumentDoc& argument) {
  // The result is the word list that the script echoes and later passes on unquoted, so "choice
  // whole none" arrives as a kind followed by its choices. An empty result means that no value
  // follows. "other" offers nothing either, but it tells the script to skip the next word as the
  // option's value instead of counting it as a positional.
  switch (argument.kind) {
    case ValueKind::None: return "";
    case ValueKind::File: return "file";
    case ValueKind::Folder: return "folder";
    case ValueKind::SongId: return "song";
    case ValueKind::Subcommand: return "subcommand";
    case ValueKind::Choice: return "choice " + Join(argument.choices, " ");
    case ValueKind::Other: return "other";
  }
  return "other";
}

// A bash function name from the tool's name.
std::string FunctionName(const std::string& tool) {
  std::string out = "_";
  // Characters that are not letters or digits become "_", so "tarrow-midi" gives "_tarrow_midi".
  // The script's helper functions add their own endings to this name.
  for (char c : tool) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// A word inside double quotes in the script (names and choices hold none of the
// characters that would need more).
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string RoffText(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // The zero-width "\&" keeps roff from reading the line as a request. The start of the text
    // counts as the start of a line, as the caller may put it there; in the middle of a line the
    // mark is invisible.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Each option name and the subcommands that take it, in the order of the help.
std::vector<std::pair<std::string, std::vector<std::string>>> OptionOwners(const ToolDoc& tool) {
  // A vector searched from the front rather than a map, so that rows stay in the order in which
  // the options are first met. The key is all names joined, so options share a row only when their
  // names agree exactly.
  std::vector<std::pair<std::string, std::vector<std::string>>> owners;
  for (const CommandDoc& command : tool.commands) {
    for (const ArgumentDoc& option : command.options) {
      const std::string name = Join(option.names, ", ");
      auto row = std::find_if(owners.begin(), owners.end(), [&](const auto& o) { return o.first == name; });
      // insert returns an iterator to the new row, which the next line needs: the old end iterator
      // is not valid after the vector has grown.
      if (row == owners.end()) row = owners.insert(owners.end(), {name, {}});
      row->second.push_back(command.name);
    }
  }
  return owners;
}

std::string ManPage(const ToolDoc& tool) {
  // The first line asks man to run the page through tbl.
  std::string out = "'\\\" t\n";
  out += ".TH " + Quoted(RoffText(Upper(tool.name))) + " 1 \"\" " + Quoted(RoffText(tool.name + " " + tool.version)) +
         " \"User Commands\"\n";
  // The NAME section keeps the "name \- summary" form on a single line, which the tools that index
  // manual pages read. The "\-" is written directly, not through RoffText. The .nh request turns
  // hyphenation off for the page.
  out += ".nh\n.SH NAME\n" + RoffText(tool.name) + " \\- " + RoffText(tool.summary) + "\n";
  out += ".SH SYNOPSIS\n.B " + RoffText(tool.name) + "\n[" + Italic("OPTIONS") + "] " + Italic("SUBCOMMAND") + " [" +
         Italic("ARGUMENTS") + "]\n";
  // The summary is used as the rest of a sentence that begins with the tool's name, and the full
  // stop is added here. The subcommands' help lines get theirs the same way.
  out += ".SH DESCRIPTION\n" + RoffText(tool.name) + " " + RoffText(tool.summary) + ".\n";
  out += ".PP\nEach subcommand below takes its own arguments and options; " + Bold(tool.name + " help") + " " +
         Italic("SUBCOMMAND") + " prints them.\n";
  out += ".SH OPTIONS\n";
  for (const ArgumentDoc& option : tool.options) out += Entry(OptionTerm(option), HelpText(option));
  out += ".SH SUBCOMMANDS\n";
  for (const CommandDoc& command : tool.commands) {
    out += ".SS " + RoffText(command.name) + "\n" + CommandSynopsis(tool, command);
    out += ".PP\n" + RoffText(command.help) + ".\n";
    for (const ArgumentDoc& positional : command.positionals)
      out += Entry(Italic(positional.valueName), HelpText(positional));
    for (const ArgumentDoc& option : command.options) out += Entry(OptionTerm(option), HelpText(option));
  }
  out += ".SH OPTIONS BY SUBCOMMAND\nEach option means one thing in every subcommand that takes it.\n";
  // "@" separates the columns, so no cell may contain one. The first format line sets the heading
  // in bold, the second sets the rows, with the x giving the second column the remaining width.
  // The text block between "T{" and "T}" lets a long list of subcommands wrap inside its cell;
  // "T}" has to start a line.
  out += ".TS\ntab(@);\nlb lb\nl lx.\nOption@Subcommands\n_\n";
  for (const auto& [name, commands] : OptionOwners(tool))
    out += RoffText(name) + "@T{\n" + RoffText(Join(commands, ", ")) + "\nT}\n";
  out += ".TE\n";
  // All notes are printed here, whatever their inHelp says.
  for (const NoteDoc& note : tool.notes)
    out += ".SH " + RoffText(Upper(note.heading)) + "\n" + RoffText(note.text) + "\n";
  if (!tool.environment.empty()) {
    out += ".SH ENVIRONMENT\n";
    for (const TermDoc& variable : tool.environment) out += Entry(Bold(variable.term), RoffText(variable.text));
  }
  if (!tool.examples.empty()) {
    out += ".SH EXAMPLES\n";
    // The explanation comes first, then the command line, indented by .RS and with filling turned
    // off by .nf so that its line breaks stay as written.
    for (const TermDoc& example : tool.examples)
      out += ".PP\n" + RoffText(example.text) + "\n.PP\n.RS\n.nf\n" + RoffText(example.term) + "\n.fi\n.RE\n";
  }
  if (!tool.seeAlso.empty()) {
    out += ".SH SEE ALSO\n";
    for (std::size_t i = 0; i < tool.seeAlso.size(); ++i) {
      const std::string& page = tool.seeAlso[i];
      const std::size_t open = page.find('(');
      // .BR alternates bold and roman and joins its arguments without a space, so "fluidsynth(1)"
      // is cut at the parenthesis and shows as one word in two fonts. Each entry must contain "(":
      // without one, substr would throw std::out_of_range.
      out += ".BR " + RoffText(page.substr(0, open)) + " " + page.substr(open) +
             (i + 1 < tool.seeAlso.size() ? "," : "") + "\n";
    }
  }
  return out;
}

// The footer is appended as it comes, so it must bring its own blank line and final line break.
// Notes in the ToolDoc are not looked at here.
std::string ToolHelp(const ToolDoc& tool, const std::string& footer) {
  std::string out = tool.name + " " + tool.version + ": " + tool.summary + "\n";
  out += "Usage: " + tool.name + " [OPTIONS] SUBCOMMAND [ARGUMENTS]\n\nOptions:\n";
  for (const ArgumentDoc& option : tool.options) out += HelpRow(OptionHelpTerm(option), PlainHelpText(option));
  out += "\nSubcommands:\n";
  for (const CommandDoc& command : tool.commands) out += HelpRow(command.name, command.help);
  return out + footer;
}

std::string CommandHelp(const ToolDoc& tool, const CommandDoc& command) {
  std::string out;
  const std::vector<std::string> usage = UsageLines(tool, command);
  // Both prefixes are seven characters wide, which lines up the forms under each other.
  for (std::size_t i = 0; i < usage.size(); ++i) out += (i == 0 ? "Usage: " : "   or: ") + usage[i] + "\n";
  out += command.help + "\n";
  if (!command.positionals.empty()) {
    out += "\nArguments:\n";
    for (const ArgumentDoc& positional : command.positionals) out += HelpRow(positional.valueName, positional.help);
  }
  if (!command.options.empty()) {
    out += "\nOptions:\n";
    for (const ArgumentDoc& option : command.options) out += HelpRow(OptionHelpTerm(option), PlainHelpText(option));
  }
  return out;
}

std::string BashCompletion(const ToolDoc& tool) {
  const std::string fn = FunctionName(tool.name);
  std::vector<std::string> commandNames;
  for (const CommandDoc& command : tool.commands) commandNames.push_back(command.name);
  std::vector<std::string> globalNames;
  for (const ArgumentDoc& option : tool.options)
    globalNames.insert(globalNames.end(), option.names.begin(), option.names.end());
  std::vector<std::string> songIds;
  for (int id = 0; id < tool.songCount; ++id) songIds.push_back(std::to_string(id));

  // One branch of a case statement: the patterns, and the kind it echoes.
  std::string kinds;
  // An empty kind writes no branch, so for a flag the script's function echoes nothing and the
  // following word is read as usual. Each branch ends in a line break, which puts the template's
  // "esac" on its own line.
  const auto kindCase = [&kinds](const std::vector<std::string>& patterns, const std::string& kind) {
    if (!kind.empty()) kinds += "        " + Join(patterns, "|") + ") echo " + kind + " ;;\n";
  };
  for (const CommandDoc& command : tool.commands) {
    for (const ArgumentDoc& option : command.options) {
      std::vector<std::string> patterns;
      // The script matches "command option" as one string, so an option with two names gives "dump
      // -o"|"dump --output".
      for (const std::string& name : option.names) patterns.push_back(Quoted(command.name + " " + name));
      kindCase(patterns, KindWords(option));
    }
  }
  for (const ArgumentDoc& option : tool.options) {
    std::vector<std::string> patterns;
    // The star stays outside the quotes so that bash treats it as a wildcard: the branch matches
    // after any subcommand and also before one is given. These branches follow the subcommands'
    // own because bash takes the first match.
    for (const std::string& name : option.names) patterns.push_back("*" + Quoted(" " + name));
    kindCase(patterns, KindWords(option));
  }
  // The lambda writes to kinds by reference, so the finished option branches are copied out before
  // the string is cleared for the positionals.
  const std::string optionKinds = kinds;
  kinds.clear();
  // Where the forms differ, the first argument tells them apart: a form that begins
  // with FILE is the one of a BIN or MIDI file ("file"), the others are "*".
  std::vector<std::string> patterns;
  for (const CommandDoc& command : tool.commands) {
    // Forms that begin with FILE go first. The pattern of the others, such as "dump 0 "*, also
    // matches "dump 0 file" and would win if it came earlier.
    for (const bool fileForms : {true, false}) {
      for (const std::vector<ArgumentDoc>& form : command.forms) {
        const bool fileForm = !form.empty() && form.front().valueName == "FILE";
        if (fileForm != fileForms) continue;
        for (std::size_t i = 0; i < form.size(); ++i) {
          const std::string pattern =
              Quoted(command.name + " " + std::to_string(i) + " " + (fileForm ? "file" : "")) + (fileForm ? "" : "*");
          // Forms that share their leading arguments would repeat a pattern, and bash would never
          // reach the second. The first form decides the kind for that position.
          if (std::find(patterns.begin(), patterns.end(), pattern) != patterns.end()) continue;
          patterns.push_back(pattern);
          kindCase({pattern}, KindWords(form[i]));
        }
      }
    }
  }
  const std::string positionalKinds = kinds;

  std::string optionLists;
  for (const CommandDoc& command : tool.commands) {
    std::vector<std::string> names = globalNames;
    for (const ArgumentDoc& option : command.options)
      for (const std::string& name : option.names)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    optionLists += "        " + command.name + ") echo " + Quoted(Join(names, " ")) + " ;;\n";
  }
  // Also serves an empty command, so before a subcommand is typed only the tool's own options are
  // offered. It must stay the last branch.
  optionLists += "        *) echo " + Quoted(Join(globalNames, " ")) + " ;;\n";

  // The script; @NAME@ stands for the parts written above.
  std::string script = R"(# bash completion for @TOOL@: subcommands, options, option values and song ids.
# Written by @TOOL@ @VERSION@ from its table of subcommands.

# The value an option takes (nothing for a flag): file, folder, song, subcommand,
# other, or choice and the words to choose from.
@FN@_option_kind() {
    case "$1 $2" in
@OPTION_KINDS@    esac
}

# The value of the subcommand's positional argument number $2 (from 0), in the
# form $3: "file" when the first argument is a BIN or MIDI file, else "".
@FN@_positional_kind() {
    case "$1 $2 $3" in
@POSITIONAL_KINDS@    esac
}

# The options of subcommand $1 (the tool's own ones with them).
@FN@_options() {
    case $1 in
@OPTION_LISTS@    esac
}

# Fills COMPREPLY with what may stand for the word $1, by kind ($2 and the words after it).
@FN@_offer() {
    local cur=$1 kind=$2
    shift 2
    case $kind in
        file) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
        folder) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
        song) mapfile -t COMPREPLY < <(compgen -W "@SONG_IDS@" -- "$cur") ;;
        subcommand) mapfile -t COMPREPLY < <(compgen -W "@SUBCOMMANDS@" -- "$cur") ;;
        choice) mapfile -t COMPREPLY < <(compgen -W "$*" -- "$cur") ;;
    esac
}

@FN@() {
    local cur=${COMP_WORDS[COMP_CWORD]} command= kind= position=0 first= form= i word
    COMPREPLY=()
    # "--option=value" reaches us as three words; the "=" is no word of its own.
    [[ $cur == = ]] && cur=
    for (( i = 1; i < COMP_CWORD; i++ )); do
        word=${COMP_WORDS[i]}
        [[ $word == = ]] && continue
        if [[ -n $kind ]]; then
            kind=
        elif [[ $word == -* ]]; then
            kind=$(@FN@_option_kind "$command" "$word")
        elif [[ -z $command ]]; then
            command=$word
        else
            (( position++ == 0 )) && first=$word
        fi
    done
    if [[ -n $kind ]]; then
        @FN@_offer "$cur" $kind
    elif [[ $cur == -* ]]; then
        @FN@_offer "$cur" choice $(@FN@_options "$command")
    elif [[ -z $command ]]; then
        @FN@_offer "$cur" subcommand
    else
        case ${first,,} in *.mid|*.midi|*.bin) form=file ;; esac
        kind=$(@FN@_positional_kind "$command" "$position" "$form")
        [[ -n $kind ]] && @FN@_offer "$cur" $kind
    fi
    return 0
}

complete -F @FN@ @TOOL@
)";
  const std::pair<const char*, std::string> parts[] = {
      {"@TOOL@", tool.name},
      {"@VERSION@", tool.version},
      {"@FN@", fn},
      {"@OPTION_KINDS@", optionKinds},
      {"@POSITIONAL_KINDS@", positionalKinds},
      {"@OPTION_LISTS@", optionLists},
      {"@SONG_IDS@", Join(songIds, " ")},
      {"@SUBCOMMANDS@", Join(commandNames, " ")},
  };
  for (const auto& [placeholder, text] : parts) {
    const std::string_view key = placeholder;
    // The search resumes after the inserted text, so a value that contained its own placeholder
    // could not loop forever. Text inserted by an earlier entry is still scanned for the
    // placeholders of later ones, but not the other way round, so the order of the entries matters
    // if a value ever holds a placeholder.
    for (std::size_t at = script.find(key); at != std::string::npos; at = script.find(key, at + text.size()))
      script.replace(at, key.size(), text);
  }
  return script;
}
