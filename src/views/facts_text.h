#pragma once
// The song facts as a person reads them: sections of labelled lines, for `info`
// and for the song window's side panel (which shows the same lines in a tree).
#include <string>
#include <vector>

#include "song/facts.h"

namespace song {

struct FactLine {
  std::string label;
  std::string value;
  bool operator==(const FactLine&) const = default;
};

struct FactSection {
  std::string title;
  std::vector<FactLine> lines;
};

// "Song" (length, timing, loop, notes, polyphony, records), "Tempo" (one line per
// Tempo record), then one section per channel with channel messages ("Ch 1",
// "Ch 10 (drums)"): programs, notes and their range, polyphony, controllers, bends
// and pressure.
std::vector<FactSection> FactsSections(const SongFacts& facts);

// The sections as text: the title on a line of its own, then each line as
// "  label: value", the labels of a section padded to one width; a blank line
// between sections.
std::string FactsToText(const SongFacts& facts);

// A span of time as it reads in the views: "0:04.000 (2:1:000, tick 1920)".
std::string PositionText(std::int64_t tick, double seconds, std::int32_t division, std::int32_t beatsPerBar);

}  // namespace song
