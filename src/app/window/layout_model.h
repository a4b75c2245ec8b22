#pragma once
// The main window's resize rules: the designed layout, the anchors captured from it
// at start-up, and the positions of the controls for a new window size. Pure logic:
// the window measures itself and applies the result.
#include <array>
#include <cstdint>

inline constexpr int kTwipsPerInch = 1440;
// From this outer width on, the song list shows the long titles.
inline constexpr int kLongTitleWidthTwips = 8400;

// Twips (1/1440 inch) to whole pixels at `dpi` logical dots per inch, and back.
int TwipsToPixels(int twips, double dpi);
int PixelsToTwips(int pixels, double dpi);

struct LayoutRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The laid-out controls, in the order of the layout record.
enum LayoutControl : int {
  kLayoutSongList = 0,
  kLayoutStatusLabel,
  kLayoutDumpButton,
  kLayoutInsertButton,
  kLayoutResetButton,
  kLayoutFormatLabel,
  kLayoutFormatBin,
  kLayoutFormatMid,
  kLayoutControlCount
};

using LayoutRects = std::array<LayoutRect, kLayoutControlCount>;

// The designed places of the controls in the client area, in twips.
inline constexpr LayoutRects kDesignedControlsTwips = {{
    {120, 120, 2175, 2400},   // SongList
    {120, 2640, 4215, 255},   // StatusLabel
    {2760, 840, 1215, 495},   // DumpRplButton(0)
    {2760, 1560, 1215, 495},  // DumpRplButton(1)
    {2760, 2280, 1215, 495},  // DumpRplButton(2)
    {2520, 120, 975, 255},    // FormatLabel
    {2760, 360, 735, 255},    // FormatOption(0)
    {3600, 360, 735, 255},    // FormatOption(1)
}};
// The designed client area: the controls plus their 120-twip margin.
inline constexpr int kDesignedClientWidthTwips = 4455;
inline constexpr int kDesignedClientHeightTwips = 3015;

struct ControlAnchor {
  std::int16_t left = 0, top = 0, width = 0, height = 0;
  std::int16_t bottomGap = 0, widthGap = 0, heightGap = 0;
  float centreX = 0, centreY = 0, widthRatio = 0;
};

struct LayoutRecord {
  std::int16_t minWidth = 0, minHeight = 0;  // outer window size at start-up, twips
  std::array<ControlAnchor, kLayoutControlCount> anchors{};
};

// Start-up: the outer size in twips, the client size and the controls in pixels.
LayoutRecord CaptureLayout(int outerWidthTwips, int outerHeightTwips, int clientWidth, int clientHeight,
                           const LayoutRects& controls);

struct LayoutResult {
  bool resizeWindow = false;  // the outer size fell below the minimum
  int outerWidthTwips = 0;    // the outer size to set when resizeWindow
  int outerHeightTwips = 0;
  bool longTitles = false;  // the list shows long titles
  LayoutRects controls{};   // the new places, pixels
};

// One resize: outer size in twips, client size in pixels. A minimised window is
// not laid out at all (the window leaves everything as it is).
LayoutResult ApplyLayout(const LayoutRecord& record, int outerWidthTwips, int outerHeightTwips, int clientWidth,
                         int clientHeight);
