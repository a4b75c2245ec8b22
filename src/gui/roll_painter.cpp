#include "gui/roll_painter.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

constexpr std::array<QRgb, 16> kChannelColors = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b,
    0xe377c2, 0x17becf, 0xbcbd22, 0x8a8a8a,  // channel index 9, the drums: a neutral grey
    0x6f9fd8, 0xffb24d, 0x6bcf6b, 0xff7b7b, 0xb39ddb, 0xc49c94,
};

QColor Mix(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// A run of notes in one key row, drawn as one rectangle.
struct Run {
  int left = 0;
  int right = -1;   // exclusive; right <= left: no run
  int colour = -1;  // channel * 8 + shade, or kSilent
};
constexpr int kSilent = 16 * 8;

// Fills `rects` (clipped to `area`) in the colour `colour(c)` of their list c.
// On a plain 32-bit image with no more than scaling and translation, the pixels
// are written directly, row by row, which costs a fraction of a fill through the
// paint engine per rectangle; on any other device through the engine, one call
// per colour.
template <std::size_t N, typename ColourFn>
void DrawRects(QPainter& painter, const QRect& area, const std::array<std::vector<QRect>, N>& rects,
               ColourFn&& colour) {
  auto* image = dynamic_cast<QImage*>(painter.device());
  const QTransform& t = painter.deviceTransform();
  const bool direct = image != nullptr && t.type() <= QTransform::TxScale &&
                      (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
                       image->format() == QImage::Format_ARGB32_Premultiplied) &&
                      !painter.hasClipping();
  if (!direct) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setClipRect(area, Qt::IntersectClip);
    for (std::size_t c = 0; c < N; ++c) {
      if (rects[c].empty()) continue;
      painter.setBrush(colour(c));
      painter.drawRects(rects[c].data(), static_cast<int>(rects[c].size()));
    }
    painter.restore();
    return;
  }
  const QRect bounds = t.mapRect(area).intersected(image->rect());
  const std::ptrdiff_t stride = image->bytesPerLine() / 4;
  auto* pixels = reinterpret_cast<QRgb*>(image->bits());
  for (std::size_t c = 0; c < N; ++c) {
    if (rects[c].empty()) continue;
    const QRgb value = colour(c).rgba();  // opaque: the same premultiplied or not
    for (const QRect& logical : rects[c]) {
      const QRect r = t.mapRect(logical).intersected(bounds);
      if (r.isEmpty()) continue;
      QRgb* row = pixels + static_cast<std::ptrdiff_t>(r.top()) * stride + r.left();
      for (int y = 0; y < r.height(); ++y, row += stride) std::fill_n(row, r.width(), value);
    }
  }
}

}  // namespace

QColor ChannelColor(int channel) { return QColor(kChannelColors[static_cast<std::size_t>(channel & 0x0F)]); }

RollPalette RollPalette::From(const QPalette& p) {
  RollPalette r;
  const QColor base = p.color(QPalette::Base);
  const QColor text = p.color(QPalette::Text);
  const bool dark = base.lightness() < 128;
  r.background = base;
  r.blackKeyRow = Mix(base, text, 0.06);
  r.octaveLine = Mix(base, text, 0.16);
  r.beatLine = Mix(base, text, 0.10);
  r.barLine = Mix(base, text, 0.28);
  const QColor loopTint(255, 196, 0);
  r.loopBackground = Mix(r.background, loopTint, dark ? 0.14 : 0.18);
  r.loopBlackKeyRow = Mix(r.blackKeyRow, loopTint, dark ? 0.14 : 0.18);
  r.loopEdge = QColor(dark ? 0xffc400 : 0xc08a00);
  r.playhead = QColor(dark ? 0xff5050 : 0xd00000);
  r.cursor = Mix(base, p.color(QPalette::Highlight), 0.8);
  r.selection = dark ? QColor(Qt::white) : QColor(Qt::black);
  r.silent = Mix(base, text, 0.22);
  for (int c = 0; c < 16; ++c)
    for (int s = 0; s < 8; ++s)
      // Soft notes lean towards the background, loud ones take the full colour.
      r.notes[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] =
          Mix(base, ChannelColor(c), 0.35 + 0.65 * (s + 1) / 8.0);
  return r;
}

void PaintRoll(QPainter& painter, const QRect& area, const RollGeometry& g, const RollScene& scene,
               const RollPalette& palette) {
  const int top = area.top(), bottom = area.bottom();
  const int firstKey = std::clamp(g.KeyAtY(bottom), 0, RollGeometry::kKeys - 1);
  const int lastKey = std::clamp(g.KeyAtY(top), 0, RollGeometry::kKeys - 1);
  const song::Song* song = scene.song;

  // The background in up to three spans across: before, inside and after the
  // loop region. Each span is painted opaque: the rows, the black keys' rows a
  // shade darker, and below key 0 nothing to play.
  int loopLeft = area.right() + 1, loopRight = area.right() + 1;  // [loopLeft, loopRight)
  double loopX0 = 0, loopX1 = 0;
  if (song != nullptr && scene.loopShown) {
    loopX0 = g.XOfTick(static_cast<double>(scene.loopStartTick));
    loopX1 = g.XOfTick(static_cast<double>(scene.loopEndTick));
    loopLeft = static_cast<int>(std::floor(std::clamp(loopX0, area.left() - 1.0, area.right() + 1.0)));
    loopRight = static_cast<int>(std::floor(std::clamp(loopX1, area.left() - 1.0, area.right() + 1.0)));
    loopLeft = std::max(loopLeft, area.left());
    loopRight = std::clamp(loopRight, loopLeft, area.right() + 1);
  }
  const int keysBottom = g.YOfKey(0) + g.keyHeight;
  const auto span = [&](int left, int right, const QColor& white, const QColor& black) {
    if (right <= left) return;
    painter.fillRect(QRect(left, top, right - left, area.height()), white);
    for (int key = firstKey; key <= lastKey; ++key)
      if (IsBlackKey(key)) painter.fillRect(QRect(left, g.YOfKey(key), right - left, g.keyHeight), black);
    if (keysBottom <= bottom) painter.fillRect(QRect(left, keysBottom, right - left, bottom - keysBottom + 1), black);
  };
  span(area.left(), loopLeft, palette.background, palette.blackKeyRow);
  span(loopLeft, loopRight, palette.loopBackground, palette.loopBlackKeyRow);
  span(std::max(loopRight, area.left()), area.right() + 1, palette.background, palette.blackKeyRow);
  // A line under every C.
  for (int key = firstKey; key <= lastKey; ++key)
    if (key % 12 == 0)
      painter.fillRect(QRect(area.left(), g.YOfKey(key) + g.keyHeight - 1, area.width(), 1), palette.octaveLine);

  if (song == nullptr) return;

  // The grid.
  ForEachGridLine(g, scene.beatsPerBar, area.left(), area.right(), 6.0, [&](double x, bool bar, std::int64_t) {
    painter.fillRect(QRect(static_cast<int>(std::floor(x)), top, 1, area.height()),
                     bar ? palette.barLine : palette.beatLine);
  });
  // The loop's two ends.
  if (scene.loopShown)
    for (const double x : {loopX0, loopX1})
      if (x >= area.left() - 2 && x <= area.right() + 2)
        painter.fillRect(QRect(static_cast<int>(std::floor(x)) - 1, top, 2, area.height()), palette.loopEdge);

  // The notes of the painted span, run by run in each key row.
  if (scene.index != nullptr) {
    const std::int64_t firstTick = static_cast<std::int64_t>(std::floor(g.TickAtX(area.left())));
    const std::int64_t lastTick = static_cast<std::int64_t>(std::ceil(g.TickAtX(area.right() + 1)));
    const song::NoteRange range = scene.index->Candidates(firstTick, lastTick);
    std::array<Run, RollGeometry::kKeys> runs{};
    const int height = std::max(1, g.keyHeight - 1);
    // The rectangles are gathered by colour and drawn in one call per colour:
    // far cheaper per rectangle than one fill each.
    static thread_local std::array<std::vector<QRect>, kSilent + 1> byColour;
    for (std::vector<QRect>& rects : byColour) rects.clear();
    const auto flush = [&](int key) {
      Run& run = runs[static_cast<std::size_t>(key)];
      if (run.right <= run.left) return;
      byColour[static_cast<std::size_t>(run.colour)].emplace_back(run.left, g.YOfKey(key), run.right - run.left,
                                                                  height);
      run = Run{};
    };
    // Notes far off screen would overflow int pixels: clip them to the area first.
    const double clipLeft = area.left() - 2.0, clipRight = area.right() + 2.0;
    for (std::size_t i = range.begin; i < range.end; ++i) {
      const song::Note& n = song->notes[i];
      if (n.key < firstKey || n.key > lastKey || !song::NoteIndex::Overlaps(n, firstTick, lastTick)) continue;
      const double x0 = std::clamp(g.XOfTick(static_cast<double>(n.startTick)), clipLeft, clipRight);
      const double x1 = std::clamp(g.XOfTick(static_cast<double>(n.endTick)), clipLeft, clipRight);
      const int left = static_cast<int>(std::floor(x0));
      // At least a pixel; a gap of one at the end of notes wide enough to show it.
      int right = static_cast<int>(std::floor(x1));
      right = right - left >= 4 ? right - 1 : std::max(right, left + 1);
      const int colour = ((scene.audible >> n.channel) & 1) != 0 ? n.channel * 8 + VelocityShade(n.velocity) : kSilent;
      Run& run = runs[n.key];
      if (left <= run.right && run.right > run.left) {
        // Touching or overlapping the row's run: the same colour extends it; a
        // note hidden under it adds nothing; one reaching beyond it starts a
        // new run where it ends, so no pixel of the row is painted twice.
        if (right <= run.right) continue;
        if (run.colour == colour) {
          run.right = right;
          continue;
        }
        const int from = run.right;
        flush(n.key);
        run = Run{from, right, colour};
        continue;
      }
      flush(n.key);
      run = Run{left, right, colour};
    }
    for (int key = firstKey; key <= lastKey; ++key) flush(key);
    DrawRects(painter, area, byColour, [&](std::size_t c) -> const QColor& {
      return c == kSilent ? palette.silent : palette.notes[c / 8][c % 8];
    });

    if (scene.selectedNote >= 0 && static_cast<std::size_t>(scene.selectedNote) < song->notes.size()) {
      const song::Note& n = song->notes[static_cast<std::size_t>(scene.selectedNote)];
      const double x0 = std::clamp(g.XOfTick(static_cast<double>(n.startTick)), clipLeft - 4, clipRight + 4);
      const double x1 = std::clamp(g.XOfTick(static_cast<double>(n.endTick)), clipLeft - 4, clipRight + 4);
      const int left = static_cast<int>(std::floor(x0));
      const int width = std::max(1, static_cast<int>(std::floor(x1)) - left);
      const QRect note(left, g.YOfKey(n.key), width, height);
      painter.fillRect(note, palette.notes[n.channel][7]);
      painter.setPen(QPen(palette.selection, 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(note.adjusted(-1, -1, 1, 1));
    }
  }

  // The selected event's tick, then the playhead on top of everything.
  if (scene.cursorTick >= 0) {
    const double x = g.XOfTick(static_cast<double>(scene.cursorTick));
    if (x >= area.left() - 1 && x <= area.right() + 1)
      painter.fillRect(QRect(static_cast<int>(std::floor(x)), top, 1, area.height()), palette.cursor);
  }
  if (scene.playheadTick >= 0) {
    const double x = g.XOfTick(scene.playheadTick);
    if (x >= area.left() - 2 && x <= area.right() + 2)
      painter.fillRect(QRect(static_cast<int>(std::floor(x)) - 1, top, 2, area.height()), palette.playhead);
  }
}
