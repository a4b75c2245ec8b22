/*
 * Turns the drag events of one window into a call of one of two callbacks or a refusal message.
 * Enter, move and drop each classify the dragged data afresh, so nothing about the file is kept
 * between events. What lasts is the marked row, held by the list's delegate: moves set it, a leave
 * or a drop clears it. The drop works out its row from its own position and queues the action on
 * the event loop.
 */
#include "gui/drop_target.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include "gui/song_list_delegate.h"

namespace {

// What a drop is refused with.
constexpr const char* kDropSeveral = "Please drop one file at a time.";
constexpr const char* kDropFolder = "Please drop a file, not a folder.";

}  // namespace

DropTarget::DropTarget(QWidget* window, QListWidget* list, SongListDelegate* rows, const AppState& state, Ui& ui,
                       std::function<void(const std::string& path)> openLibrary,
                       std::function<void(int row, const std::string& path)> replaceSong)
    : QObject(window),
      window_(window),
      list_(list),
      rows_(rows),
      state_(state),
      ui_(ui),
      openLibrary_(std::move(openLibrary)),
      replaceSong_(std::move(replaceSong)) {
  // Without this Qt sends the window no drag events, and the filter below would have nothing to
  // sort.
  window->setAcceptDrops(true);
  window->installEventFilter(this);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter: Enter(static_cast<QDragEnterEvent*>(event)); return true;
    case QEvent::DragMove: Move(static_cast<QDragMoveEvent*>(event)); return true;
    // Returns false, unlike the other drag events, so the window still sees the leave itself.
    case QEvent::DragLeave: SetDropRow(-1); return false;
    case QEvent::Drop: Drop(static_cast<QDropEvent*>(event)); return true;
    default: return false;
  }
}

DropTarget::Kind DropTarget::Classify(const QMimeData* mime, std::string* path) const {
  if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return Kind::None;
  // Checked before the count: two files dragged with a web link are None, not Several.
  for (const QUrl& url : mime->urls())
    if (!url.isLocalFile()) return Kind::None;
  if (mime->urls().size() > 1) return Kind::Several;
  const QFileInfo info(mime->urls().first().toLocalFile());
  // Set before the folder test, so that the refusal of a folder can name it. For Several the path
  // stays as the caller gave it.
  if (path) *path = QDir::toNativeSeparators(info.absoluteFilePath()).toStdString();
  if (info.isDir()) return Kind::Folder;
  if (!info.isFile()) return Kind::None;
  // Only the last extension counts, in any case: "SONG.OLD.MID" gives "mid".
  const QString suffix = info.suffix().toLower();
  if (suffix == "dll") return Kind::Library;
  if (suffix == "mid" || suffix == "bin") return Kind::Song;
  return Kind::None;
}

int DropTarget::RowAt(const QPoint& windowPos) const {
  // The position comes in window coordinates. No library, a disabled list, a point outside the
  // viewport and a row at or past songCount all give -1.
  if (!IsLoaded(state_.bank) || !list_->isEnabled()) return -1;
  QWidget* viewport = list_->viewport();
  const QPoint at = viewport->mapFrom(window_, windowPos);
  if (!viewport->rect().contains(at)) return -1;
  const QModelIndex index = list_->indexAt(at);
  return index.isValid() && index.row() < state_.bank.songCount ? index.row() : -1;
}

int DropTarget::DropRow() const { return rows_->DropRow(); }

void DropTarget::SetDropRow(int row) {
  // Moves arrive in quick succession; the list is repainted only when the mark changes.
  if (rows_->DropRow() == row) return;
  rows_->SetDropRow(row);
  list_->viewport()->update();
}

void DropTarget::Enter(QDragEnterEvent* event) {
  const Kind kind = Classify(event->mimeData(), nullptr);
  // A song file is taken only over a song (see the moves); several files and
  // folders are taken so that the drop can say why it refuses them.
  if (kind == Kind::Song) {
    if (IsLoaded(state_.bank)) event->acceptProposedAction();
  } else if (kind != Kind::None) {
    event->acceptProposedAction();
  }
}

void DropTarget::Move(QDragMoveEvent* event) {
  if (Classify(event->mimeData(), nullptr) != Kind::Song) {
    event->acceptProposedAction();
    return;
  }
  const QPoint pos = event->position().toPoint();
  const int row = RowAt(pos);
  SetDropRow(row);
  if (row < 0) {
    event->ignore();
    return;
  }
  // Near the list's top or bottom edge, the list scrolls on to the rows beyond.
  const QPoint at = list_->viewport()->mapFrom(window_, pos);
  // RowAt found a row, so row 0 exists and has a height. With rows 20 high in a viewport of 300, y
  // below 20 scrolls up and y above 280 scrolls down, one step per move event.
  const int edge = list_->sizeHintForRow(0);
  QScrollBar* bar = list_->verticalScrollBar();
  if (at.y() < edge) bar->setValue(bar->value() - 1);
  if (at.y() > list_->viewport()->height() - edge) bar->setValue(bar->value() + 1);
  event->acceptProposedAction();
}

void DropTarget::Drop(QDropEvent* event) {
  std::string path;
  const Kind kind = Classify(event->mimeData(), &path);
  const int row = kind == Kind::Song ? RowAt(event->position().toPoint()) : -1;
  SetDropRow(-1);
  if (kind == Kind::None || (kind == Kind::Song && row < 0)) return;
  event->acceptProposedAction();
  // The command runs once the drop has finished, so its dialogs do not block the drag.
  QTimer::singleShot(0, this, [this, kind, path, row] {
    switch (kind) {
      case Kind::Several: ui_.ShowMessage(Message{kDropSeveral}); break;
      case Kind::Folder: ui_.ShowMessage(Message{kDropFolder, Icon::Error, Buttons::Ok, path}); break;
      case Kind::Library: openLibrary_(path); break;
      case Kind::Song: replaceSong_(row, path); break;
      case Kind::None: break;
    }
  });
}
