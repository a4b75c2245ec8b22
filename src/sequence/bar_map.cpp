/*
 * Turns a list of time signatures, or one fixed beat count, into a sorted run of meters, and
 * answers tick-to-bar and bar-to-tick questions from it. MakeBarMap builds the list so that ticks
 * and first bar numbers both rise strictly from meter to meter. The lookups depend on that order:
 * they find the meter by binary search, then finish with plain division inside it.
 */
#include "sequence/bar_map.h"

#include <algorithm>

namespace bin {
namespace {

constexpr std::int32_t kFinestDenominatorPower = 6;  // 1/64

// Both the beat length and the beat count are held at 1 or more, so BarTicks() is never 0 as a
// divisor. The denominator must already be at least 1. With division 480, 6/8 gives beats of 480 *
// 4 / 8 = 240 ticks; division 1 with 1/64 would give 0 and becomes 1.
Meter MeterOf(std::int32_t division, std::int64_t tick, std::int64_t firstBar, std::int32_t numerator,
              std::int32_t denominator) {
  Meter m;
  m.tick = tick;
  m.firstBar = firstBar;
  m.numerator = numerator;
  m.denominator = denominator;
  m.beats = std::max(numerator, 1);
  m.beatTicks = std::max<std::int64_t>(static_cast<std::int64_t>(std::max(division, 1)) * 4 / denominator, 1);
  return m;
}

// Bars of `m` from its start up to `tick`, a bar begun counting whole.
std::int64_t BarsUpTo(const Meter& m, std::int64_t tick) {
  const std::int64_t length = std::max<std::int64_t>(tick - m.tick, 0);
  return (length + m.BarTicks() - 1) / m.BarTicks();
}

}  // namespace

bool ReadTimeSignature(const std::uint8_t* data, std::size_t length, std::int64_t tick, TimeSignature& out) {
  // The exponent is checked before the shift below, which therefore yields 64 at most. On false,
  // `out` keeps its old value.
  if (data == nullptr || length < 2 || data[0] == 0 || data[1] > kFinestDenominatorPower) return false;
  out = TimeSignature{tick, data[0], 1 << data[1]};
  return true;
}

BarMap MakeBarMap(std::int32_t division, std::span<const TimeSignature> signatures) {
  BarMap map;
  map.division = division;
  map.meters = {MeterOf(division, 0, 1, 4, 4)};
  for (const TimeSignature& s : signatures) {
    if (s.numerator < 1 || s.denominator < 1) continue;
    Meter& last = map.meters.back();
    // A signature with a tick before the last meter is moved up to it, which keeps the list
    // sorted.
    const std::int64_t tick = std::max(s.tick, last.tick);
    if (s.numerator == last.numerator && s.denominator == last.denominator) continue;
    if (tick == last.tick) {
      last = MeterOf(division, last.tick, last.firstBar, s.numerator, s.denominator);
      continue;
    }
    // The cut bar counts whole. At division 480, 3/4 at tick 1000 interrupts the first 1920-tick
    // bar: (1000 + 1919) / 1920 = 1, so the new meter starts bar 2.
    const std::int64_t bar = last.firstBar + BarsUpTo(last, tick);
    map.meters.push_back(MeterOf(division, tick, bar, s.numerator, s.denominator));
  }
  return map;
}

Meter FixedMeter(std::int32_t division, std::int32_t beatsPerBar) {
  return MeterOf(division, 0, 1, std::max(beatsPerBar, 1), 4);
}

BarMap FixedBarMap(std::int32_t division, std::int32_t beatsPerBar) {
  BarMap map;
  map.division = division;
  map.meters = {FixedMeter(division, beatsPerBar)};
  return map;
}

BarBeat PositionInMeter(const Meter& m, std::int64_t tick) {
  const std::int64_t inMeter = std::max<std::int64_t>(tick - m.tick, 0);
  const std::int64_t inBar = inMeter % m.BarTicks();
  return BarBeat{m.firstBar + inMeter / m.BarTicks(), static_cast<std::int32_t>(inBar / m.beatTicks + 1),
                 static_cast<std::int32_t>(inBar % m.beatTicks)};
}

const Meter& MeterAt(const BarMap& map, std::int64_t tick) {
  // Searching from the second meter leaves meters[0] as the answer for early ticks, so the step
  // back never passes the beginning.
  auto after = std::upper_bound(map.meters.begin() + 1, map.meters.end(), tick,
                                [](std::int64_t t, const Meter& m) { return t < m.tick; });
  return *(after - 1);
}

const Meter& MeterOfBar(const BarMap& map, std::int64_t bar) {
  auto after = std::upper_bound(map.meters.begin() + 1, map.meters.end(), bar,
                                [](std::int64_t b, const Meter& m) { return b < m.firstBar; });
  return *(after - 1);
}

BarBeat PositionOf(const BarMap& map, std::int64_t tick) {
  tick = std::max<std::int64_t>(tick, 0);
  return PositionInMeter(MeterAt(map, tick), tick);
}

std::int64_t BarStart(const BarMap& map, std::int64_t bar) {
  bar = std::max<std::int64_t>(bar, 1);
  const Meter& m = MeterOfBar(map, bar);
  return m.tick + (bar - m.firstBar) * m.BarTicks();
}

std::int64_t BarLineAtOrAfter(const BarMap& map, std::int64_t tick) {
  tick = std::max<std::int64_t>(tick, 0);
  const Meter& m = MeterAt(map, tick);
  // This line belongs to the meter in force alone: tick 500 in 4/4 at division 480 gives 1920, but
  // a meter starting at 1000 makes the answer 1000.
  const std::int64_t line = m.tick + BarsUpTo(m, tick) * m.BarTicks();
  // A later meter may begin before that line: its tick is a bar line too.
  const auto next = std::upper_bound(map.meters.begin(), map.meters.end(), tick,
                                     [](std::int64_t t, const Meter& n) { return t < n.tick; });
  return next != map.meters.end() ? std::min(line, next->tick) : line;
}

}  // namespace bin
