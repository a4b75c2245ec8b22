#pragma once
// The song window's piano roll: time across with a bar ruler above, keys down
// with a keyboard strip at the left, the notes coloured by channel and shaded by
// velocity, the loop region, the selection and a playhead. Ctrl+wheel zooms
// around the pointer, the wheel scrolls the keys, Shift+wheel scrolls the time.
//
// The roll shows a song it does not own: the song window keeps the model and the
// note index, and hands them over again after every change.
#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "gui/roll_geometry.h"
#include "gui/roll_painter.h"
#include "song/note_index.h"
#include "song/song.h"

class PianoRoll;

// The bar ruler above the notes: bar numbers, the beats, the loop region with its
// start and end marked, and the playhead. A click in the bars picks a position (to
// play from). In the loop band above them, the loop's ends are dragged (snapped to
// beats; with Shift to ticks), and a drag away from them draws a new loop region.
class BarRuler : public QWidget {
  Q_OBJECT
 public:
  explicit BarRuler(PianoRoll* roll);

  enum class Part { None, Bars, LoopStart, LoopEnd, Loop };
  // What lies under x: a loop end (within a few pixels of its mark), the loop
  // region, or the bars.
  Part PartAt(int x) const;
  // The band of the ruler that shows the loop region, and the x of a loop end.
  QRect LoopBand() const;
  double LoopX(bool end) const;
  // The tick a drag to x sets: on the nearest beat (or, `fine`, tick), from 0 to
  // the bar line at or after the song's end.
  std::int64_t LoopTickAt(double x, bool fine) const;
  bool Dragging() const { return dragging_ != Part::None; }

  QSize sizeHint() const override;

 Q_SIGNALS:
  void positionPicked(std::int64_t tick);
  // The loop region being set: on every step of a drag (`done` false) and when the
  // button is let go (`done` true).
  void loopDragged(std::int64_t startTick, std::int64_t endTick, bool done);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Moves the end being dragged to x; the ends trade places when it passes the other.
  void DragTo(double x, bool fine, bool done);

  PianoRoll* roll_;
  Part dragging_ = Part::None;  // LoopStart or LoopEnd while a drag runs
  std::int64_t fixedTick_ = 0;  // the other end's tick during a drag
};

// The keyboard strip at the left: white and black keys, the C of each octave named.
class KeyStrip : public QWidget {
  Q_OBJECT
 public:
  explicit KeyStrip(PianoRoll* roll);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PianoRoll* roll_;
};

class PianoRoll : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit PianoRoll(QWidget* parent = nullptr);

  // The song to show (nullptr: none); both must live until the next call. A new
  // song is fitted into the view with its keys in the middle; with `keepView` (the
  // same song after an edit) the zoom and scroll stay.
  void SetSong(const song::Song* song, const song::NoteIndex* index, bool keepView = false);
  const song::Song* Song() const { return scene_.song; }

  void SetBeatsPerBar(std::int32_t beats);
  std::int32_t BeatsPerBar() const { return scene_.beatsPerBar; }
  // Notes of channels that are not heard are greyed.
  void SetAudibleChannels(std::uint16_t mask);
  // -1 for none; with `reveal` the roll scrolls to show it.
  void SetSelectedNote(std::int32_t note, bool reveal);
  std::int32_t SelectedNote() const { return scene_.selectedNote; }
  // The selected event's tick, a thin line; -1 for none.
  void SetCursorTick(std::int64_t tick, bool reveal);
  // The playhead at `tick` (with its fraction; -1 hides it). With `follow` the roll
  // turns the page when the playhead leaves the view.
  void SetPlayheadTick(double tick, bool follow);
  double PlayheadTick() const { return scene_.playheadTick; }
  // The loop region shown (SetSong shows the song's own); `shown` false for none.
  void SetLoopRegion(bool shown, std::int64_t startTick, std::int64_t endTick);

  // Zoom: in and out by one step around the view's middle, by any factor around
  // an x of the view, and the whole song fitted into the view's width.
  void ZoomIn();
  void ZoomOut();
  void ZoomAround(double factor, double viewportX);
  void FitToWindow();
  double PixelsPerQuarter() const { return geometry_.PixelsPerQuarter(); }

  const RollGeometry& Geometry() const { return geometry_; }
  const RollScene& Scene() const { return scene_; }
  const RollPalette& Palette() const { return palette_; }
  BarRuler* Ruler() const { return ruler_; }
  KeyStrip* Keys() const { return keys_; }
  // Where a note is drawn, in the viewport's coordinates (empty for none).
  QRect NoteRect(std::int32_t note) const;
  // The note under a point of the viewport; -1 for none.
  std::int32_t NoteAtPoint(const QPoint& point) const;
  // Scrolls (without zooming) so that `tick` and `key` (-1: keep the keys) are in view.
  void Reveal(std::int64_t firstTick, std::int64_t lastTick, int key);

 Q_SIGNALS:
  // A click on a note, or on no note (-1).
  void noteClicked(std::int32_t note);
  void zoomChanged(double pixelsPerQuarter);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateScrollBars();
  void SyncFromScrollBars();
  void Repaint();
  double MaxPixelsPerQuarter() const;
  void SetZoom(double pixelsPerQuarter, double anchorX);
  void PlaceMargins();
  // Scrolls the keys so that the song's lowest and highest notes are in the middle.
  void CentreKeys();

  RollGeometry geometry_;
  RollScene scene_;
  RollPalette palette_;
  BarRuler* ruler_ = nullptr;
  KeyStrip* keys_ = nullptr;
  QImage canvas_;       // the note area, painted whole and put on screen in one piece
  bool fitted_ = true;  // the zoom fits the song (until the user zooms): a resize or a new song fits again
};
