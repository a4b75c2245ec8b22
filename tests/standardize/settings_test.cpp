/*
 * Checks the translation between the controller check boxes and the 128-entry keep table in both
 * directions. PresetBoxes supplies box states, WriteBoxesToTable stores them in a table, and
 * BoxesFromTable reads them back. The rule behind most cases is that writing sets or clears the
 * entries belonging to a box and leaves the others as they were, so the result depends on the
 * table one starts from. That is why the tests begin with all-true, all-false or start-up tables.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <set>
#include <string>

#include "standardize/settings.h"
#include "standardize/standardizer.h"

namespace {

using Table = std::array<bool, 128>;

// Entries not listed are false, because t is value-initialized. The numbers must lie in 0 to 127,
// as operator[] does no range check.
Table TableOf(std::initializer_list<int> trueEntries) {
  Table t{};
  for (int c : trueEntries) t[static_cast<std::size_t>(c)] = true;
  return t;
}

// Reduces the states to box indices, not controller numbers, so that a failed comparison prints a
// short list.
std::set<int> CheckedBoxes(const BoxStates& boxes) {
  std::set<int> out;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i]) out.insert(static_cast<int>(i));
  return out;
}

TEST(ControllerBoxes, CaptionsAndGreyedBoxes) {
  EXPECT_EQ(kControllerBoxes[6].caption, "&Sound Variation (70) ");  // ends with a blank
  EXPECT_EQ(kControllerBoxes[0].caption, "Ban&k Select (0/32)");
  EXPECT_EQ(kControllerBoxes[18].caption, "RPNs");
  std::set<int> greyed;
  for (std::size_t i = 0; i < kControllerBoxes.size(); ++i)
    if (!kControllerBoxes[i].enabled) greyed.insert(static_cast<int>(i));
  EXPECT_EQ(greyed, (std::set<int>{2, 3, 18}));
}

TEST(ControllerBoxes, StartUpTableOpensWithItsBoxes) {
  const BoxStates boxes = BoxesFromTable(StandardizeOptions::DefaultControllerKeepTable());
  EXPECT_EQ(CheckedBoxes(boxes), (std::set<int>{0, 1, 2, 3, 4, 5, 12, 14, 18}));
  // OK without a change gives the start-up table back.
  Table table{};
  // Writing into an all-false table makes this strict: a start-up entry that is true but belongs
  // to no box would be missing from the result.
  WriteBoxesToTable(boxes, table);
  EXPECT_EQ(table, StandardizeOptions::DefaultControllerKeepTable());
}

struct PresetCase {
  ControllerPreset preset;
  // Holds for a table that was the start-up table before; the test adjusts it for the all-true
  // start.
  Table expected;  // the whole table after the preset and OK
};

class PresetThenOk : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetThenOk, WritesExactlyThePresetsEntries) {
  const PresetCase& pc = GetParam();
  // Start from a table with every entry true: OK must clear the unchecked boxes' entries
  // and leave 99, 101 and the entries without a box alone.
  Table table{};
  table.fill(true);
  WriteBoxesToTable(PresetBoxes(pc.preset), table);
  // After the all-true start, an entry without a box must still be true, so the expectation is
  // raised for exactly those entries.
  Table expected = pc.expected;
  for (std::size_t c = 0; c < 128; ++c) {
    bool hasBox = false;
    for (const ControllerBox& box : kControllerBoxes) {
      const int n = static_cast<int>(c);
      // A box can own its controller, a second entry and a range. Bank select, for instance,
      // covers 0 and 32, and another box covers 64 to 67.
      if (n == box.controller || n == box.secondEntry || (n >= box.firstEntry && n <= box.lastEntry)) hasBox = true;
    }
    if (!hasBox) expected[c] = true;
  }
  EXPECT_EQ(table, expected);
  EXPECT_TRUE(table[99]);   // untouched
  EXPECT_TRUE(table[101]);  // untouched

  // From the start-up table the entries without a box stay false.
  Table fresh = StandardizeOptions::DefaultControllerKeepTable();
  WriteBoxesToTable(PresetBoxes(pc.preset), fresh);
  EXPECT_EQ(fresh, pc.expected);
}

// FM leaves both 98 and 100 false, GM keeps only 100, and GsXg keeps both.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetThenOk,
    ::testing::Values(PresetCase{ControllerPreset::FM, TableOf({7, 10, 64, 65, 66, 67})},
                      PresetCase{ControllerPreset::GM, TableOf({1, 7, 10, 11, 64, 65, 66, 67, 91, 93, 100})},
                      PresetCase{ControllerPreset::GsXg,
                                 TableOf({0, 1, 7, 10, 11, 32, 64, 65, 66, 67, 71, 72, 73, 74, 91, 93, 94, 98, 100})}));

// Box 18 is greyed, so its state comes from the table or a preset. FM stores false in entry 100,
// and reading the table back then shows the box unchecked; the other two presets check it again.
TEST(ControllerBoxes, FmTurnsTheGreyedRpnBoxOffUntilAnotherPreset) {
  Table table = StandardizeOptions::DefaultControllerKeepTable();
  WriteBoxesToTable(PresetBoxes(ControllerPreset::FM), table);
  EXPECT_FALSE(BoxesFromTable(table)[18]);
  EXPECT_FALSE(table[100]);
  EXPECT_TRUE(PresetBoxes(ControllerPreset::GM)[18]);
  EXPECT_TRUE(PresetBoxes(ControllerPreset::GsXg)[18]);
}

TEST(ControllerBoxes, MultiEntryBoxesWriteAllTheirEntries) {
  struct Case {
    std::size_t box;
    std::initializer_list<int> entries;
  };
  for (const Case& c : {Case{0, {0, 32}}, Case{5, {64, 65, 66, 67}}, Case{11, {75, 76, 77, 78, 79}}}) {
    SCOPED_TRACE(c.box);
    // Only one box is checked and the table starts all false, so an entry written by another box
    // would show up in the comparison.
    BoxStates boxes{};
    boxes[c.box] = true;
    Table table{};
    WriteBoxesToTable(boxes, table);
    EXPECT_EQ(table, TableOf(c.entries));

    // Unchecked clears all of them again.
    boxes[c.box] = false;
    WriteBoxesToTable(boxes, table);
    EXPECT_EQ(table, Table{});
  }
}

// No box owns 99 or 101, so they keep the false they started with, while their partners 98 and 100
// are written.
TEST(ControllerBoxes, AllBoxesCheckedNeverWrites99Or101) {
  BoxStates boxes{};
  boxes.fill(true);
  Table table{};
  WriteBoxesToTable(boxes, table);
  EXPECT_FALSE(table[99]);
  EXPECT_FALSE(table[101]);
  EXPECT_TRUE(table[98]);
  EXPECT_TRUE(table[100]);
}

}  // namespace
