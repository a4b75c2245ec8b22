/*
 * Turns the measured start-up layout into anchors and computes control places for later window
 * sizes from them. CaptureLayout runs once and stores pixel sizes, edge gaps and centre ratios for
 * each control; ApplyLayout then reads that record without changing it. Since each resize starts
 * from the record and not from the previous result, rounding errors do not add up.
 */
#include "app/window/layout_model.h"

#include <cmath>

namespace {

// Rounds halves away from zero; the rounded value must fit in 16 bits.
std::int16_t Short(double value) { return static_cast<std::int16_t>(std::lround(value)); }
int Round(double value) { return static_cast<int>(std::lround(value)); }

// A client size of zero or less counts as 1 in the ratios, which avoids a division by zero; the
// gaps still use the size as given.
ControlAnchor Anchor(const LayoutRect& r, int clientWidth, int clientHeight) {
  const double w = clientWidth > 0 ? clientWidth : 1;
  const double h = clientHeight > 0 ? clientHeight : 1;
  ControlAnchor a;
  a.left = Short(r.left);
  a.top = Short(r.top);
  a.width = Short(r.width);
  a.height = Short(r.height);
  a.bottomGap = Short(clientHeight - (r.top + r.height));
  a.widthGap = Short(clientWidth - r.width);
  a.heightGap = Short(clientHeight - r.height);
  a.centreX = static_cast<float>((r.width / 2.0 + r.left) / w);
  a.centreY = static_cast<float>((r.height / 2.0 + r.top) / h);
  a.widthRatio = static_cast<float>(r.width / w);
  return a;
}

}  // namespace

// At 96 dpi, 1215 twips give 1215 * 96 / 1440 = 81 pixels.
int TwipsToPixels(int twips, double dpi) { return Round(twips * dpi / kTwipsPerInch); }
int PixelsToTwips(int pixels, double dpi) { return dpi > 0 ? Round(pixels * kTwipsPerInch / dpi) : 0; }

LayoutRecord CaptureLayout(int outerWidthTwips, int outerHeightTwips, int clientWidth, int clientHeight,
                           const LayoutRects& controls) {
  LayoutRecord record;
  record.minWidth = Short(outerWidthTwips);
  record.minHeight = Short(outerHeightTwips);
  for (int i = 0; i < kLayoutControlCount; ++i)
    record.anchors[static_cast<std::size_t>(i)] =
        Anchor(controls[static_cast<std::size_t>(i)], clientWidth, clientHeight);
  return record;
}

LayoutResult ApplyLayout(const LayoutRecord& record, int outerWidthTwips, int outerHeightTwips, int clientWidth,
                         int clientHeight) {
  LayoutResult result;
  result.outerWidthTwips = outerWidthTwips;
  result.outerHeightTwips = outerHeightTwips;
  // A size below the minimum is only reported back: the controls are still placed for the client
  // size passed in, not for the raised outer size.
  if (outerWidthTwips < record.minWidth) {
    result.outerWidthTwips = record.minWidth;
    result.resizeWindow = true;
  }
  if (outerHeightTwips < record.minHeight) {
    result.outerHeightTwips = record.minHeight;
    result.resizeWindow = true;
  }
  result.longTitles = outerWidthTwips >= kLongTitleWidthTwips;

  const double w = clientWidth;
  const double h = clientHeight;
  // The list keeps its top left corner, takes a fixed share of the width and grows with the
  // height. Captured 160 high in a client height of 201, its gap is 41, so a height of 301 makes
  // it 260.
  const ControlAnchor& list = record.anchors[kLayoutSongList];
  result.controls[kLayoutSongList] = {list.left, list.top, Round(w * list.widthRatio), clientHeight - list.heightGap};

  const ControlAnchor& status = record.anchors[kLayoutStatusLabel];
  result.controls[kLayoutStatusLabel] = {status.left, clientHeight - status.bottomGap - status.height,
                                         clientWidth - status.widthGap, status.height};

  // The remaining controls keep their size while their centres move in proportion. Starting at
  // kLayoutDumpButton relies on the list and the status label coming first in the enum.
  for (int i = kLayoutDumpButton; i < kLayoutControlCount; ++i) {
    const ControlAnchor& a = record.anchors[static_cast<std::size_t>(i)];
    result.controls[static_cast<std::size_t>(i)] = {Round(w * a.centreX - a.width / 2.0),
                                                    Round(h * a.centreY - a.height / 2.0), a.width, a.height};
  }
  return result;
}
