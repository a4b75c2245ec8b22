/*
 * Draws the program's picture in code with QPainter and returns it as a QIcon holding six pixmaps,
 * from 16 to 128 pixels wide. Each size is painted afresh from the same shapes, so no bitmap is
 * scaled down.
 */
#include "gui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Draws the icon on a 128 x 128 grid scaled to `size`.
QPixmap Paint(int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap has undefined content, so without this fill the area outside the rounded square
  // could show garbage.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 128.0, size / 128.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#2f6aa6"));
  p.drawRoundedRect(QRectF(8, 8, 112, 112), 18, 18);
  p.setBrush(QColor("#f4f7fb"));
  p.drawRoundedRect(QRectF(22, 24, 52, 80), 6, 6);
  p.setBrush(QColor("#9bb3cc"));
  const int widths[] = {36, 30, 36, 26, 32};
  // Bar tops fall at 34, 46, 58, 70 and 82; the highlight drawn next spans 56 to 65 and so covers
  // the third bar.
  for (int i = 0; i < 5; ++i) p.drawRoundedRect(QRectF(30, 34 + 12 * i, widths[i], 5), 2, 2);
  p.setBrush(QColor("#ffb020"));
  p.drawRoundedRect(QRectF(28, 56, 40, 9), 2, 2);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(89, 78), 10, 7.5);
  p.drawRect(QRectF(95, 34, 5, 44));
  QPainterPath flag;
  flag.moveTo(100, 34);
  flag.quadTo(114, 40, 112, 56);
  flag.quadTo(108, 46, 100, 45);
  flag.closeSubpath();
  p.drawPath(flag);
  QPen arrow(QColor("#ffb020"), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(arrow);
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(80, 100), QPointF(106, 100));
  p.drawPolyline(QPolygonF({QPointF(100, 94), QPointF(106, 100), QPointF(100, 106)}));
  p.drawPolyline(QPolygonF({QPointF(86, 94), QPointF(80, 100), QPointF(86, 106)}));
  return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Paint(size));
  return icon;
}
