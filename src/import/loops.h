#pragma once
// Loop markers on import and the loop-point fixing of a finished list.
#include <cstdint>
#include <string_view>

#include "common/bytes.h"

enum class MarkerKeyword { None, LoopBegin, LoopEnd };

struct LoopReadState {
  bool loopOpen = false;
  std::int32_t loopStartIndex = -1;
};

// Spaces removed, upper-cased, then the keyword table in its order.
MarkerKeyword ClassifyMarker(std::string_view text);

// Reorders the records [first, first + count) of one tick group in place;
// whichMarker 0 for the loop-start group, 1 for the loop-end group.
void ReorderLoopTick(ByteBuffer& sequence, std::int32_t first, std::int32_t count, int whichMarker);

// Settles the marker ticks and ends hanging notes, on a compacted sequence with
// loopFlag 1; changes its records, recordCount and length in place.
void FixLoopPoints(ByteBuffer& sequence, std::int32_t& length);
