#pragma once
// tarrow-midi as a whole: one table of subcommands, each with its arguments and
// options and the handler that runs it on the command flows the window runs too.
#include <string>
#include <vector>

#include "cli/command_docs.h"

// Runs the tool on its arguments (the first is the program's name) and returns
// the exit status: 0 done (or nothing to do), 1 failed, 2 a usage error.
int RunTool(const std::vector<std::string>& arguments);

// The description of the whole tool, every subcommand with its arguments and
// options, as the manual page, the completion and the help are written from.
ToolDoc DescribeWholeTool();
