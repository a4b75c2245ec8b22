#pragma once
// Painting the piano roll's note area: key rows, the bar and beat grid, the loop
// region, the notes (coloured by channel, shaded by velocity, greyed when their
// channel is not heard), the selection and the playhead. A free routine on any
// QPainter, so that the window paints its viewport with it and the benchmark
// paints a QImage with exactly the same code.
//
// Cost. Only the notes that sound in the painted span are looked at (the note
// index finds their run in two binary searches), and only those whose key row is
// in the painted area are drawn. Zoomed out, many notes of one key fall on the
// same pixels: consecutive notes of a row that touch or overlap and share a
// colour are drawn as one rectangle, so a whole song fitted into the window costs
// about one rectangle per run of notes, not one per note.
#include <QColor>
#include <QRect>
#include <array>
#include <cstdint>

#include "gui/roll_geometry.h"
#include "song/note_index.h"
#include "song/song.h"

class QPainter;
class QPalette;

// The colour of channel 0 to 15, the same in the roll and in the channel list.
QColor ChannelColor(int channel);

struct RollPalette {
  // The key rows; inside the loop region the same a tint warmer (opaque, so that
  // nothing is blended).
  QColor background;
  QColor blackKeyRow;
  QColor loopBackground;
  QColor loopBlackKeyRow;
  QColor octaveLine;  // under each C
  QColor beatLine;
  QColor barLine;
  QColor loopEdge;
  QColor playhead;
  QColor cursor;
  QColor selection;
  QColor silent;  // notes of channels that are not heard
  // Notes: 8 shades of each channel from soft (index 0) to loud (7).
  std::array<std::array<QColor, 8>, 16> notes{};

  // Colours that suit the widget palette (light or dark).
  static RollPalette From(const QPalette& palette);
};

// What the roll shows besides the geometry.
struct RollScene {
  const song::Song* song = nullptr;
  const song::NoteIndex* index = nullptr;  // over `song`
  std::int32_t beatsPerBar = 4;
  std::uint16_t audible = 0xFFFF;  // bit n: channel n is heard
  std::int32_t selectedNote = -1;  // index into song->notes
  std::int64_t cursorTick = -1;    // the selected event's tick; -1 for none
  double playheadTick = -1;        // -1 for none
  // The loop region drawn: the song's, or one being set in the song window.
  bool loopShown = false;
  std::int64_t loopStartTick = 0;
  std::int64_t loopEndTick = 0;
};

// The velocity shade of a note: 0 (softest) to 7 (loudest).
inline int VelocityShade(int velocity) { return velocity <= 0 ? 0 : (velocity > 127 ? 7 : velocity / 16); }

// Paints `area` (in the painter's coordinates, where the geometry puts tick 0 at
// x = -scrollX and key 127 at y = -scrollY).
void PaintRoll(QPainter& painter, const QRect& area, const RollGeometry& geometry, const RollScene& scene,
               const RollPalette& palette);

// The grid's bar and beat lines alone, for the ruler above the roll: calls
// `line(x, isBar, bar)` for every line in [left, right], bar counted from 1.
template <typename LineFn>
void ForEachGridLine(const RollGeometry& g, std::int32_t beatsPerBar, double left, double right, double minGap,
                     LineFn&& line) {
  const TimeGrid grid = TimeGrid::At(g, beatsPerBar, minGap, minGap);
  const double firstTick = std::max(0.0, g.TickAtX(left));
  const double lastTick = g.TickAtX(right);
  if (lastTick < 0) return;
  const std::int64_t step = grid.beatTicks > 0 ? grid.beatTicks : grid.barTicks * grid.barStep;
  for (std::int64_t t = static_cast<std::int64_t>(firstTick) / step * step; static_cast<double>(t) <= lastTick;
       t += step) {
    // Without beat lines the step is a whole number of bars: every line is a bar's.
    line(g.XOfTick(static_cast<double>(t)), t % grid.barTicks == 0, t / grid.barTicks + 1);
  }
}
