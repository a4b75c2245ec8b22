#pragma once
// The description of the tool that its manual page and completion are written
// from, read from the argument parser the table of subcommands builds.
#include <string>

#include "cli/command_docs.h"

namespace CLI {
class App;
}

// The name, every subcommand of `app` with its positional arguments and options,
// and the options of `app` itself; hidden options (those in no group) are left
// out. The caller adds the version, summary, notes and song count.
//
// What a value may be is read from what the parser shows in the help: the words
// of a "{a,b}" set are choices; an option whose type name holds PATH, FOLDER or SONG
// takes a file, a folder or a song id; a positional named SONG, FOLDER or
// SUBCOMMAND takes one of those, any other positional a file.
ToolDoc DescribeTool(const CLI::App& app);
