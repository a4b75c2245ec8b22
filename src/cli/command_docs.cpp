/*
 * Turns the tool's table of subcommands, options and positionals into two texts: a roff manual
 * page and a bash completion script. ManPage and BashCompletion each walk the ToolDoc on their
 * own, keep nothing between calls and return one string. For the page, table text goes through
 * RoffText exactly once before it is joined with markup. For the completion, the branches of the
 * script's case statements are written first and then put into a template in place of its
 * placeholders.
 */
#include "cli/command_docs.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Works byte by byte. The cast to unsigned char is needed because std::toupper is undefined for
// negative values, which a plain char above 127 may have.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The separator depends on whether anything has been written yet, not on the word's position: ""
// and "a" join to "a", while "a", "" and "b" joined by "|" give "a||b".
std::string Join(const std::vector<std::string>& words, std::string_view separator) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += separator;
    out += word;
  }
  return out;
}

// ---- the manual page -------------------------------------------------------------

std::string Bold(const std::string& text) { return "\\fB" + RoffText(text) + "\\fR"; }
// Escapes its argument itself, so callers pass raw text; text already escaped would have its
// backslashes escaped again and show them on the page.
std::string Italic(const std::string& text) { return "\\fI" + RoffText(text) + "\\fR"; }

// What an option's value is called on the page: its choices, or its placeholder.
std::string ValueText(const ArgumentDoc& option) {
  if (option.kind == ValueKind::None) return "";
  // A choice option that lists no choices falls through to its placeholder. With choices a and b
  // the result is \fIa\fR|\fIb\fR, the bar staying outside the italics.
  if (option.kind == ValueKind::Choice && !option.choices.empty()) {
    std::string out;
    for (const std::string& choice : option.choices) out += (out.empty() ? "" : "|") + Italic(choice);
    return out;
  }
  return Italic(option.valueName.empty() ? "VALUE" : option.valueName);
}

// Names -o and --out with the placeholder FILE give "-o, --out FILE", names bold and value italic.
// A flag has an empty value text and so gets no trailing space.
std::string OptionTerm(const ArgumentDoc& option) {
  std::string out;
  for (const std::string& name : option.names) out += (out.empty() ? "" : ", ") + Bold(name);
  const std::string value = ValueText(option);
  if (!value.empty()) out += " " + value;
  return out;
}

// The notes are added to the raw help and the whole is escaped once at the end, so dashes in
// defaults and in the needed option names are escaped too.
std::string HelpText(const ArgumentDoc& argument) {
  std::string text = argument.help;
  if (!argument.defaultValue.empty()) text += " (default: " + argument.defaultValue + ")";
  // Only an option has names; a required positional is told apart in the synopsis instead, where
  // it stands without brackets.
  if (argument.required && !argument.names.empty()) text += " (required)";
  if (!argument.needs.empty()) text += " (needs " + Join(argument.needs, ", ") + ")";
  return RoffText(text);
}

// One definition list entry: the term, then its text.
std::string Entry(const std::string& term, const std::string& text) { return ".TP\n" + term + "\n" + text + "\n"; }

// Puts the parts in a fixed order: [OPTIONS] if at least one option may be left out, then each
// required option with its value, then the positionals.
std::string CommandSynopsis(const ToolDoc& tool, const CommandDoc& command) {
  std::vector<std::string> parts;
  bool optional = false;
  for (const ArgumentDoc& option : command.options) optional = optional || !option.required;
  if (optional) parts.push_back("[" + Italic("OPTIONS") + "]");
  for (const ArgumentDoc& option : command.options) {
    if (!option.required || option.names.empty()) continue;
    const std::string value = ValueText(option);
    // Shows a single name for the option, the last in its list, so the order of names in the table
    // decides which spelling the synopsis uses.
    parts.push_back(Bold(option.names.back()) + (value.empty() ? "" : " " + value));
  }
  for (const ArgumentDoc& positional : command.positionals) {
    const std::string name = Italic(positional.valueName);
    parts.push_back(positional.required ? name : "[" + name + "]");
  }
  const std::string arguments = Join(parts, " ");
  // The .B request makes only its own line bold, so the arguments go on the next line. Without
  // arguments that line is left out, as a blank line would add vertical space to the page.
  return ".B " + RoffText(tool.name + " " + command.name) + "\n" + (arguments.empty() ? "" : arguments + "\n");
}

// ---- the bash completion -----------------------------------------------------------

// The words of a kind as _tarrow_midi_offer takes them.
std::string KindWords(const ArgumentDoc& argument) {
  // The script expands these words unquoted, so the shell splits them: the first becomes the kind
  // and the rest the words to choose from. A choice therefore cannot contain a space. An empty
  // result, as for a flag, makes kindCase write no branch.
  switch (argument.kind) {
    case ValueKind::None: return "";
    case ValueKind::File: return "file";
    case ValueKind::Folder: return "folder";
    case ValueKind::SongId: return "song";
    case ValueKind::Subcommand: return "subcommand";
    case ValueKind::Choice: return "choice " + Join(argument.choices, " ");
    // The script's offer function has no branch for this kind, so nothing is suggested, but the
    // word after the option is still taken as its value and not as a subcommand or positional.
    case ValueKind::Other: return "other";
  }
  return "other";
}

// A bash function name from the tool's name.
std::string FunctionName(const std::string& tool) {
  // Characters a function name should not hold become underscores: "tarrow-midi" gives
  // "_tarrow_midi".
  std::string out = "_";
  for (char c : tool) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// A word inside double quotes in the script (names and choices hold none of the
// characters that would need more).
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string RoffText(const std::string& text) {
  std::string out;
  // The text is treated as if it began a line, since the caller may put it there.
  bool lineStart = true;
  for (char c : text) {
    // Roff reads a line that begins with a dot or an apostrophe as a request. The zero-width \& in
    // front makes it ordinary text: a line ".x" becomes "\&.x".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // An escaped dash prints as a plain minus, so option names can be searched for and copied
      // from the page.
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ManPage(const ToolDoc& tool) {
  std::string out;
  // The title line's arguments are quoted because they may hold spaces; the empty one is the date,
  // which keeps the output the same from run to run.
  out += ".TH " + Quoted(RoffText(Upper(tool.name))) + " 1 \"\" " + Quoted(RoffText(tool.name + " " + tool.version)) +
         " \"User Commands\"\n";
  out += ".SH NAME\n" + RoffText(tool.name) + " \\- " + RoffText(tool.summary) + "\n";
  out += ".SH SYNOPSIS\n.B " + RoffText(tool.name) + "\n[" + Italic("OPTIONS") + "] " + Italic("SUBCOMMAND") + " [" +
         Italic("ARGUMENTS") + "]\n";
  // The summary follows the tool's name directly and gets its full stop here, so it must read as
  // the rest of a sentence and carry no stop of its own. The same stop is added to each command's
  // help below.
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
  for (const NoteDoc& note : tool.notes) out += ".SH " + RoffText(Upper(note.heading)) + "\n" + RoffText(note.text) + "\n";
  return out;
}

std::string BashCompletion(const ToolDoc& tool) {
  const std::string fn = FunctionName(tool.name);
  std::vector<std::string> commandNames;
  for (const CommandDoc& command : tool.commands) commandNames.push_back(command.name);
  std::vector<std::string> globalNames;
  for (const ArgumentDoc& option : tool.options) globalNames.insert(globalNames.end(), option.names.begin(), option.names.end());
  std::vector<std::string> songIds;
  // Ids run from 0 to songCount - 1; a count of 0 leaves the list empty and the script offers no
  // ids.
  for (int id = 0; id < tool.songCount; ++id) songIds.push_back(std::to_string(id));

  // One branch of a case statement: the patterns, and the kind it echoes.
  std::string kinds;
  // Appends to the shared kinds string, so the order of calls is the order of branches, and in a
  // bash case the first match wins.
  const auto kindCase = [&kinds](const std::vector<std::string>& patterns, const std::string& kind) {
    if (!kind.empty()) kinds += "        " + Join(patterns, "|") + ") echo " + kind + " ;;\n";
  };
  for (const CommandDoc& command : tool.commands) {
    for (const ArgumentDoc& option : command.options) {
      std::vector<std::string> patterns;
      for (const std::string& name : option.names) patterns.push_back(Quoted(command.name + " " + name));
      kindCase(patterns, KindWords(option));
    }
  }
  // The tool's own options come after those of the subcommands, so a subcommand's branch for the
  // same name wins. The leading * matches whatever subcommand was typed, and also none, when the
  // script looks up " --name" with nothing before the space.
  for (const ArgumentDoc& option : tool.options) {
    std::vector<std::string> patterns;
    for (const std::string& name : option.names) patterns.push_back("*" + Quoted(" " + name));
    kindCase(patterns, KindWords(option));
  }
  const std::string optionKinds = kinds;
  // The lambda holds a reference to this string, so it is copied and emptied before the positional
  // branches are collected.
  kinds.clear();
  for (const CommandDoc& command : tool.commands)
    for (std::size_t i = 0; i < command.positionals.size(); ++i)
      kindCase({Quoted(command.name + " " + std::to_string(i))}, KindWords(command.positionals[i]));
  const std::string positionalKinds = kinds;

  std::string optionLists;
  for (const CommandDoc& command : tool.commands) {
    std::vector<std::string> names = globalNames;
    // A name the tool and the subcommand share is listed once.
    for (const ArgumentDoc& option : command.options)
      for (const std::string& name : option.names)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    optionLists += "        " + command.name + ") echo " + Quoted(Join(names, " ")) + " ;;\n";
  }
  // The catch-all must be last, or it would hide the subcommands' branches; it serves the case
  // where no subcommand has been typed yet.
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

# The value of the subcommand's positional argument number $2 (from 0).
@FN@_positional_kind() {
    case "$1 $2" in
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
    local cur=${COMP_WORDS[COMP_CWORD]} command= kind= position=0 i word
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
            (( position++ ))
        fi
    done
    if [[ -n $kind ]]; then
        @FN@_offer "$cur" $kind
    elif [[ $cur == -* ]]; then
        @FN@_offer "$cur" choice $(@FN@_options "$command")
    elif [[ -z $command ]]; then
        @FN@_offer "$cur" subcommand
    else
        kind=$(@FN@_positional_kind "$command" "$position")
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
  // Placeholders are replaced in the order of the list, so inserted text is still searched for the
  // later ones.
  for (const auto& [placeholder, text] : parts) {
    const std::string_view key = placeholder;
    // The search goes on behind the inserted text, so a text that held its own placeholder could
    // not make the loop endless.
    for (std::size_t at = script.find(key); at != std::string::npos; at = script.find(key, at + text.size()))
      script.replace(at, key.size(), text);
  }
  return script;
}
