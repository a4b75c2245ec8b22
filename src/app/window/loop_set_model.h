#pragma once
// The logic of the export loop count dialog ("Set Loops"): a working value kept
// in 1 to 255, shown in the text box, and stored in the options only on OK.
#include <cstdint>
#include <string>

#include "app/conversion_options.h"

inline constexpr int kLoopCountMin = 1;
inline constexpr int kLoopCountMax = 255;

struct LoopSetModel {
  std::int16_t value = 0;  // the working value
  std::string text = "0";  // what the text box shows
  int cursor = 0;          // the text cursor after the last show
};

enum class LoopKey { Up, Down, PageUp, PageDown, Other };

// Dialog load: the working value is the current count.
void LoopSetLoad(LoopSetModel& model, const ConversionOptions& options);

// A change of the two-arrow scroll bar (value -1 for the up arrow, +1 for the down
// arrow). Returns true when it acted: the form then sets the bar back to 0 and moves
// the focus to the text box. A value of 0 does nothing.
bool LoopSetStep(LoopSetModel& model, int scrollValue);

// A key going down in the text box. Returns true when the key is consumed (the four
// counting keys, without Shift, Ctrl or Alt), also when the value stays.
bool LoopSetKey(LoopSetModel& model, LoopKey key, bool shiftCtrlOrAlt);

// A typed character: true when it may reach the text box (digits and control
// characters); false means refuse it with a beep.
bool LoopSetAcceptsChar(std::uint32_t code);

// The text box lost the focus (or Enter was pressed in it): a number from 1 to 255
// becomes the working value; anything else brings the previous value back.
void LoopSetCommit(LoopSetModel& model, const std::string& text);

// OK: the working value becomes the export loop count.
void LoopSetConfirm(const LoopSetModel& model, ConversionOptions& options);

// The caption of the loop count menu entry: "&Loops: N ...".
std::string LoopMenuCaption(const ConversionOptions& options);
