/*
 * Checks how song ids become display names and how names become file names. SongName splits 112
 * ids into two groups of 56 that share one list of titles, and SafeFileName then replaces bytes
 * one for one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bank/song_bank.h"

namespace {

// Ids from 56 on count again from 0: 60 becomes piece 60 - 56 = 4, "GM 04". Ids outside 0 to 111
// give an empty name, not an error.
TEST(SongName, LetterPieceNumberAndTitle) {
  struct Case {
    int id;
    bool useLong;
    std::string expected;
  };
  const Case cases[] = {
      {0, false, "FM 00 " + std::string(ShortTitleList[0])},
      {9, true, "FM 09 " + std::string(LongTitleList[9])},
      {55, false, "FM 55 " + std::string(ShortTitleList[55])},
      {56, false, "GM 00 " + std::string(ShortTitleList[0])},
      {60, false, "GM 04 " + std::string(ShortTitleList[4])},
      {60, true, "GM 04 " + std::string(LongTitleList[4])},
      {111, true, "GM 55 " + std::string(LongTitleList[55])},
      {-1, false, ""},
      {112, true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SongName(c.id, c.useLong), c.expected) << c.id;
}

TEST(SongName, TitleListsKeepTheirLengthRules) {
  std::set<std::string_view> shortSeen, longSeen;
  for (std::size_t piece = 0; piece < ShortTitleList.size(); ++piece) {
    const std::string_view s = ShortTitleList[piece], l = LongTitleList[piece];
    EXPECT_GE(s.size(), 3u) << s;
    EXPECT_LE(s.size(), 14u) << s;
    EXPECT_GE(l.size(), 9u) << l;
    EXPECT_LE(l.size(), 35u) << l;
    // The long title is a longer form of the short one.
    EXPECT_TRUE(l.size() > s.size() && l.substr(0, s.size()) == s) << s << " / " << l;
    // Plain printable ASCII only, so one byte is one character and the length limits above hold
    // for both.
    for (char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << l;
    EXPECT_TRUE(shortSeen.insert(s).second) << "twice: " << s;
    EXPECT_TRUE(longSeen.insert(l).second) << "twice: " << l;
  }
}

TEST(SafeFileName, KeepsOnlyDigitsAndLettersBytewise) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"FM 04 x/y", "FM_04_x_y"},
      {"!?.-,;", "______"},
      {"09AZaz", "09AZaz"},
      {"/:@[`{", "______"},      // the neighbours of the kept ranges
      {"Caf\xC3\xA9", "Caf__"},  // every byte of a multi-byte character
      {std::string("a\0b", 3), "a_b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
  }
  // Replacing never shortens: each byte gives exactly one byte, for short and long titles alike.
  for (int id = 0; id < kSongCount; ++id) {
    const std::string name = SongName(id, id % 2 == 0);
    EXPECT_EQ(SafeFileName(name).size(), name.size());
  }
}

}  // namespace
