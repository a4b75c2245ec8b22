#pragma once
// How the song list draws its rows beyond the style's own: the current row has a
// frame that stays clearly visible in every theme while the list has the keyboard
// focus, and the row a file is dragged over is marked as the drop target.
#include <QStyledItemDelegate>

class SongListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // -1 when no file is dragged over a row.
  void SetDropRow(int row) { dropRow_ = row; }
  int DropRow() const { return dropRow_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int dropRow_ = -1;
};
