#pragma once
// The loop suggestions of `tarrow-midi suggest-loops` as a table for people (the
// JSON for scripts is song::SuggestionsToJson).
#include <string>

#include "app/loop_commands.h"

// A header row and one tab-separated row per suggestion, best first, each ending
// in "\n"; a line that says so when there is none.
std::string SuggestionTable(const LoopSuggestions& found);
