#pragma once
// Places and sizes of the forms are designed in twips; widgets take pixels at the
// screen's logical resolution. A form whose texts would not fit in their designed
// places in the current font is drawn larger as a whole, by one factor, so that it
// keeps its proportions (at the usual fonts the factor is 1).
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/window/layout_model.h"

inline double LogicalDpiX(const QWidget* w) { return w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0; }
inline double LogicalDpiY(const QWidget* w) { return w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0; }

// Pixels per inch used for the twips of one form.
struct TwipScale {
  double dpiX = 96, dpiY = 96;
};

// A text and the room it has, in twips, less what its control draws besides the
// text (an indicator, a button's frame), in pixels.
struct TextRoom {
  QString text;
  int widthTwips;
  int extraPixels;
};

// The smallest factor of at least 1 at which every text fits its room.
inline TwipScale FitScale(const QWidget* w, const std::vector<TextRoom>& texts) {
  const QFontMetrics metrics(w->font());
  const double dpiX = LogicalDpiX(w), dpiY = LogicalDpiY(w);
  double factor = 1.0;
  for (const TextRoom& t : texts) {
    QString plain = t.text;
    plain.remove('&');
    const double need = metrics.horizontalAdvance(plain) + t.extraPixels;
    const double room = t.widthTwips * dpiX / kTwipsPerInch;
    if (room > 0) factor = std::max(factor, need / room);
  }
  return {dpiX * factor, dpiY * factor};
}

inline QRect TwipsRect(const TwipScale& s, int left, int top, int width, int height) {
  return {TwipsToPixels(left, s.dpiX), TwipsToPixels(top, s.dpiY), TwipsToPixels(width, s.dpiX),
          TwipsToPixels(height, s.dpiY)};
}

inline QSize TwipsSize(const TwipScale& s, int width, int height) {
  return {TwipsToPixels(width, s.dpiX), TwipsToPixels(height, s.dpiY)};
}

inline void PlaceTwips(QWidget* child, const TwipScale& s, int left, int top, int width, int height) {
  child->setGeometry(TwipsRect(s, left, top, width, height));
}
