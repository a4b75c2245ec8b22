#pragma once
// The standardization settings: the 19 controller boxes of the dialog and their presets.
#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int kControllerBoxCount = 19;

enum class ControllerPreset { FM = 0, GM = 1, GsXg = 2 };

struct ControllerBox {
  std::string_view caption;
  int controller;              // the representative (BoxController)
  int firstEntry, lastEntry;   // the further entries written on OK: [firstEntry, lastEntry]
  int secondEntry;             // an extra single entry (32 for bank select), -1 when none
  bool enabled;                // false: greyed, only presets change it
  std::array<bool, 3> preset;  // "&FM", "&GM", "GS/&XG"
};

extern const std::array<ControllerBox, kControllerBoxCount> kControllerBoxes;

using BoxStates = std::array<bool, kControllerBoxCount>;

// The boxes as the dialog shows them when it opens.
BoxStates BoxesFromTable(const std::array<bool, 128>& keepTable);
// The boxes after a preset button.
BoxStates PresetBoxes(ControllerPreset preset);
// OK: every box writes its representative and further entries.
void WriteBoxesToTable(const BoxStates& boxes, std::array<bool, 128>& keepTable);
