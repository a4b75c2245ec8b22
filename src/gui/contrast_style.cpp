/*
 * Draws radio buttons itself when the palette is dark, so that ring and dot stand out, and leaves
 * every other case to the underlying style. IsDarkPalette makes that choice, and Mix blends shades
 * from the palette's own colours, so the result follows the theme.
 */
#include "gui/contrast_style.h"

#include <QPainter>
#include <algorithm>
#include <QPainterPath>
#include <QStyleOption>

namespace {

// The share is the weight of the first colour: 1 gives a, 0 gives b. Alpha is not carried over, so
// the result is opaque.
QColor Mix(const QColor& a, const QColor& b, double share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * share + b.redF() * (1 - share)),
                          static_cast<float>(a.greenF() * share + b.greenF() * (1 - share)),
                          static_cast<float>(a.blueF() * share + b.blueF() * (1 - share)));
}

}  // namespace

bool IsDarkPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void ContrastStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  if (element != PE_IndicatorRadioButton || !IsDarkPalette(option->palette)) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const QPalette& palette = option->palette;  // its group follows the button's state
  const bool enabled = (option->state & State_Enabled) != 0;
  const bool keyboardFocus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
  const QColor text = palette.color(QPalette::WindowText);
  // Keyboard focus is shown by the ring's colour alone; otherwise a disabled button's ring lies
  // closer to the background.
  const QColor ring = keyboardFocus ? palette.color(QPalette::Highlight)
                                    : Mix(text, palette.color(QPalette::Window), enabled ? 0.75 : 0.45);
  const QColor mark = enabled ? palette.color(QPalette::Highlight).lighter(130) : ring;

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  // Half of the 1.5 wide pen falls outside the circle, so this margin keeps the stroke within the
  // option's rectangle.
  const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
  const qreal side = std::min(box.width(), box.height());
  const QRectF circle(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  painter->setPen(QPen(ring, 1.5));
  painter->setBrush((option->state & State_Sunken) ? Mix(text, palette.color(QPalette::Base), 0.25)
                                                   : palette.color(QPalette::Base));
  painter->drawEllipse(circle);
  if (option->state & State_On) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(mark);
    // Taking 27% off each side leaves a dot 46% as wide as the circle: 4.6 for a side of 10.
    const qreal inset = side * 0.27;
    painter->drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
  }
  painter->restore();
}
