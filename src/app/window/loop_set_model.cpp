/*
 * Keeps the dialog's number, text and cursor in step: changes go to the model's value first, and
 * Show then rewrites the text from it. Typed text counts only once LoopSetCommit has parsed it,
 * and the options change only in LoopSetConfirm.
 */
#include "app/window/loop_set_model.h"

#include <algorithm>

namespace {

void Show(LoopSetModel& model) {
  model.text = std::to_string(model.value);
  model.cursor = 0;
}

// Clamps while the number is still an int, before it is narrowed to 16 bits.
void SetClamped(LoopSetModel& model, int value) {
  model.value = static_cast<std::int16_t>(std::clamp(value, kLoopCountMin, kLoopCountMax));
  Show(model);
}

// The number the text stands for, 0 when it is none or lies outside 0 to 255.
int ParseCount(const std::string& text) {
  std::size_t begin = text.find_first_not_of(' ');
  std::size_t end = text.find_last_not_of(' ');
  // Text that is empty or all spaces ends here, before the npos positions could reach the loop.
  if (begin == std::string::npos) return 0;
  int number = 0;
  for (std::size_t i = begin; i <= end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
    // Stopping at the first value above 255 also keeps a long row of digits from overflowing:
    // "256" ends at its third digit, while "007" gives 7.
    if (number > kLoopCountMax) return 0;
  }
  return number;
}

}  // namespace

// The count is not clamped here: a stored 0 is shown as 0, and LoopSetConfirm would turn it into
// 1.
void LoopSetLoad(LoopSetModel& model, const ConversionOptions& options) {
  model.value = static_cast<std::int16_t>(options.exportLoopCount);
  Show(model);
}

bool LoopSetStep(LoopSetModel& model, int scrollValue) {
  if (scrollValue == 0) return false;
  // Subtracted because the up arrow reports -1: 5 - (-1) = 6.
  SetClamped(model, model.value - scrollValue);
  return true;
}

// Counts from the working value, not from uncommitted text. Page Up at 250 stops at 255; at a
// limit the key is consumed without Show, so text and cursor stay as they are.
bool LoopSetKey(LoopSetModel& model, LoopKey key, bool shiftCtrlOrAlt) {
  if (shiftCtrlOrAlt || key == LoopKey::Other) return false;
  switch (key) {
    case LoopKey::Up:
      if (model.value < kLoopCountMax) SetClamped(model, model.value + 1);
      break;
    case LoopKey::Down:
      if (model.value > kLoopCountMin) SetClamped(model, model.value - 1);
      break;
    case LoopKey::PageUp:
      if (model.value < kLoopCountMax) SetClamped(model, model.value + 10);
      break;
    case LoopKey::PageDown:
      if (model.value > kLoopCountMin) SetClamped(model, model.value - 10);
      break;
    case LoopKey::Other: break;
  }
  return true;
}

bool LoopSetAcceptsChar(std::uint32_t code) { return code < 32 || (code >= '0' && code <= '9') || code == 127; }

void LoopSetCommit(LoopSetModel& model, const std::string& text) {
  const int number = ParseCount(text);
  // 0 means no usable number, so the old value stays and Show puts it back in the box.
  if (number != 0) model.value = static_cast<std::int16_t>(number);
  Show(model);
}

void LoopSetConfirm(const LoopSetModel& model, ConversionOptions& options) {
  options.exportLoopCount = static_cast<std::uint8_t>(std::clamp<int>(model.value, kLoopCountMin, kLoopCountMax));
}

std::string LoopMenuCaption(const ConversionOptions& options) {
  return "&Loops: " + std::to_string(options.exportLoopCount) + " ...";
}
