/*
 * Checks the working copy of the loop count, from loading it out of the options to storing it
 * back. LoopSetLoad fills the model, then keys, arrow steps or typed text change its value and
 * text together within 1 to 255, and the options keep their old count until LoopSetConfirm. The
 * tests start from Loaded, which puts a chosen count through that same load.
 */
#include "app/window/loop_set_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The count is narrowed to eight bits, so callers must stay within 0 to 255; 256 would arrive as
// 0.
LoopSetModel Loaded(int count) {
  ConversionOptions options;
  options.exportLoopCount = static_cast<std::uint8_t>(count);
  LoopSetModel model;
  LoopSetLoad(model, options);
  return model;
}

TEST(LoopSetModel, LoadShowsTheCountWithTheCursorAtTheStart) {
  LoopSetModel model = Loaded(2);
  EXPECT_EQ(model.value, 2);
  EXPECT_EQ(model.text, "2");
  EXPECT_EQ(model.cursor, 0);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct KeyCase {
  const char* name;
  int start;
  std::vector<LoopKey> keys;
  int expected;
};

class LoopSetKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LoopSetKeys, CountingKeysStayInOneTo255AndAreConsumed) {
  const KeyCase& c = GetParam();
  LoopSetModel model = Loaded(c.start);
  // A counting key is reported as consumed even when the value is already at its limit and does
  // not move.
  for (LoopKey key : c.keys) EXPECT_TRUE(LoopSetKey(model, key, false));
  EXPECT_EQ(model.value, c.expected);
  EXPECT_EQ(model.text, std::to_string(c.expected));
}

// A page key moves by ten and the result is then clamped: 2 goes to 12 and 22, 250 + 10 stops at
// 255, and 5 - 10 stops at 1. From 11 the step lands on 1 without clamping.
INSTANTIATE_TEST_SUITE_P(Sequences, LoopSetKeys,
                         ::testing::Values(KeyCase{"PageUpTwiceFrom2", 2, {LoopKey::PageUp, LoopKey::PageUp}, 22},
                                           KeyCase{"PageDownFrom5", 5, {LoopKey::PageDown}, 1},
                                           KeyCase{"DownAt1", 1, {LoopKey::Down}, 1},
                                           KeyCase{"UpAt255", 255, {LoopKey::Up}, 255},
                                           KeyCase{"PageUpFrom250", 250, {LoopKey::PageUp}, 255},
                                           KeyCase{"PageDownAt1", 1, {LoopKey::PageDown}, 1},
                                           KeyCase{"UpDownUp", 7, {LoopKey::Up, LoopKey::Down, LoopKey::Up}, 8},
                                           KeyCase{"PageDownFrom11", 11, {LoopKey::PageDown}, 1}),
                         [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

TEST(LoopSetModel, KeysWithAModifierOrOtherKeysPass) {
  LoopSetModel model = Loaded(9);
  // With a modifier held, even a counting key is left unconsumed and the value stays put.
  EXPECT_FALSE(LoopSetKey(model, LoopKey::Up, true));
  EXPECT_FALSE(LoopSetKey(model, LoopKey::PageDown, true));
  EXPECT_FALSE(LoopSetKey(model, LoopKey::Other, false));
  EXPECT_EQ(model.value, 9);
}

TEST(LoopSetModel, StepCountsUpWithTheUpArrowAndIsClamped) {
  LoopSetModel model = Loaded(254);
  EXPECT_FALSE(LoopSetStep(model, 0));  // the bar set back to 0 does nothing
  // The sign is reversed against the count: -1 raises it and 1 lowers it. A step at a limit still
  // returns true, so the result means the step was taken up, not that the value changed.
  EXPECT_TRUE(LoopSetStep(model, -1));
  EXPECT_EQ(model.value, 255);
  EXPECT_TRUE(LoopSetStep(model, -1));
  EXPECT_EQ(model.value, 255);
  model = Loaded(1);
  EXPECT_TRUE(LoopSetStep(model, 1));
  EXPECT_EQ(model.value, 1);
  model = Loaded(3);
  EXPECT_TRUE(LoopSetStep(model, 1));
  EXPECT_EQ(model.text, "2");
}

struct CommitCase {
  const char* typed;
  int expected;  // the working value afterwards, from a start of 4
};

class LoopSetCommits : public ::testing::TestWithParam<CommitCase> {};

TEST_P(LoopSetCommits, OnlyOneTo255IsTakenAnythingElseRevertsTheText) {
  LoopSetModel model = Loaded(4);
  LoopSetCommit(model, GetParam().typed);
  EXPECT_EQ(model.value, GetParam().expected);
  // The text is rebuilt from the value, so an accepted "007" shows as "7" and a refused "300"
  // shows the 4 from before.
  EXPECT_EQ(model.text, std::to_string(GetParam().expected));
  EXPECT_EQ(model.cursor, 0);
}

// The last case does not fit in 32 bits, so it must be refused without wrapping round to some
// number in range.
INSTANTIATE_TEST_SUITE_P(Texts, LoopSetCommits,
                         ::testing::Values(CommitCase{"7", 7}, CommitCase{"300", 4}, CommitCase{"0", 4},
                                           CommitCase{"", 4}, CommitCase{"255", 255}, CommitCase{"256", 4},
                                           CommitCase{"007", 7}, CommitCase{"1a", 4}, CommitCase{"-5", 4},
                                           CommitCase{"99999999999", 4}));

TEST(LoopSetModel, FilterPassesDigitsAndControlCharactersOnly) {
  for (char c : std::string("0123456789")) EXPECT_TRUE(LoopSetAcceptsChar(static_cast<std::uint32_t>(c))) << c;
  for (std::uint32_t code : {8u, 13u, 27u}) EXPECT_TRUE(LoopSetAcceptsChar(code)) << code;
  // 47 and 58 are the direct neighbours of the digits, which run from 48 to 57, so a range that is
  // off by one at either end fails here. The last two codes lie outside ASCII.
  for (std::uint32_t code : {32u, 43u, 45u, 46u, 47u, 58u, 65u, 97u, 0xE9u, 0x20ACu})
    EXPECT_FALSE(LoopSetAcceptsChar(code)) << code;
}

TEST(LoopSetModel, ConfirmStoresTheWorkingValueAndTheCaptionFollows) {
  ConversionOptions options;
  EXPECT_EQ(LoopMenuCaption(options), "&Loops: 2 ...");
  LoopSetModel model;
  LoopSetLoad(model, options);
  LoopSetCommit(model, "1");
  // The commit changes only the model. The caption reads the options, so it can change only after
  // the confirm below.
  EXPECT_EQ(options.exportLoopCount, 2);  // nothing stored before OK
  LoopSetConfirm(model, options);
  EXPECT_EQ(options.exportLoopCount, 1);
  EXPECT_EQ(LoopMenuCaption(options), "&Loops: 1 ...");
}

}  // namespace
