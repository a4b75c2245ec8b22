#pragma once
// Bars and beats of a tick timeline, as a sequencer counts them.
//
// A MIDI file gives its bars by time signatures (meta event 0x58); a BIN sequence
// keeps none, so a song of the library is counted in bars of a fixed number of
// quarter-note beats. Both become the same map: a list of meters, each starting a
// bar at its tick.
//
// A time signature n/d makes bars of n beats, a beat being a 1/d note
// (division * 4 / d ticks; 6/8 has six eighth-note beats). Until the first one the
// bars are 4/4. A signature that falls inside a bar ends that bar early: its own
// first bar starts on its tick. A signature equal to the meter in force changes
// nothing; a later one on the same tick replaces an earlier one.
#include <cstdint>
#include <span>
#include <vector>

namespace bin {

// From `tick` on: bars of `numerator` beats of a 1/`denominator` note.
struct TimeSignature {
  std::int64_t tick = 0;
  std::int32_t numerator = 4;    // 1 to 255
  std::int32_t denominator = 4;  // a power of two, 1 to 64
  bool operator==(const TimeSignature&) const = default;
};

// The signature of a meta event 0x58's data (numerator, then the denominator as a
// power of two, then two bytes the bars do not depend on); false for data that
// makes no bars (shorter than two bytes, a numerator of 0, a denominator finer
// than 1/64).
bool ReadTimeSignature(const std::uint8_t* data, std::size_t length, std::int64_t tick, TimeSignature& out);

// A run of equal bars: bar number `firstBar` (1-based) starts at `tick`.
struct Meter {
  std::int64_t tick = 0;
  std::int64_t firstBar = 1;
  std::int32_t beats = 4;         // beats per bar
  std::int64_t beatTicks = 1;     // ticks per beat, at least 1
  std::int32_t numerator = 4;     // the signature, for showing it
  std::int32_t denominator = 4;
  std::int64_t BarTicks() const { return beatTicks * beats; }
  bool operator==(const Meter&) const = default;
};

struct BarMap {
  std::int32_t division = 1;
  std::vector<Meter> meters{Meter{}};  // never empty; meters[0] starts bar 1 at tick 0
  bool operator==(const BarMap&) const = default;
};

// The bars of a MIDI file: its time signatures in the order the file plays them.
BarMap MakeBarMap(std::int32_t division, std::span<const TimeSignature> signatures);
// Bars of `beatsPerBar` quarter notes (a division or beatsPerBar below 1 counts as
// 1): the one meter, and the map of it.
Meter FixedMeter(std::int32_t division, std::int32_t beatsPerBar);
BarMap FixedBarMap(std::int32_t division, std::int32_t beatsPerBar);

// A position as a sequencer shows it: bar and beat counted from 1, the tick inside
// the beat from 0. Tick 0 is bar 1, beat 1, tick 0.
struct BarBeat {
  std::int64_t bar = 1;
  std::int32_t beat = 1;
  std::int32_t tick = 0;
  bool operator==(const BarBeat&) const = default;
};

// The position of `tick` in one meter (a tick before the meter counts as its start).
BarBeat PositionInMeter(const Meter& meter, std::int64_t tick);
// The meter in force at `tick`, and the one that holds bar `bar`.
const Meter& MeterAt(const BarMap& map, std::int64_t tick);
const Meter& MeterOfBar(const BarMap& map, std::int64_t bar);
// The position of `tick` (a negative tick counts as 0).
BarBeat PositionOf(const BarMap& map, std::int64_t tick);
// The tick where bar `bar` (1-based; below 1 counts as 1) starts.
std::int64_t BarStart(const BarMap& map, std::int64_t bar);
// The first bar line at or after `tick`: `tick` itself when a bar starts there.
std::int64_t BarLineAtOrAfter(const BarMap& map, std::int64_t tick);

}  // namespace bin
