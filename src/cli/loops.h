#pragma once
// The loop suggestions of `tarrow-midi suggest-loops`: a table for people, JSON for
// scripts (its shape is described in docs/json.md).
#include <string>

#include "app/loop_commands.h"

// A header row and one tab-separated row per suggestion, best first, each ending
// in "\n"; a line that says so when there is none.
std::string SuggestionsTable(const LoopSuggestions& found);

// The suggestions' JSON object and a final "\n".
std::string SuggestionsJson(const LoopSuggestions& found);
