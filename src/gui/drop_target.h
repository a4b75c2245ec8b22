#pragma once
// Files dragged onto the main window: a library dropped anywhere is opened, a
// BIN or MIDI file dropped onto a song replaces that song (the row under the
// pointer is marked while the file is dragged over it, and the list scrolls on
// near its edges), several files or a folder are refused with a message.
#include <QObject>
#include <functional>
#include <string>

#include "app/commands.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QListWidget;
class QMimeData;
class QPoint;
class QWidget;
class SongListDelegate;

class DropTarget : public QObject {
  Q_OBJECT
 public:
  // Takes the drags of `window`, whose song list is `list`. `openLibrary` and
  // `replaceSong` run once a drop has finished (so that their dialogs do not
  // block the drag); refusals go to `ui`.
  DropTarget(QWidget* window, QListWidget* list, SongListDelegate* rows, const AppState& state, Ui& ui,
             std::function<void(const std::string& path)> openLibrary,
             std::function<void(int row, const std::string& path)> replaceSong);

  // The row a dragged file would replace, -1 when none.
  int DropRow() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What a drag carries.
  enum class Kind { None, Library, Song, Several, Folder };
  Kind Classify(const QMimeData* mime, std::string* path) const;
  int RowAt(const QPoint& windowPos) const;
  void SetDropRow(int row);
  void Enter(QDragEnterEvent* event);
  void Move(QDragMoveEvent* event);
  void Drop(QDropEvent* event);

  QWidget* window_;
  QListWidget* list_;
  SongListDelegate* rows_;
  const AppState& state_;
  Ui& ui_;
  std::function<void(const std::string&)> openLibrary_;
  std::function<void(int, const std::string&)> replaceSong_;
};
