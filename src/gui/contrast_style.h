#pragma once
// The format choice's option buttons on a dark palette: many styles draw the
// indicator's ring and mark in shades of the window's colour, which leaves a dark
// circle on a dark ground. Under a dark palette this style draws the indicator
// itself, with a ring and a mark that stand out; under a light one the
// application's style draws it as usual.
#include <QProxyStyle>

class ContrastStyle : public QProxyStyle {
  Q_OBJECT
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// A palette whose window is darker than its text.
bool IsDarkPalette(const QPalette& palette);
