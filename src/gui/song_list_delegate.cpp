#include "gui/song_list_delegate.h"

#include <QPainter>
#include <QPen>

void SongListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  const bool focused = (option.state & QStyle::State_HasFocus) != 0;
  // The style's own focus mark is a faint dotted line, or nothing, in many themes.
  opt.state &= ~QStyle::State_HasFocus;
  const bool dropTarget = index.row() == dropRow_;
  const QPalette& palette = option.palette;
  if (dropTarget) {
    QColor tint = palette.color(QPalette::Active, QPalette::Highlight);
    tint.setAlpha(90);
    painter->fillRect(option.rect, tint);
  }
  QStyledItemDelegate::paint(painter, opt, index);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  if (dropTarget) {
    painter->setPen(QPen(palette.color(QPalette::Active, QPalette::Highlight), 2));
    painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
  } else if (focused) {
    // On the selection's colour the text colour shows, elsewhere the selection's.
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QColor frame = selected ? palette.color(QPalette::Active, QPalette::HighlightedText)
                                  : palette.color(QPalette::Active, QPalette::Highlight);
    painter->setPen(QPen(frame, 1, Qt::DashLine));
    painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
  }
  painter->restore();
}
