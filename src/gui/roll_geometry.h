#pragma once
// Where things are in the piano roll: time across (ticks to pixels, with zoom and
// scroll), keys down (key 127 at the top), and the bar and beat lines worth
// drawing at the present zoom. Plain values shared by the roll, its bar ruler and
// its keyboard strip, so that all three always agree.
#include <algorithm>
#include <cmath>
#include <cstdint>

struct RollGeometry {
  static constexpr int kKeys = 128;
  // The zoom's bounds, in pixels per quarter note whatever the division.
  static constexpr double kMinPixelsPerQuarter = 0.02;
  static constexpr double kMaxPixelsPerQuarter = 4000.0;
  // One step of Ctrl+= / Ctrl+- and of a wheel notch.
  static constexpr double kZoomStep = 1.25;

  std::int32_t division = 96;  // ticks per quarter note, above 0
  double pixelsPerTick = 0.25;
  double scrollX = 0;  // pixels: tick 0 lies at x = -scrollX
  int keyHeight = 8;
  int scrollY = 0;  // pixels: the top of key 127 lies at y = -scrollY

  double XOfTick(double tick) const { return tick * pixelsPerTick - scrollX; }
  double TickAtX(double x) const { return (x + scrollX) / pixelsPerTick; }
  int YOfKey(int key) const { return (kKeys - 1 - key) * keyHeight - scrollY; }
  // The key whose row holds y (may lie outside 0 to 127 above and below the keys).
  int KeyAtY(int y) const {
    const int row = static_cast<int>(std::floor(static_cast<double>(y + scrollY) / keyHeight));
    return kKeys - 1 - row;
  }
  int ContentHeight() const { return kKeys * keyHeight; }

  double PixelsPerQuarter() const { return pixelsPerTick * division; }
  void SetPixelsPerQuarter(double ppq) {
    pixelsPerTick = std::clamp(ppq, kMinPixelsPerQuarter, kMaxPixelsPerQuarter) / std::max(division, 1);
  }
  // Zooms by `factor` keeping the tick under x = `anchor` in place.
  void ZoomAround(double factor, double anchor) {
    const double tick = TickAtX(anchor);
    SetPixelsPerQuarter(PixelsPerQuarter() * factor);
    scrollX = tick * pixelsPerTick - anchor;
  }
};

// Key 61 (C#4) and its like: the black keys of the keyboard.
inline bool IsBlackKey(int key) {
  const int pitch = ((key % 12) + 12) % 12;
  return pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
}

// The lines of the time grid at a zoom: beats are drawn when they lie at least
// `minGap` pixels apart, bars every `barStep` bars (a power of two) so that bar
// lines keep that gap too, and labels every `labelStep` bars so that they keep
// `labelGap` pixels.
struct TimeGrid {
  std::int64_t beatTicks = 96;  // 0: no beat lines at this zoom
  std::int64_t barTicks = 384;
  std::int64_t barStep = 1;
  std::int64_t labelStep = 1;

  static TimeGrid At(const RollGeometry& g, std::int32_t beatsPerBar, double minGap, double labelGap) {
    TimeGrid grid;
    grid.beatTicks = std::max(g.division, 1);
    grid.barTicks = grid.beatTicks * std::max(beatsPerBar, 1);
    const double barPixels = static_cast<double>(grid.barTicks) * g.pixelsPerTick;
    if (static_cast<double>(grid.beatTicks) * g.pixelsPerTick < minGap) grid.beatTicks = 0;
    while (barPixels * static_cast<double>(grid.barStep) < minGap && grid.barStep < (std::int64_t{1} << 40))
      grid.barStep *= 2;
    grid.labelStep = grid.barStep;
    while (barPixels * static_cast<double>(grid.labelStep) < labelGap && grid.labelStep < (std::int64_t{1} << 40))
      grid.labelStep *= 2;
    return grid;
  }
};
