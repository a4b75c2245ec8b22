// Bars and beats: 4/4 without signatures, signatures on bar lines and inside a
// bar, and the time-signature data as a MIDI file holds it.
#include "sequence/bar_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using bin::BarBeat;
using bin::TimeSignature;

struct BarCase {
  const char* name;
  std::vector<TimeSignature> signatures;
  // Bar starts, 1-based: barStarts[k] is the tick of bar k + 1.
  std::vector<std::int64_t> barStarts;
  // Positions of ticks.
  std::vector<std::pair<std::int64_t, BarBeat>> positions;
};

// Division 96 throughout: a quarter is 96 ticks, an eighth 48.
std::vector<BarCase> BarCases() {
  return {
      {"no signature: 4/4", {}, {0, 384, 768, 1152}, {{0, {1, 1, 0}}, {383, {1, 4, 95}}, {400, {2, 1, 16}}}},
      {"3/4 from the start replaces 4/4", {{0, 3, 4}}, {0, 288, 576}, {{300, {2, 1, 12}}}},
      {"6/8 from bar 3: six eighth-note beats",
       {{768, 6, 8}},
       {0, 384, 768, 1056, 1344},
       {{767, {2, 4, 95}}, {768, {3, 1, 0}}, {768 + 5 * 48 + 1, {3, 6, 1}}, {1056, {4, 1, 0}}}},
      {"a signature inside bar 2 ends it early",
       {{576, 3, 4}},
       {0, 384, 576, 864},
       {{500, {2, 2, 20}}, {576, {3, 1, 0}}, {900, {4, 1, 36}}}},
      {"the same meter again changes nothing; the later of one tick wins",
       {{384, 4, 4}, {500, 4, 4}, {768, 2, 4}, {768, 5, 4}},
       {0, 384, 768, 1248},
       {{1248, {4, 1, 0}}}},
  };
}

class BarMapCases : public testing::TestWithParam<BarCase> {};

TEST_P(BarMapCases, BarStartsAndPositions) {
  const BarCase& c = GetParam();
  const bin::BarMap map = bin::MakeBarMap(96, c.signatures);
  for (std::size_t k = 0; k < c.barStarts.size(); ++k) {
    const auto bar = static_cast<std::int64_t>(k + 1);
    EXPECT_EQ(bin::BarStart(map, bar), c.barStarts[k]) << "bar " << bar;
    EXPECT_EQ(bin::PositionOf(map, c.barStarts[k]), (BarBeat{bar, 1, 0})) << "bar " << bar;
    EXPECT_EQ(bin::BarLineAtOrAfter(map, c.barStarts[k]), c.barStarts[k]) << "bar " << bar;
    if (k + 1 < c.barStarts.size()) {
      EXPECT_EQ(bin::BarLineAtOrAfter(map, c.barStarts[k] + 1), c.barStarts[k + 1]) << "inside bar " << bar;
    }
  }
  for (const auto& [tick, expected] : c.positions) EXPECT_EQ(bin::PositionOf(map, tick), expected) << "tick " << tick;
}

INSTANTIATE_TEST_SUITE_P(All, BarMapCases, testing::ValuesIn(BarCases()),
                         [](const testing::TestParamInfo<BarCase>& p) { return TestCaseName(p.param.name); });

TEST(BarMap, FixedBarsCountQuarterNotes) {
  const bin::BarMap three = bin::FixedBarMap(480, 3);
  EXPECT_EQ(bin::BarStart(three, 2), 1440);
  EXPECT_EQ(bin::PositionOf(three, 1440 + 480 + 7), (BarBeat{2, 2, 7}));
  // A beat count or division below 1 counts as 1; a negative tick as 0.
  const bin::BarMap odd = bin::FixedBarMap(0, 0);
  EXPECT_EQ(bin::BarStart(odd, 5), 4);
  EXPECT_EQ(bin::PositionOf(odd, -10), (BarBeat{1, 1, 0}));
  EXPECT_EQ(bin::BarStart(three, 0), 0);  // bar numbers below 1 count as 1
}

TEST(BarMap, TimeSignatureDataAsTheFileHoldsIt) {
  struct DataCase {
    std::vector<std::uint8_t> data;
    bool makesBars;
    TimeSignature expected;
  };
  const DataCase cases[] = {
      {{6, 3, 24, 8}, true, {10, 6, 8}},
      {{7, 2}, true, {10, 7, 4}},          // the clocks and 32nds do not matter
      {{3, 6, 0, 0}, true, {10, 3, 64}},   // 1/64 is the finest
      {{3, 7, 0, 0}, false, {}},           // 1/128: no bars of ours
      {{0, 2, 24, 8}, false, {}},          // no beats
      {{4}, false, {}},                    // too short
  };
  for (const DataCase& c : cases) {
    TimeSignature s;
    EXPECT_EQ(bin::ReadTimeSignature(c.data.data(), c.data.size(), 10, s), c.makesBars) << c.data.size();
    if (c.makesBars) {
      EXPECT_EQ(s, c.expected);
    }
  }
  TimeSignature untouched;
  EXPECT_FALSE(bin::ReadTimeSignature(nullptr, 4, 0, untouched));
}

}  // namespace
