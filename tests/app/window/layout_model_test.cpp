/*
 * Checks how a recorded window layout becomes control positions at a new size. DesignedPixels
 * converts the designed rectangles from twips to pixels, Designed captures them together with the
 * client size into a record, and the tests hand that record to ApplyLayout with an outer size in
 * twips and a client size in pixels. The two sizes are separate inputs, so a test can vary one and
 * hold the other still.
 */
#include "app/window/layout_model.h"

#include <gtest/gtest.h>

namespace {

constexpr double kDpi = 96.0;

LayoutRects DesignedPixels() {
  LayoutRects rects{};
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const LayoutRect& t = kDesignedControlsTwips[i];
    rects[i] = {TwipsToPixels(t.left, kDpi), TwipsToPixels(t.top, kDpi), TwipsToPixels(t.width, kDpi),
                TwipsToPixels(t.height, kDpi)};
  }
  return rects;
}

// Members are initialised in declaration order, so clientW and clientH must stay above record,
// whose initialiser reads them.
struct Designed {
  int clientW = TwipsToPixels(kDesignedClientWidthTwips, kDpi);
  int clientH = TwipsToPixels(kDesignedClientHeightTwips, kDpi);
  LayoutRecord record = CaptureLayout(4560, 3030, clientW, clientH, DesignedPixels());
};

TEST(LayoutModel, TwipsToPixelsFollowsTheLogicalDpi) {
  EXPECT_EQ(TwipsToPixels(1440, 96), 96);
  // There are 1440 twips to the inch, so at 96 dpi one pixel is 1440 / 96 = 15 twips.
  EXPECT_EQ(TwipsToPixels(15, 96), 1);
  EXPECT_EQ(TwipsToPixels(1440, 144), 144);
  EXPECT_EQ(PixelsToTwips(304, 96), 4560);
  EXPECT_EQ(PixelsToTwips(560, 96), 8400);
  // A dpi of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(PixelsToTwips(10, 0), 0);
}

TEST(LayoutModel, CaptureFillsTheAnchorsFromTheClientArea) {
  Designed d;
  EXPECT_EQ(d.record.minWidth, 4560);
  EXPECT_EQ(d.record.minHeight, 3030);
  const ControlAnchor& list = d.record.anchors[kLayoutSongList];
  const LayoutRect listPx = DesignedPixels()[kLayoutSongList];
  // This gap is the client height less the list's height, so it takes in the space above the list
  // as well as below it. bottomGap is measured from the control's lower edge alone.
  EXPECT_EQ(list.heightGap, d.clientH - listPx.height);
  EXPECT_FLOAT_EQ(list.widthRatio, static_cast<float>(listPx.width) / static_cast<float>(d.clientW));
  const ControlAnchor& status = d.record.anchors[kLayoutStatusLabel];
  EXPECT_EQ(status.bottomGap, d.clientH - (status.top + status.height));
  EXPECT_EQ(status.widthGap, d.clientW - status.width);
}

TEST(LayoutModel, AtTheDesignedSizeEveryControlStaysWhereItWas) {
  Designed d;
  const LayoutResult r = ApplyLayout(d.record, 4560, 3030, d.clientW, d.clientH);
  EXPECT_FALSE(r.resizeWindow);
  EXPECT_FALSE(r.longTitles);
  for (int i = 0; i < kLayoutControlCount; ++i)
    EXPECT_EQ(r.controls[static_cast<std::size_t>(i)], DesignedPixels()[static_cast<std::size_t>(i)]) << i;
}

TEST(LayoutModel, TwiceTheClientSizeDoublesTheListAndKeepsTheCentresFractions) {
  Designed d;
  const LayoutResult r = ApplyLayout(d.record, 9120, 6060, 2 * d.clientW, 2 * d.clientH);
  const LayoutRects designed = DesignedPixels();
  // The width comes from a float ratio and ends as whole pixels, so one pixel of rounding is
  // allowed. The height comes from a fixed gap and must match exactly.
  EXPECT_NEAR(r.controls[kLayoutSongList].width, 2 * designed[kLayoutSongList].width, 1);
  EXPECT_EQ(r.controls[kLayoutSongList].height, 2 * d.clientH - (d.clientH - designed[kLayoutSongList].height));
  EXPECT_EQ(r.controls[kLayoutSongList].left, designed[kLayoutSongList].left);
  // The status line keeps its gaps to the right and bottom edges.
  EXPECT_EQ(r.controls[kLayoutStatusLabel].width, 2 * d.clientW - (d.clientW - designed[kLayoutStatusLabel].width));
  EXPECT_EQ(r.controls[kLayoutStatusLabel].top + r.controls[kLayoutStatusLabel].height,
            2 * d.clientH - (d.clientH - designed[kLayoutStatusLabel].top - designed[kLayoutStatusLabel].height));
  // Relies on the enum order: the controls from kLayoutDumpButton to the end keep their size, and
  // only their centres move.
  for (int i = kLayoutDumpButton; i < kLayoutControlCount; ++i) {
    const LayoutRect& was = designed[static_cast<std::size_t>(i)];
    const LayoutRect& now = r.controls[static_cast<std::size_t>(i)];
    EXPECT_EQ(now.width, was.width) << i;
    EXPECT_EQ(now.height, was.height) << i;
    const double centreX = (was.left + was.width / 2.0) / d.clientW;
    const double centreY = (was.top + was.height / 2.0) / d.clientH;
    // The fraction is taken of the doubled width, so a tolerance of 1 / clientW allows the centre
    // to be two pixels off.
    EXPECT_NEAR((now.left + now.width / 2.0) / (2.0 * d.clientW), centreX, 1.0 / d.clientW) << i;
    EXPECT_NEAR((now.top + now.height / 2.0) / (2.0 * d.clientH), centreY, 1.0 / d.clientH) << i;
  }
}

struct SizeCase {
  int widthTwips, heightTwips;
  bool resize;
  int expectWidth, expectHeight;
  bool longTitles;
};

class LayoutSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LayoutSizes, MinimumSizeAndLongTitles) {
  Designed d;
  const SizeCase& c = GetParam();
  // The client size stays as designed in each case, so the results here follow from the outer size
  // alone.
  const LayoutResult r = ApplyLayout(d.record, c.widthTwips, c.heightTwips, d.clientW, d.clientH);
  EXPECT_EQ(r.resizeWindow, c.resize);
  EXPECT_EQ(r.outerWidthTwips, c.expectWidth);
  EXPECT_EQ(r.outerHeightTwips, c.expectHeight);
  EXPECT_EQ(r.longTitles, c.longTitles);
}

// A dimension below its minimum is raised by itself: 3000 x 3030 becomes 4560 x 3030. Long titles
// begin at exactly 8400 twips, which is 560 pixels at 96 dpi, so 8399 still has the short ones.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LayoutSizes,
    ::testing::Values(SizeCase{3000, 3030, true, 4560, 3030, false}, SizeCase{4560, 1000, true, 4560, 3030, false},
                      SizeCase{2000, 2000, true, 4560, 3030, false}, SizeCase{8399, 3030, false, 8399, 3030, false},
                      SizeCase{8400, 3030, false, 8400, 3030, true}, SizeCase{12000, 5000, false, 12000, 5000, true}));

}  // namespace
