/*
 * Walks a CLI11 parser and turns its registered options and subcommands into a plain ToolDoc.
 * DescribeTool goes over the tool's own options, then those of each subcommand, and passes the
 * ones that are not hidden to Describe. That function classifies each value by its type name or
 * positional name, with ChoicesIn picking out word sets. Nothing is parsed or changed here, so the
 * app must be fully built first.
 */
#include "cli/describe.h"

#include <CLI/CLI.hpp>

namespace {

bool Holds(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The words of the last "{a,b,c}" in `typeName`; empty when it has none.
std::vector<std::string> ChoicesIn(const std::string& typeName) {
  const std::size_t open = typeName.rfind('{');
  // Without a "{" the search starts at 0 only to stay valid; the next line then returns empty.
  const std::size_t close = typeName.find('}', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::vector<std::string> words;
  std::string word;
  // The loop includes the closing brace so that it flushes the last word: "{mid,bin}" gives "mid"
  // at the comma and "bin" at the brace. Empty words are dropped.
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
  const bool positional = doc.names.empty();
  const bool flag = option.get_expected_max() == 0;
  if (positional) {
    doc.valueName = option.get_name(true);
  } else if (!flag) {
    doc.valueName = typeName;
  }
  doc.choices = ChoicesIn(typeName);
  if (flag) {
    doc.kind = ValueKind::None;
    doc.defaultValue.clear();
  } else if (!doc.choices.empty()) {
    doc.kind = ValueKind::Choice;
  } else if (positional) {
    // The names must match exactly, so a combined positional such as "LIBRARY SONG" falls through
    // to File.
    doc.kind = doc.valueName == "SONG"         ? ValueKind::SongId
               : doc.valueName == "FOLDER"     ? ValueKind::Folder
               : doc.valueName == "SUBCOMMAND" ? ValueKind::Subcommand
                                               : ValueKind::File;
  } else {
    doc.kind = Holds(typeName, "PATH")     ? ValueKind::File
               : Holds(typeName, "FOLDER") ? ValueKind::Folder
               : Holds(typeName, "SONG")   ? ValueKind::SongId
                                           : ValueKind::Other;
  }
  return doc;
}

bool Hidden(const CLI::Option& option) { return option.get_group().empty(); }

}  // namespace

ToolDoc DescribeTool(const CLI::App& app) {
  ToolDoc tool;
  tool.name = app.get_name();
  for (const CLI::Option* option : app.get_options())
    if (!Hidden(*option)) tool.options.push_back(Describe(*option));
  // The filter that accepts everything matters: without one, CLI11 returns only the subcommands
  // parsed on this run.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    CommandDoc command;
    command.name = sub->get_name();
    command.help = sub->get_description();
    for (const CLI::Option* option : sub->get_options()) {
      // Every subcommand has the tool's --help; it is told once, with the tool's options.
      if (Hidden(*option) || option == sub->get_help_ptr()) continue;
      // Empty names mark a positional; both lists keep the order in which the parser was given its
      // arguments.
      ArgumentDoc doc = Describe(*option);
      (doc.names.empty() ? command.positionals : command.options).push_back(std::move(doc));
    }
    tool.commands.push_back(std::move(command));
  }
  return tool;
}
