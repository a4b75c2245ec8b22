#pragma once
// Places and sizes of the forms are designed in twips; widgets take pixels at the
// screen's logical resolution.
#include <QRect>
#include <QSize>
#include <QWidget>

#include "app/layout_model.h"

inline double LogicalDpiX(const QWidget* w) { return w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0; }
inline double LogicalDpiY(const QWidget* w) { return w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0; }

inline QRect TwipsRect(const QWidget* w, int left, int top, int width, int height) {
  const double dx = LogicalDpiX(w), dy = LogicalDpiY(w);
  return {TwipsToPixels(left, dx), TwipsToPixels(top, dy), TwipsToPixels(width, dx), TwipsToPixels(height, dy)};
}

inline QSize TwipsSize(const QWidget* w, int width, int height) {
  return {TwipsToPixels(width, LogicalDpiX(w)), TwipsToPixels(height, LogicalDpiY(w))};
}

inline void PlaceTwips(QWidget* child, int left, int top, int width, int height) {
  child->setGeometry(TwipsRect(child->parentWidget() ? child->parentWidget() : child, left, top, width, height));
}
