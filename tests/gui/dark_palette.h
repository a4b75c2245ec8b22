/*
 * Builds a QPalette of light text on dark grounds and a blue highlight, returned by value so that
 * a test can put it on one window without touching the application's palette.
 */
#pragma once
// A dark palette as dark desktop themes give one, for the window's tests and its
// screenshot tour.
#include <QColor>
#include <QPalette>

inline QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(225, 225, 225));
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
  dark.setColor(QPalette::Text, QColor(225, 225, 225));
  dark.setColor(QPalette::Button, QColor(55, 55, 58));
  dark.setColor(QPalette::ButtonText, QColor(225, 225, 225));
  dark.setColor(QPalette::ToolTipBase, QColor(55, 55, 58));
  dark.setColor(QPalette::ToolTipText, QColor(225, 225, 225));
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  // The bevel colours keep their order around Button (55): Light 80 and Midlight 65 above it, Mid
  // 40, Dark 25 and Shadow 0 below.
  dark.setColor(QPalette::Light, QColor(80, 80, 84));
  dark.setColor(QPalette::Midlight, QColor(65, 65, 68));
  dark.setColor(QPalette::Mid, QColor(40, 40, 42));
  dark.setColor(QPalette::Dark, QColor(25, 25, 27));
  dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
  // Has to come after the calls above: setColor without a group also writes the Disabled group and
  // would undo the grey.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(QPalette::Disabled, role, QColor(130, 130, 130));
  return dark;
}
