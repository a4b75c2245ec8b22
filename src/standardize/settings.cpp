/*
 * Converts between a keep table with one flag per controller number and the shorter list of dialog
 * boxes, each of which may stand for several controllers. The constant box table drives all three
 * functions, and index i means the same box there and in BoxStates, so the order of the entries
 * matters. States come from a table or a preset and go back through WriteBoxesToTable.
 */
#include "standardize/settings.h"

#include <cstddef>

namespace {
// One flag per preset, indexed by the value of ControllerPreset.
constexpr std::array<bool, 3> kNone{false, false, false};
constexpr std::array<bool, 3> kAll{true, true, true};
constexpr std::array<bool, 3> kGmUp{false, true, true};  // "&GM" and "GS/&XG"
constexpr std::array<bool, 3> kXgOnly{false, false, true};
}  // namespace

// Box order is the dialog's order: three columns, top to bottom. A box with no further
// entries has firstEntry = lastEntry = its representative and secondEntry = -1.
const std::array<ControllerBox, kControllerBoxCount> kControllerBoxes{{
    {"Ban&k Select (0/32)", 0, 0, 0, 32, true, kXgOnly},
    {"&Modulation (1) R", 1, 1, 1, -1, true, kGmUp},
    {"Main Volume (7)", 7, 7, 7, -1, false, kAll},
    {"Panorama (10)", 10, 10, 10, -1, false, kAll},
    {"&Expression (11) R", 11, 11, 11, -1, true, kGmUp},
    {"&Pedals (64-67) R", 64, 64, 67, -1, true, kAll},
    {"&Sound Variation (70) ", 70, 70, 70, -1, true, kNone},
    {"Harmon&ic Content (71)", 71, 71, 71, -1, true, kXgOnly},
    {"Re&lease Time (72)", 72, 72, 72, -1, true, kXgOnly},
    {"&Attack Time (73)", 73, 73, 73, -1, true, kXgOnly},
    {"&Brightness (74)", 74, 74, 74, -1, true, kXgOnly},
    {"&Other Snd-Ctrls (75-79)", 75, 75, 79, -1, true, kNone},
    {"&Reverb (91)", 91, 91, 91, -1, true, kGmUp},
    {"&Tremolo (92)", 92, 92, 92, -1, true, kNone},
    {"&Chorus (93)", 93, 93, 93, -1, true, kGmUp},
    {"&Variation (94)", 94, 94, 94, -1, true, kXgOnly},
    {"P&haser (95)", 95, 95, 95, -1, true, kNone},
    {"&NRPNs", 98, 98, 98, -1, true, kXgOnly},
    {"RPNs", 100, 100, 100, -1, false, kGmUp},
}};

// Only the representative controller is read. If 64 is kept but 65 is not, the pedals box is on,
// and writing it back turns 65 on as well.
BoxStates BoxesFromTable(const std::array<bool, 128>& keepTable) {
  BoxStates boxes{};
  for (std::size_t i = 0; i < boxes.size(); ++i)
    boxes[i] = keepTable[static_cast<std::size_t>(kControllerBoxes[i].controller)];
  return boxes;
}

BoxStates PresetBoxes(ControllerPreset preset) {
  const auto column = static_cast<std::size_t>(preset);
  BoxStates boxes{};
  // A preset value outside the three columns gives all boxes off instead of reading past the
  // array.
  if (column >= 3) return boxes;
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i] = kControllerBoxes[i].preset[column];
  return boxes;
}

// Changes only entries that belong to a box; controller 2, for example, keeps its flag. The pedals
// box sets 64 to 67 alike, and the bank select box sets 0 and 32.
void WriteBoxesToTable(const BoxStates& boxes, std::array<bool, 128>& keepTable) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const ControllerBox& box = kControllerBoxes[i];
    const bool on = boxes[i];
    keepTable[static_cast<std::size_t>(box.controller)] = on;
    for (int c = box.firstEntry; c <= box.lastEntry; ++c) keepTable[static_cast<std::size_t>(c)] = on;
    // The -1 of a box without a second entry must be skipped, as the cast would turn it into a
    // huge index.
    if (box.secondEntry >= 0) keepTable[static_cast<std::size_t>(box.secondEntry)] = on;
  }
}
