/*
 * Shows a song as notes on a scrolling, zoomable grid of time and keys, with a ruler above it and
 * a keyboard at its left. The roll holds one geometry (scroll offsets and scale) and one scene
 * (song, selection, loop, playhead); the two strips read both through it while painting, which
 * keeps the three parts aligned. Setters change the scene or the geometry, bring the scroll bars
 * into line where the view moved, and repaint; scrolling by the user runs the other way, from the
 * bars into the geometry. The song and its note index are kept as pointers, so they must stay
 * alive until SetSong replaces them.
 */
#include "gui/piano_roll.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "sequence/bar_map.h"
#include "song/gm_names.h"

namespace {

// Pixels of margin at the end of the song, so that its last note is not on the edge.
constexpr int kEndMargin = 24;
// The widest a content may be: a scroll bar counts in int.
constexpr double kMaxContentPixels = 1 << 30;

// Three fifths of the text height, rounded up and at least 6 pixels: a font 16 high gives (48 + 4)
// / 5 = 10.
int KeyHeightFor(const QFont& font) {
  const QFontMetrics m(font);
  return std::max(6, (m.height() * 3 + 4) / 5);
}

}  // namespace

// ---- the ruler ----------------------------------------------------------------

BarRuler::BarRuler(PianoRoll* roll) : QWidget(roll), roll_(roll) {
  setObjectName("BarRuler");
  // Without tracking, moves arrive only while a button is down, and the cursor could not change
  // over the loop's ends.
  setMouseTracking(true);
  setToolTip(
      "Bars and beats; click to pick where playing starts. Above them the loop region: drag its ends (snapped to "
      "beats, Shift for ticks), or drag across to draw a new one.");
}

// Room for two lines of text, one for each band. PlaceMargins uses the height only; the width
// follows the viewport.
QSize BarRuler::sizeHint() const {
  const QFontMetrics m(font());
  return {100, m.height() * 2 + 4};
}

QRect BarRuler::LoopBand() const { return {0, 0, width(), height() / 2}; }

// The result for no loop, -1, is also a possible place for an end scrolled just out of view, so
// callers test loopShown instead of the result.
double BarRuler::LoopX(bool end) const {
  const RollScene& scene = roll_->Scene();
  if (scene.song == nullptr || !scene.loopShown) return -1;
  return roll_->Geometry().XOfTick(static_cast<double>(end ? scene.loopEndTick : scene.loopStartTick));
}

// Turns a pointer position into a loop tick, rounded to the nearest beat unless fine. With 96
// ticks to the beat, tick 130 becomes 96 and tick 150 becomes 192; fine keeps 130.
std::int64_t BarRuler::LoopTickAt(double x, bool fine) const {
  const song::Song* song = roll_->Song();
  if (song == nullptr) return 0;
  const double tick = roll_->Geometry().TickAtX(x);
  const std::int64_t beat = std::max(song->division, 1);  // a library song's beats are quarter notes
  const std::int64_t snapped = fine ? std::llround(tick) : std::llround(tick / static_cast<double>(beat)) * beat;
  // The limit is a bar line rather than the song's last tick, so that a loop can take in the whole
  // of a last bar that the notes do not fill.
  const std::int64_t limit = bin::BarLineAtOrAfter(bin::FixedBarMap(song->division, roll_->BeatsPerBar()),
                                                   std::max<std::int64_t>(song->endTick, 0));
  return std::clamp<std::int64_t>(snapped, 0, limit);
}

// Goes by x alone, so an end can be grabbed at any height of the ruler, just as its line is drawn
// over the full height.
BarRuler::Part BarRuler::PartAt(int x) const {
  const song::Song* song = roll_->Song();
  if (song == nullptr) return Part::None;
  if (roll_->Scene().loopShown) {
    const int grab = std::max(3, fontMetrics().height() / 4);
    const double start = LoopX(false), end = LoopX(true);
    // The end is tested before the start: where a short loop puts both within reach of the
    // pointer, the end is the one taken.
    if (std::abs(x - end) <= grab) return Part::LoopEnd;
    if (std::abs(x - start) <= grab) return Part::LoopStart;
    if (x > start && x < end) return Part::Loop;
  }
  return Part::Bars;
}

void BarRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const RollPalette& colours = roll_->Palette();
  p.fillRect(rect(), pal.color(QPalette::Window));
  const song::Song* song = roll_->Song();
  if (song == nullptr) return;
  const RollGeometry& g = roll_->Geometry();
  const QFontMetrics m(font());
  const QRect band = LoopBand();

  // The loop region in the upper band, its two ends as flags.
  if (roll_->Scene().loopShown) {
    const double x0 = LoopX(false), x1 = LoopX(true);
    // Both sides are cut to a pixel beyond the widget, so a loop far wider than the view still
    // gives a small rectangle. A loop wholly out of view gives right <= left and fills nothing.
    const int left = static_cast<int>(std::floor(std::max(x0, -1.0)));
    const int right = static_cast<int>(std::floor(std::min(x1, width() + 1.0)));
    if (right > left) p.fillRect(QRect(left, band.top() + 2, right - left, band.height() - 2), colours.loopBackground);
    p.setPen(colours.loopEdge);
    p.setBrush(colours.loopEdge);
    const int flag = std::max(4, band.height() / 2);
    for (const bool end : {false, true}) {
      const double x = end ? x1 : x0;
      // The start's flag and name lie to the right of its line and can be in view when the line
      // has left on the left, hence the wider allowance there: a band 20 high gives a flag of 10
      // and an allowance of 80 pixels.
      if (x < -flag * 8 || x > width() + flag) continue;
      const int xi = static_cast<int>(std::floor(x));
      p.fillRect(QRect(xi - 1, band.top(), 2, height()), colours.loopEdge);
      QPainterPath triangle;
      triangle.moveTo(xi, band.top() + 1);
      // The flags point into the loop: the start's to the right, the end's to the left.
      triangle.lineTo(end ? xi - flag : xi + flag, band.top() + 1);
      triangle.lineTo(xi, band.top() + 1 + flag);
      triangle.closeSubpath();
      p.drawPath(triangle);
      p.setPen(pal.color(QPalette::WindowText));
      const QString label = end ? "Loop end" : "Loop start";
      const int w = m.horizontalAdvance(label);
      const int tx = end ? xi - flag - 3 - w : xi + flag + 3;
      p.drawText(QRect(tx, band.top(), w + 2, band.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
      // The label changed the pen; the next pass draws its triangle's outline with the edge colour
      // again.
      p.setPen(colours.loopEdge);
    }
  }

  // Bars and beats in the lower band: a long tick and a number at every labelled
  // bar, short ticks elsewhere.
  const int base = height() - 1;
  // The grid gets the same spacing of 6 pixels as the line loop below, so that labelStep fits the
  // lines drawn. The other width is that of a five-digit number with a gap.
  const TimeGrid grid = TimeGrid::At(g, roll_->BeatsPerBar(), 6.0, m.horizontalAdvance("00000") + 8.0);
  p.setPen(pal.color(QPalette::WindowText));
  // Starting 50 pixels left of the widget keeps the visible part of a number whose bar line has
  // just scrolled out.
  ForEachGridLine(g, roll_->BeatsPerBar(), -50, width() + 2, 6.0, [&](double x, bool bar, std::int64_t number) {
    const int xi = static_cast<int>(std::floor(x));
    // Bars count from 1, so the labels start at the first bar: a step of 4 labels 1, 5, 9.
    const bool label = bar && (number - 1) % grid.labelStep == 0;
    const int length = label ? height() / 2 : (bar ? height() / 4 : height() / 8);
    p.drawLine(xi, base - length, xi, base);
    if (label) p.drawText(QPoint(xi + 3, base - m.descent() - 1), QString::number(number));
  });
  p.drawLine(0, base, width(), base);

  // The playhead.
  if (roll_->PlayheadTick() >= 0) {
    const double x = g.XOfTick(roll_->PlayheadTick());
    const int xi = static_cast<int>(std::floor(x));
    const int size = std::max(4, height() / 4);
    QPainterPath head;
    head.moveTo(xi - size, height() - size - 1);
    head.lineTo(xi + size, height() - size - 1);
    head.lineTo(xi, height() - 1);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colours.playhead);
    p.drawPath(head);
  }
}

// The order decides what a press means: a loop end first, at any height, then a new region in the
// upper band, even inside the present loop, and last a play position in the lower band.
void BarRuler::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || roll_->Song() == nullptr) return QWidget::mousePressEvent(event);
  const double x = event->position().x();
  const bool fine = (event->modifiers() & Qt::ShiftModifier) != 0;
  const Part part = PartAt(static_cast<int>(std::lround(x)));
  const RollScene& scene = roll_->Scene();
  if (part == Part::LoopStart || part == Part::LoopEnd) {
    dragging_ = part;
    // The end that stays put. DragTo builds the region from this tick and the pointer's, so the
    // old loop is not needed again during the drag.
    fixedTick_ = part == Part::LoopStart ? scene.loopEndTick : scene.loopStartTick;
    DragTo(x, fine, false);
    return;
  }
  if (LoopBand().contains(event->position().toPoint())) {
    // A new region from here: its end follows the pointer.
    dragging_ = Part::LoopEnd;
    // The region starts empty. A press released on the spot reports start equal to end, which
    // receivers of loopDragged have to allow for.
    fixedTick_ = LoopTickAt(x, fine);
    DragTo(x, fine, false);
    return;
  }
  const double tick = roll_->Geometry().TickAtX(x);
  // A play position is not snapped to beats, only kept within the song.
  Q_EMIT positionPicked(std::clamp<std::int64_t>(std::llround(tick), 0, roll_->Song()->endTick));
}

void BarRuler::mouseMoveEvent(QMouseEvent* event) {
  if (Dragging()) {
    // Shift is read anew at each move, so snapping can be switched on and off in the middle of a
    // drag.
    DragTo(event->position().x(), (event->modifiers() & Qt::ShiftModifier) != 0, false);
    return;
  }
  const Part part = PartAt(static_cast<int>(std::lround(event->position().x())));
  setCursor(part == Part::LoopStart || part == Part::LoopEnd ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void BarRuler::mouseReleaseEvent(QMouseEvent* event) {
  if (!Dragging() || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The one report of a drag with done set. It must come before dragging_ is cleared, because
  // DragTo reads from it which end moves.
  DragTo(event->position().x(), (event->modifiers() & Qt::ShiftModifier) != 0, true);
  dragging_ = Part::None;
}

// Keeps start <= end by swapping roles when the pointer crosses the fixed end: with that at 384,
// pulling the loop's end back to 192 makes it the start, and the region is 192 to 384.
void BarRuler::DragTo(double x, bool fine, bool done) {
  const std::int64_t tick = LoopTickAt(x, fine);
  if (dragging_ == Part::LoopEnd && tick < fixedTick_) dragging_ = Part::LoopStart;
  if (dragging_ == Part::LoopStart && tick > fixedTick_) dragging_ = Part::LoopEnd;
  const std::int64_t start = dragging_ == Part::LoopStart ? tick : fixedTick_;
  const std::int64_t end = dragging_ == Part::LoopStart ? fixedTick_ : tick;
  // The roll is updated before the signal goes out, so a listener that reads the scene finds the
  // new region there.
  roll_->SetLoopRegion(true, start, end);
  Q_EMIT loopDragged(start, end, done);
}

// ---- the keyboard ---------------------------------------------------------------

KeyStrip::KeyStrip(PianoRoll* roll) : QWidget(roll), roll_(roll) { setObjectName("KeyStrip"); }

// Two names wide, because the black keys cover three fifths of the strip and the names of the Cs
// must fit in the rest.
QSize KeyStrip::sizeHint() const {
  const QFontMetrics m(font());
  return {m.horizontalAdvance("C#-1") * 2 + 8, 100};
}

void KeyStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const RollGeometry& g = roll_->Geometry();
  const QPalette& pal = palette();
  // Keys look like keys in every theme: white ones light, black ones dark.
  const QColor white(0xf4, 0xf4, 0xf0), black(0x28, 0x28, 0x2c), edge(0xa0, 0xa0, 0xa0);
  p.fillRect(rect(), pal.color(QPalette::Window));
  const QFontMetrics m(font());
  const int blackWidth = width() * 3 / 5;
  // Keys rise while y falls, so the bottom edge gives the lowest key. The clamp covers a strip
  // taller than the keys.
  const int first = std::clamp(g.KeyAtY(height()), 0, 127), last = std::clamp(g.KeyAtY(0), 0, 127);
  std::int32_t selectedKey = -1;
  // The index needs no range check here: SetSelectedNote turns a bad one into -1, and SetSong
  // clears the selection along with the old song.
  if (const song::Song* song = roll_->Song(); song != nullptr && roll_->SelectedNote() >= 0)
    selectedKey = song->notes[static_cast<std::size_t>(roll_->SelectedNote())].key;
  for (int key = first; key <= last; ++key) {
    const int y = g.YOfKey(key);
    const QRect row(0, y, width(), g.keyHeight);
    const QColor highlight = pal.color(QPalette::Highlight);
    if (!IsBlackKey(key)) {
      p.fillRect(row, key == selectedKey ? highlight : white);
      // Between B and C, and E and F, a line: the white keys' edges.
      if (key % 12 == 0 || key % 12 == 5) p.fillRect(QRect(0, y + g.keyHeight - 1, width(), 1), edge);
    } else {
      p.fillRect(row, white);
      p.fillRect(QRect(0, y, blackWidth, g.keyHeight), key == selectedKey ? highlight : black);
      // The two white neighbours of a black key meet behind it, so their edge runs through the
      // middle of its row, right of the black part.
      p.fillRect(QRect(blackWidth, y + g.keyHeight / 2, width() - blackWidth, 1), edge);
    }
  }
  // The names of the Cs last, so that no key drawn after covers them.
  p.setPen(QColor(0x40, 0x40, 0x40));
  for (int key = first - first % 12; key <= last; key += 12) {
    // The loop starts at the C at or below the first visible key: from key 50 it starts at 48,
    // which is skipped, and goes on to 60. Names are left out when an octave is lower than a line
    // of text.
    if (key < first || g.keyHeight * 12 < m.height()) continue;
    const int y = g.YOfKey(key);
    p.drawText(QRect(blackWidth, y + g.keyHeight - m.height(), width() - blackWidth - 3, m.height()),
               Qt::AlignRight | Qt::AlignBottom, QString::fromStdString(song::NoteName(key)));
  }
  p.fillRect(QRect(width() - 1, 0, 1, height()), edge);
}

// ---- the roll -------------------------------------------------------------------

PianoRoll::PianoRoll(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("PianoRoll");
  viewport()->setObjectName("PianoRollNotes");
  // Both strips are children of the roll, so Qt deletes them with it. They must exist before
  // PlaceMargins, which asks for their size hints.
  ruler_ = new BarRuler(this);
  keys_ = new KeyStrip(this);
  geometry_.keyHeight = KeyHeightFor(font());
  geometry_.SetPixelsPerQuarter(48);
  palette_ = RollPalette::From(palette());
  // With both bars permanently shown, the viewport's size does not depend on the content, so
  // fitting the song cannot bring up a bar that changes the width just fitted to.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent covers the whole viewport with its image, so Qt need not erase the background
  // first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  PlaceMargins();
  UpdateScrollBars();
}

void PianoRoll::PlaceMargins() {
  // The margins come first: they move the viewport, and the strips are then placed against its new
  // geometry.
  setViewportMargins(keys_->sizeHint().width(), ruler_->sizeHint().height(), 0, 0);
  const QRect v = viewport()->geometry();
  ruler_->setGeometry(v.left(), v.top() - ruler_->sizeHint().height(), v.width(), ruler_->sizeHint().height());
  keys_->setGeometry(v.left() - keys_->sizeHint().width(), v.top(), keys_->sizeHint().width(), v.height());
}

// Selection, cursor and playhead are dropped even with keepView, since they refer to the old song;
// the loop is taken from the new one.
void PianoRoll::SetSong(const song::Song* song, const song::NoteIndex* index, bool keepView) {
  scene_.song = song;
  scene_.index = index;
  scene_.selectedNote = -1;
  scene_.cursorTick = -1;
  scene_.playheadTick = -1;
  scene_.loopShown = song != nullptr && song->loop.has_value();
  scene_.loopStartTick = scene_.loopShown ? song->loop->startTick : 0;
  scene_.loopEndTick = scene_.loopShown ? song->loop->endTick : 0;
  // Set before the zoom steps below, which divide by it, and therefore at least 1.
  geometry_.division = song != nullptr ? std::max(song->division, 1) : 96;
  if (keepView && song != nullptr) {
    SetZoom(PixelsPerQuarter(), 0);  // within the bounds of the new content
  } else {
    // Fitting also sets fitted_, so later resizes refit the new song even if the user had zoomed
    // the last one. The keepView branch leaves that flag alone.
    FitToWindow();
    CentreKeys();
  }
  UpdateScrollBars();
  Repaint();
}

// Changes the region shown, not the song: the next SetSong puts the song's own loop back. The
// ticks are taken as given, so the caller has to order them.
void PianoRoll::SetLoopRegion(bool shown, std::int64_t startTick, std::int64_t endTick) {
  scene_.loopShown = shown;
  scene_.loopStartTick = startTick;
  scene_.loopEndTick = endTick;
  Repaint();
}

void PianoRoll::CentreKeys() {
  int low = 127, high = 0;
  if (scene_.song != nullptr)
    for (const song::Note& n : scene_.song->notes) {
      low = std::min<int>(low, n.key);
      high = std::max<int>(high, n.key);
    }
  // Without notes low is still 127 and high 0; the view then centres on key 60.
  if (low > high) low = high = 60;
  // The content's y of the middle between the two keys' rows.
  const int middle = ((RollGeometry::kKeys - 1 - low) + (RollGeometry::kKeys - 1 - high) + 1) * geometry_.keyHeight / 2;
  // With 128 keys of 10 pixels, keys 60 and 72 have their middle at (67 + 55 + 1) * 10 / 2 = 615;
  // a viewport 400 high then scrolls to 415. UpdateScrollBars brings a value outside the range
  // back in.
  geometry_.scrollY = middle - viewport()->height() / 2;
  UpdateScrollBars();
}

void PianoRoll::SetBeatsPerBar(std::int32_t beats) {
  scene_.beatsPerBar = std::max(beats, 1);
  Repaint();
}

void PianoRoll::SetAudibleChannels(std::uint16_t mask) {
  if (scene_.audible == mask) return;
  scene_.audible = mask;
  Repaint();
}

void PianoRoll::SetSelectedNote(std::int32_t note, bool reveal) {
  // Any index outside the song's notes becomes -1, which lets the painting code use a selection >=
  // 0 directly.
  if (scene_.song == nullptr || note < 0 || static_cast<std::size_t>(note) >= scene_.song->notes.size()) note = -1;
  scene_.selectedNote = note;
  if (note >= 0 && reveal) {
    const song::Note& n = scene_.song->notes[static_cast<std::size_t>(note)];
    Reveal(n.startTick, n.endTick, n.key);
  }
  Repaint();
}

void PianoRoll::SetCursorTick(std::int64_t tick, bool reveal) {
  scene_.cursorTick = scene_.song != nullptr ? tick : -1;
  // The key of -1 tells Reveal to leave the vertical position as it is.
  if (scene_.cursorTick >= 0 && reveal) Reveal(tick, tick, -1);
  Repaint();
}

void PianoRoll::SetPlayheadTick(double tick, bool follow) {
  if (scene_.song == nullptr) tick = -1;
  // An unchanged tick ends here, without a repaint and without following.
  if (tick == scene_.playheadTick) return;
  scene_.playheadTick = tick;
  if (tick >= 0 && follow) {
    const double x = geometry_.XOfTick(tick);
    const int w = viewport()->width();
    if (x < 0 || x > w * 0.9) {
      // Turns the page: in a view 1000 wide, a playhead at 910 scrolls by 810 and then stands at
      // 100. Near the song's end the scroll limit may leave it further right.
      geometry_.scrollX += x - w * 0.1;
      UpdateScrollBars();
    }
  }
  Repaint();
}

void PianoRoll::Reveal(std::int64_t firstTick, std::int64_t lastTick, int key) {
  const int w = viewport()->width(), h = viewport()->height();
  const double x0 = geometry_.XOfTick(static_cast<double>(firstTick));
  const double x1 = geometry_.XOfTick(static_cast<double>(lastTick));
  // A span under four fifths of the view is centred, a longer one gets its start a tenth in. In a
  // view 1000 wide, a note from 1200 to 1300 scrolls by 1200 - 450 = 750 and lands at 450 to 550.
  if (x0 < 0 || x1 > w) geometry_.scrollX += (x1 - x0 < w * 0.8) ? x0 - (w - (x1 - x0)) / 2 : x0 - w * 0.1;
  if (key >= 0) {
    const int y = geometry_.YOfKey(key);
    if (y < 0 || y + geometry_.keyHeight > h) geometry_.scrollY += y - h / 2;
  }
  UpdateScrollBars();
}

// The content's width is quarters times pixels per quarter, so a long song lowers the limit to
// keep that width within kMaxContentPixels. Counting at least one quarter avoids a division by
// zero for an empty song.
double PianoRoll::MaxPixelsPerQuarter() const {
  const double quarters = scene_.song != nullptr ? static_cast<double>(scene_.song->endTick) / geometry_.division : 0;
  return std::min(RollGeometry::kMaxPixelsPerQuarter, kMaxContentPixels / std::max(quarters, 1.0));
}

// Zooms about anchorX, within the limits for this song. It leaves fitted_ to its callers, and the
// signal is sent only if the scale really changed.
void PianoRoll::SetZoom(double pixelsPerQuarter, double anchorX) {
  const double ppq = std::clamp(pixelsPerQuarter, RollGeometry::kMinPixelsPerQuarter, MaxPixelsPerQuarter());
  const double before = PixelsPerQuarter();
  geometry_.ZoomAround(ppq / before, anchorX);
  UpdateScrollBars();
  Repaint();
  if (PixelsPerQuarter() != before) Q_EMIT zoomChanged(PixelsPerQuarter());
}

void PianoRoll::ZoomAround(double factor, double viewportX) {
  // A zoom by the user ends the fitting, so that resizing the window no longer overrides the
  // chosen scale.
  fitted_ = false;
  SetZoom(PixelsPerQuarter() * factor, viewportX);
}

void PianoRoll::ZoomIn() { ZoomAround(RollGeometry::kZoomStep, viewport()->width() / 2.0); }
void PianoRoll::ZoomOut() { ZoomAround(1.0 / RollGeometry::kZoomStep, viewport()->width() / 2.0); }

void PianoRoll::FitToWindow() {
  fitted_ = true;
  const double ticks = scene_.song != nullptr ? static_cast<double>(std::max<std::int64_t>(scene_.song->endTick, 1))
                                              : 4.0 * geometry_.division;
  const double room = std::max(viewport()->width() - kEndMargin, 16);
  // In a viewport 824 wide the room is 800; 9600 ticks at 96 to the quarter give 800 / 9600 * 96 =
  // 8 pixels per quarter. The zoom limits still apply, so a very long song may not fit whole.
  SetZoom(room / ticks * geometry_.division, 0);
  geometry_.scrollX = 0;
  UpdateScrollBars();
}

// Both sides are rounded down, so a note that starts where another ends shares its edge without
// gap or overlap. The least width of 1 keeps the shortest notes visible, and the row's last pixel
// stays free between keys.
QRect PianoRoll::NoteRect(std::int32_t note) const {
  if (scene_.song == nullptr || note < 0 || static_cast<std::size_t>(note) >= scene_.song->notes.size()) return {};
  const song::Note& n = scene_.song->notes[static_cast<std::size_t>(note)];
  const int left = static_cast<int>(std::floor(geometry_.XOfTick(static_cast<double>(n.startTick))));
  const int right = static_cast<int>(std::floor(geometry_.XOfTick(static_cast<double>(n.endTick))));
  return {left, geometry_.YOfKey(n.key), std::max(1, right - left), std::max(1, geometry_.keyHeight - 1)};
}

// At half a pixel per tick with no scrolling, x = 100 searches ticks 196 to 204. Which note wins
// when several lie there is up to the index.
std::int32_t PianoRoll::NoteAtPoint(const QPoint& point) const {
  if (scene_.index == nullptr) return -1;
  const int key = geometry_.KeyAtY(point.y());
  if (key < 0 || key > 127) return -1;
  // A note of a pixel or two is hard to hit: the pointer counts two pixels either way.
  const auto first = static_cast<std::int64_t>(std::floor(geometry_.TickAtX(point.x() - 2.0)));
  const auto last = static_cast<std::int64_t>(std::ceil(geometry_.TickAtX(point.x() + 2.0)));
  return scene_.index->NoteAt(first, last, key);
}

// Carries the geometry to the bars, after limiting the offsets to the content. Call it after any
// change of scale, offset, song or viewport size; repainting is left to the caller.
void PianoRoll::UpdateScrollBars() {
  const int w = viewport()->width(), h = viewport()->height();
  const double ticks = scene_.song != nullptr ? static_cast<double>(scene_.song->endTick) : 0;
  const double content = std::min(ticks * geometry_.pixelsPerTick + kEndMargin, kMaxContentPixels);
  // 100 quarters at 8 pixels plus the margin make 824; a viewport 600 wide leaves a range of 224.
  const int maxX = std::max(0, static_cast<int>(std::ceil(content)) - w);
  const int maxY = std::max(0, geometry_.ContentHeight() - h);
  geometry_.scrollX = std::clamp(geometry_.scrollX, 0.0, static_cast<double>(maxX));
  geometry_.scrollY = std::clamp(geometry_.scrollY, 0, maxY);
  QScrollBar* hb = horizontalScrollBar();
  QScrollBar* vb = verticalScrollBar();
  // Unblocked, setRange and setValue would call scrollContentsBy while the bars are half updated,
  // and their old values would overwrite the new offsets.
  const QSignalBlocker hBlock(hb), vBlock(vb);
  hb->setRange(0, maxX);
  hb->setPageStep(std::max(1, w));
  hb->setSingleStep(std::max(1, w / 20));
  hb->setValue(static_cast<int>(std::lround(geometry_.scrollX)));
  vb->setRange(0, maxY);
  vb->setPageStep(std::max(1, h));
  vb->setSingleStep(geometry_.keyHeight);
  vb->setValue(geometry_.scrollY);
}

void PianoRoll::SyncFromScrollBars() {
  // The scroll bars hold whole pixels; a scroll offset with a fraction stays as it
  // is while the bar agrees with it.
  if (horizontalScrollBar()->value() != static_cast<int>(std::lround(geometry_.scrollX)))
    geometry_.scrollX = horizontalScrollBar()->value();
  geometry_.scrollY = verticalScrollBar()->value();
}

// Runs when a bar is moved by the user or by wheelEvent. The distances are ignored, because the
// bars already hold the new positions and the whole view is redrawn.
void PianoRoll::scrollContentsBy(int, int) {
  SyncFromScrollBars();
  Repaint();
}

void PianoRoll::Repaint() {
  viewport()->update();
  ruler_->update();
  keys_->update();
}

void PianoRoll::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The margins are placed before fitting, which measures the viewport they leave.
  PlaceMargins();
  // Until the user zooms, the song stays fitted and its keys in the middle.
  if (fitted_) {
    FitToWindow();
    CentreKeys();
  }
  UpdateScrollBars();
}

void PianoRoll::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    palette_ = RollPalette::From(palette());
    Repaint();
  } else if (event->type() == QEvent::FontChange) {
    geometry_.keyHeight = KeyHeightFor(font());
    // The strips' size hints depend on the font, so the margins have to follow it too.
    PlaceMargins();
    UpdateScrollBars();
    Repaint();
  }
}

void PianoRoll::paintEvent(QPaintEvent*) {
  QWidget* v = viewport();
  const qreal ratio = v->devicePixelRatioF();
  // The image is sized in device pixels to stay sharp on scaled screens: 801 at a ratio of 1.5
  // gives 1202. The ratio set on it lets the painting below go on in widget coordinates.
  const QSize size(static_cast<int>(std::ceil(v->width() * ratio)), static_cast<int>(std::ceil(v->height() * ratio)));
  if (canvas_.size() != size || canvas_.devicePixelRatio() != ratio) {
    canvas_ = QImage(size, QImage::Format_RGB32);
    canvas_.setDevicePixelRatio(ratio);
  }
  {
    // This painter ends with its block, before the image is copied to the screen. PaintRoll has to
    // fill the whole rectangle, as the image starts uninitialised and later holds the previous
    // picture.
    QPainter p(&canvas_);
    PaintRoll(p, QRect(0, 0, v->width(), v->height()), geometry_, scene_, palette_);
  }
  QPainter screen(v);
  screen.drawImage(0, 0, canvas_);
}

void PianoRoll::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  if (event->modifiers() & Qt::ControlModifier) {
    // A purely sideways turn is swallowed here, because even a zoom by a factor of 1 would end the
    // fitting.
    if (angle.y() == 0) return event->accept();
    // A usual wheel notch is 120 units. Finer wheels send parts of it, and the power makes four
    // quarter notches equal one full step.
    const double steps = angle.y() / 120.0;
    ZoomAround(std::pow(RollGeometry::kZoomStep, steps), event->position().x());
    event->accept();
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier) {
    // Shift turns the wheel into a horizontal one (some systems already did).
    const int delta = angle.x() != 0 ? angle.x() : angle.y();
    QScrollBar* hb = horizontalScrollBar();
    // One notch moves three single steps: with a step of 40 pixels, 120 * 40 / 40 = 120. The bar
    // limits the value, and its signal brings the move back through scrollContentsBy.
    hb->setValue(hb->value() - delta * hb->singleStep() / 40);
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void PianoRoll::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const std::int32_t note = NoteAtPoint(event->position().toPoint());
  // A click beside the notes gives -1 and clears the selection. Nothing is revealed, so the view
  // does not jump under the pointer.
  SetSelectedNote(note, false);
  Q_EMIT noteClicked(note);
  event->accept();
}
