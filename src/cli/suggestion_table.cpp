/*
 * Formats loop suggestions as tab-separated text, keeping the order they arrive in, so any ranking
 * must be done before the call.
 */
#include "cli/suggestion_table.h"

#include <cstdio>

#include "import/loop_choice.h"

namespace {

std::string Fixed(double value, const char* format) {
  char text[64];
  // `format` must consume exactly one double; snprintf cuts longer text to 63 characters instead
  // of overrunning the buffer.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string SuggestionTable(const LoopSuggestions& found) {
  if (found.suggestions.empty()) return "No section of the song repeats: there is no loop to suggest.\n";
  // LOOP is what --loop and set-loop take.
  std::string table = "LOOP\tBARS\tTICKS\tSECONDS\tSTARTS AT\tREPEATED BARS\n";
  for (const song::LoopSuggestion& s : found.suggestions) {
    LoopChoice loop;
    loop.kind = LoopChoice::Kind::Range;
    loop.from.bar = s.startBar;
    loop.to.bar = s.endBar;
    // With repeatedBars 8 the last cell reads "8", or "8 (the whole loop)" when wholeLoopRepeats
    // is set.
    table += FormatLoopChoice(loop) + '\t' + std::to_string(s.lengthBars) + '\t' + std::to_string(s.startTick) + "-" +
             std::to_string(s.endTick) + '\t' + Fixed(s.lengthSeconds, "%.3f") + '\t' + Fixed(s.startSeconds, "%.3f") +
             '\t' + std::to_string(s.repeatedBars) + (s.wholeLoopRepeats ? " (the whole loop)" : "") + '\n';
  }
  return table;
}
