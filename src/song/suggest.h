#pragma once
// Loop suggestions: where a song without a loop could loop, found from what it
// repeats.
//
// The song is cut into bars: those of a bar map (sequence/bar_map.h; a MIDI
// file's time signatures), or of beatsPerBar quarter notes each (a song in the
// library keeps no time signature). Two bars are the same when they are as long
// and start the same notes:
// the same channels and keys at the same ticks of the bar, each as long as its
// counterpart (velocities, controllers and the other messages do not count, so a
// repeat played softer or with other controller values still counts). A candidate
// loop runs from the start of bar i to the start of a later bar j, and is worth as
// much as the bars from j on repeat the bars from i on: the game, jumping from j
// back to i, plays on just as the song did after j for that many bars.
//
// Ranked first are the candidates whose whole loop is repeated right after it (at
// least j - i bars match), then the others; within each group the longer repeat,
// then the shorter loop, then the earlier start wins. A candidate is left out when a
// better one already covers its repeat with a loop whose length divides its own
// (the same section looped twice over). A repeat must be at least two bars long and
// hold notes; loops are at most kMaxLoopBars long, and a song of more than
// kMaxSongBars bars gets no suggestions. Loop markers in the song are ignored.
//
// Cost: one pass over the notes, then for each loop length up to kMaxLoopBars a walk
// over the bars that start notes and the runs of matching bars found from them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sequence/bar_map.h"
#include "song/facts.h"
#include "song/song.h"

namespace song {

inline constexpr std::int64_t kMaxSongBars = 65536;
inline constexpr std::int64_t kMaxLoopBars = 1024;
inline constexpr std::int64_t kMinRepeatBars = 2;

struct LoopSuggestion {
  std::int64_t startTick = 0;
  std::int64_t endTick = 0;
  std::int64_t startBar = 1;      // 1-based: the loop starts where this bar starts
  std::int64_t endBar = 1;        // 1-based: the loop ends where this bar starts
  std::int64_t lengthBars = 0;    // endBar - startBar
  std::int64_t repeatedBars = 0;  // bars from endBar on that repeat the bars from startBar on
  bool wholeLoopRepeats = false;  // repeatedBars >= lengthBars
  double startSeconds = 0;        // on the song's timeline; also the intro's length
  double endSeconds = 0;
  double lengthSeconds = 0;  // endSeconds - startSeconds
  bool operator==(const LoopSuggestion&) const = default;
};

// The bars the song lasts in `bars`, the bar its end falls in counted: what
// kMaxSongBars limits.
std::int64_t SongBars(const Song& song, const bin::BarMap& bars);

// The best `count` suggestions, best first; none for a song without repeats (or
// one of more than kMaxSongBars bars, which is not searched).
std::vector<LoopSuggestion> SuggestLoops(const Song& song, const bin::BarMap& bars, std::size_t count = 3);
// In bars of beatsPerBar quarter notes (below 1 counts as 1).
std::vector<LoopSuggestion> SuggestLoops(const Song& song, std::int32_t beatsPerBar = kDefaultBeatsPerBar,
                                         std::size_t count = 3);

}  // namespace song
