#pragma once
// The description of the tool that its help, manual page and completion are
// written from, read from the argument parser the table of subcommands builds.
#include <string>
#include <vector>

#include "cli/command_docs.h"

namespace CLI {
class App;
}
struct CommandLine;

// The name and the options of `app` itself, and each of `lines`, the subcommands
// built on it, with the forms of its positional arguments and its options; hidden
// options (those in no group) are left out. The caller adds the version, summary,
// notes and song count. A subcommand of `app` that has no line is described by its
// name and help alone.
//
// What an option's value may be is read from what the parser shows: the words of
// a "{a,b}" set are choices; a type name that holds PATH, FOLDER or SONG takes a
// file, a folder or a song id. A positional argument takes what its slot holds.
ToolDoc DescribeTool(const CLI::App& app, const std::vector<const CommandLine*>& lines);
