/*
 * Turns the argument parser's own objects into the plain ToolDoc that the help, manual page and
 * completion are written from. DescribeTool walks the tool's options and subcommands, matches each
 * subcommand to its CommandLine, and has one Describe overload read options and the other read
 * positionals. The kind of an option's value is inferred from its type name, that of a positional
 * from its slot.
 */
#include "cli/describe.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "cli/parser.h"

namespace {

bool Holds(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The words of the "{a,b,c}" in `typeName`, and what follows it ("|FROM-TO").
std::vector<std::string> ChoicesIn(const std::string& typeName, std::string& more) {
  const std::size_t open = typeName.find('{');
  // Searches from the opening brace, so a "}" before it is ignored. Without a complete pair the
  // result is empty and more is left untouched.
  const std::size_t close = typeName.find('}', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return {};
  more = typeName.substr(close + 1);
  std::vector<std::string> words;
  std::string word;
  // The loop includes the closing brace, which ends the last word as a comma ends the others:
  // "{auto,none}|FROM-TO" gives auto and none, with "|FROM-TO" in more.
  for (std::size_t i = open + 1; i <= close; ++i) {
    if (typeName[i] == ',' || i == close) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += typeName[i];
    }
  }
  return words;
}

ArgumentDoc Describe(const CLI::Option& option) {
  ArgumentDoc doc;
  for (const std::string& name : option.get_snames()) doc.names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) doc.names.push_back("--" + name);
  doc.help = option.get_description();
  doc.defaultValue = option.get_default_str();
  doc.required = option.get_required();
  for (const CLI::Option* needed : option.get_needs()) doc.needs.push_back(needed->get_name());
  const std::string typeName = option.get_type_name();
  // An option that expects no values is a flag; its default is dropped so that the help shows
  // none.
  if (option.get_expected_max() == 0) {
    doc.kind = ValueKind::None;
    doc.defaultValue.clear();
    return doc;
  }
  std::string more;
  doc.choices = ChoicesIn(typeName, more);
  if (!doc.choices.empty()) {
    doc.kind = ValueKind::Choice;
    // The choices are joined by "|" with the rest after them, because ValueText cuts off exactly
    // that prefix to find the rest.
    for (const std::string& choice : doc.choices) doc.valueName += (doc.valueName.empty() ? "" : "|") + choice;
    doc.valueName += more;
    return doc;
  }
  doc.valueName = typeName;
  // The first match decides, so a type name holding both PATH and FOLDER counts as a file.
  doc.kind = Holds(typeName, "PATH")     ? ValueKind::File
             : Holds(typeName, "FOLDER") ? ValueKind::Folder
             : Holds(typeName, "SONG")   ? ValueKind::SongId
                                         : ValueKind::Other;
  return doc;
}

ArgumentDoc Describe(const Positional& positional) {
  ArgumentDoc doc;
  doc.valueName = positional.name;
  doc.help = positional.help;
  doc.required = true;
  // A slot without a case here would keep the kind None, and the completion would offer nothing
  // for it.
  switch (positional.slot) {
    case Slot::Song: doc.kind = ValueKind::SongId; break;
    case Slot::Folder:
    case Slot::Pack: doc.kind = ValueKind::Folder; break;
    case Slot::Subcommand: doc.kind = ValueKind::Subcommand; break;
    case Slot::Loop:
      doc.kind = ValueKind::Choice;
      doc.choices = {"whole", "none"};
      break;
    case Slot::Library:
    case Slot::OtherLibrary:
    case Slot::Input:
    case Slot::Output:
    case Slot::Original: doc.kind = ValueKind::File; break;
  }
  return doc;
}

// CLI11 leaves an option with an empty group out of its help, and the same rule applies here.
bool Hidden(const CLI::Option& option) { return option.get_group().empty(); }

}  // namespace

// Fills only the name, options and commands; the other fields keep their defaults for the caller
// to set.
ToolDoc DescribeTool(const CLI::App& app, const std::vector<const CommandLine*>& lines) {
  ToolDoc tool;
  tool.name = app.get_name();
  for (const CLI::Option* option : app.get_options())
    if (!Hidden(*option)) tool.options.push_back(Describe(*option));
  // The filter that accepts everything is needed: without one, CLI11 returns only the subcommands
  // that were parsed.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    CommandDoc command;
    command.name = sub->get_name();
    command.help = sub->get_description();
    // Matched by address, not by name. A subcommand without a CommandLine keeps its name and help
    // but gets no forms or options.
    const auto line = std::find_if(lines.begin(), lines.end(), [sub](const CommandLine* l) { return l->app == sub; });
    if (line != lines.end()) {
      for (const Form& form : (*line)->forms) {
        std::vector<ArgumentDoc> described;
        for (const Positional& positional : form) {
          described.push_back(Describe(positional));
          // An argument shared by several forms is listed once, with the help of the form that
          // names it first.
          const bool listed = std::any_of(command.positionals.begin(), command.positionals.end(),
                                          [&](const ArgumentDoc& d) { return d.valueName == positional.name; });
          if (!listed) command.positionals.push_back(described.back());
        }
        command.forms.push_back(std::move(described));
      }
      for (const CLI::Option* option : sub->get_options())
        if (!Hidden(*option)) command.options.push_back(Describe(*option));
    }
    tool.commands.push_back(std::move(command));
  }
  return tool;
}
