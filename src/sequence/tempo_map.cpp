/*
 * Keeps tempo as a list of segments, each storing the seconds at which it begins, so that a
 * conversion looks up one segment instead of adding up the earlier ones. AddTempoChange works out
 * that start time from the last segment, which is why changes have to be added in tick order.
 * Conversions in both directions then extend a straight line from the start of the chosen segment.
 */
#include "sequence/tempo_map.h"

#include <algorithm>

namespace bin {
namespace {

constexpr double kMicrosPerSecond = 1e6;

// The time of `tick` inside the segment that `change` begins.
double SecondsAt(const TempoChange& change, std::int32_t division, std::int64_t tick) {
  return change.seconds + static_cast<double>(tick - change.tick) * SecondsPerTick(change.microsPerQuarter, division);
}

// The change whose segment holds `tick` (the origin for ticks before it).
const TempoChange& SegmentOf(const TempoMap& map, std::int64_t tick) {
  // upper_bound stops at the first change after `tick`, so the one before it is the last of
  // several that share a tick. The map must not be empty; the callers check that first.
  auto after = std::upper_bound(map.changes.begin(), map.changes.end(), tick,
                                [](std::int64_t t, const TempoChange& c) { return t < c.tick; });
  return after == map.changes.begin() ? map.changes.front() : *(after - 1);
}

}  // namespace

TempoMap StartTempoMap(std::int32_t division, std::int64_t tick, double seconds, std::uint32_t microsPerQuarter) {
  TempoMap map;
  map.division = division;
  map.changes.push_back(TempoChange{tick, seconds, microsPerQuarter, -1});
  return map;
}

void AddTempoChange(TempoMap& map, std::int64_t tick, std::uint32_t microsPerQuarter, std::int32_t recordIndex) {
  if (map.changes.empty()) {
    map.changes.push_back(TempoChange{tick, 0.0, microsPerQuarter, recordIndex});
    return;
  }
  const TempoChange& last = map.changes.back();
  tick = std::max(tick, last.tick);
  // Computed before push_back, which may move the vector's storage and leave `last` dangling. At
  // division 96 and 500,000 µs, a change 96 ticks after the last one begins 0.5 s later.
  const double at = SecondsAt(last, map.division, tick);
  map.changes.push_back(TempoChange{tick, at, microsPerQuarter, recordIndex});
}

double SecondsPerTick(std::uint32_t microsPerQuarter, std::int32_t division) {
  if (division <= 0) return 0.0;
  return static_cast<double>(microsPerQuarter) / (kMicrosPerSecond * static_cast<double>(division));
}

double TicksToSeconds(const TempoMap& map, std::int64_t tick) {
  if (map.changes.empty() || map.division <= 0) return 0.0;
  return SecondsAt(SegmentOf(map, tick), map.division, tick);
}

double SecondsToTicks(const TempoMap& map, double seconds) {
  if (map.changes.empty() || map.division <= 0) return 0.0;
  const TempoChange& origin = map.changes.front();
  const TempoChange* change = &origin;
  if (seconds > origin.seconds) {
    // The last change that begins before `seconds`: its segment holds the answer.
    auto from = std::lower_bound(map.changes.begin(), map.changes.end(), seconds,
                                 [](const TempoChange& c, double s) { return c.seconds < s; });
    // Stepping back is valid because the origin begins before `seconds`, so `from` is never the
    // first element.
    change = &*(from - 1);
  }
  // A tempo of 0 makes a tick last 0 s, so the division below has to be avoided.
  if (change->microsPerQuarter == 0) return static_cast<double>(change->tick);
  return static_cast<double>(change->tick) +
         (seconds - change->seconds) / SecondsPerTick(change->microsPerQuarter, map.division);
}

std::uint32_t TempoAt(const TempoMap& map, std::int64_t tick) {
  if (map.changes.empty()) return kDefaultMicrosPerQuarter;
  return SegmentOf(map, tick).microsPerQuarter;
}

}  // namespace bin
