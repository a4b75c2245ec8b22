#pragma once
// Ticks to seconds and back: the one tempo map of the program. The song model, the
// import report, the standardizer's lead-in and the loop tools all time a tick
// through it.
//
// A tick is 1/division of a quarter note. A quarter lasts 500,000 µs until the
// first tempo change (the BIN format's default); each change sets the length of a
// quarter from its own tick on.
#include <cstdint>
#include <vector>

namespace bin {

// Microseconds per quarter note until the first Tempo record.
inline constexpr std::uint32_t kDefaultMicrosPerQuarter = 500000;

// From `tick` on (up to the next change) a quarter note lasts `microsPerQuarter` µs.
struct TempoChange {
  std::int64_t tick = 0;
  double seconds = 0;  // the time of `tick` on this map
  std::uint32_t microsPerQuarter = kDefaultMicrosPerQuarter;
  std::int32_t recordIndex = -1;  // the Tempo record; -1 for a map's starting tempo or a change of no record
  bool operator==(const TempoChange&) const = default;
};

// `changes` is never empty in a map that StartTempoMap made: changes[0] is the
// map's origin (tick and seconds where it starts, and its starting tempo); the
// ticks never decrease. Several changes may share a tick: the last of them holds
// from that tick on. A tempo of 0 µs stops the clock until the next change.
struct TempoMap {
  std::int32_t division = 1;  // ticks per quarter note; a map of 0 or less times every tick at 0 s
  std::vector<TempoChange> changes;
  bool operator==(const TempoMap&) const = default;
};

// A map whose origin is `tick` at `seconds` with `microsPerQuarter`.
TempoMap StartTempoMap(std::int32_t division, std::int64_t tick = 0, double seconds = 0,
                       std::uint32_t microsPerQuarter = kDefaultMicrosPerQuarter);
// Appends a change at `tick` (not before the last change's tick; an earlier one is
// taken at the last change's tick), its seconds following from the map.
void AddTempoChange(TempoMap& map, std::int64_t tick, std::uint32_t microsPerQuarter, std::int32_t recordIndex = -1);

// The seconds one tick lasts at `microsPerQuarter` (0 for a division of 0 or less).
double SecondsPerTick(std::uint32_t microsPerQuarter, std::int32_t division);
// The time of `tick` on the map (ticks before the origin run at the starting tempo,
// so they come out before its seconds). An empty map, or one of division 0 or
// less, gives 0.
double TicksToSeconds(const TempoMap& map, std::int64_t tick);
// The tick, with its fraction, at `seconds`: the inverse of TicksToSeconds. Where
// the clock stands still (a tempo of 0) the first tick at that time is given.
double SecondsToTicks(const TempoMap& map, double seconds);
// The tempo in force at `tick`: that of the last change at or before it (the
// starting tempo before the origin); the default for an empty map.
std::uint32_t TempoAt(const TempoMap& map, std::int64_t tick);

}  // namespace bin
