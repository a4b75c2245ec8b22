// The pieces of the command line that the end-to-end tests reach only through
// their messages: the nearest name, the numbers, the forms of the positional
// arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/parser.h"

namespace {

TEST(NearestName, OffersANameOnlyWhenItIsClose) {
  const std::vector<std::string> names = {"--loop", "--loops", "--loop-ctrl111", "--json", "--force", "-o", "-q"};
  const struct {
    const char* typed;
    const char* offered;
  } cases[] = {
      {"--lop", "--loop"},                // a letter missing
      {"--loopps", "--loops"},            // one too many
      {"--loosp", ""},                    // as near to two names
      {"--josn", "--json"},               // two swapped
      {"--froce", "--force"},             //
      {"--loop-ctrl", "--loop-ctrl111"},  // the start of one name only
      {"--lo", ""},                       // the start of several, and too short to guess
      {"-x", ""},                         // a short name is near every other one
      {"--frobnicate", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestName(c.typed, names), c.offered) << c.typed;
  EXPECT_EQ(UnknownOptionText("--lop=3", names), "unknown option '--lop'; did you mean '--loop'?");
  EXPECT_EQ(UnknownOptionText("--zzz", names), "unknown option '--zzz'");
}

TEST(CheckReal, TakesFiniteDecimalsInRangeOnly) {
  const struct {
    const char* value;
    const char* error;  // "" when taken
  } cases[] = {
      {"8", ""},
      {"0", ""},
      {"600", ""},
      {"1.5", ""},
      {"0.25", ""},
      {"nan", "'nan' is not a number"},
      {"NaN", "'NaN' is not a number"},
      {"inf", "'inf' is not a number"},
      {"-inf", "'-inf' is not a number"},
      {"1e999", "'1e999' is not a number"},
      {"1e1", "'1e1' is not a number"},
      {"0x10", "'0x10' is not a number"},
      {"", "'' is not a number"},
      {" 8", "' 8' is not a number"},
      {"8s", "'8s' is not a number"},
      {"-1", "'-1' is out of range 0 to 600"},
      {"600.5", "'600.5' is out of range 0 to 600"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckReal(c.value, 0, 600), c.error) << c.value;
}

// A subcommand of the forms LIBRARY SONG OUTPUT and FILE OUTPUT, as render has them.
struct Forms : ::testing::Test {
  Forms() {
    line.forms = {{{"LIBRARY", "", Slot::Library}, {"SONG", "", Slot::Song}, {"OUTPUT", "", Slot::Output}},
                  {{"FILE", "", Slot::Input}, {"OUTPUT", "", Slot::Output}}};
  }
  std::string Take(std::vector<std::string> words, bool inputOption = false) {
    line.words = std::move(words);
    line.inputOption = inputOption;
    args = Args{};
    return TakePositionals(line, args);
  }
  CommandLine line;
  Args args;
};

TEST_F(Forms, TheNumberOfWordsPicksTheForm) {
  EXPECT_EQ(Take({"lib.dll", "010", "out.wav"}), "");
  EXPECT_EQ(args.library, "lib.dll");
  EXPECT_EQ(args.song, 10);
  EXPECT_EQ(args.output, "out.wav");
  EXPECT_FALSE(args.OfFile());
  EXPECT_EQ(Take({"song.mid", "out.wav"}), "");
  EXPECT_EQ(args.input, "song.mid");
  EXPECT_EQ(args.output, "out.wav");
  EXPECT_TRUE(args.OfFile());
  // --input FILE: only OUTPUT is left to give.
  EXPECT_EQ(Take({"out.wav"}, true), "");
  EXPECT_EQ(args.output, "out.wav");
}

TEST_F(Forms, ErrorsNameWhatIsMissingOrTooMuch) {
  const std::string forms = " (give LIBRARY SONG OUTPUT, or FILE OUTPUT)";
  EXPECT_EQ(Take({}), "FILE and OUTPUT are missing" + forms);
  EXPECT_EQ(Take({"song.mid"}), "OUTPUT is missing" + forms);
  EXPECT_EQ(Take({"a", "b", "c", "d"}), "unexpected argument 'd'" + forms);
  EXPECT_EQ(Take({"lib.dll", "112", "o.wav"}), "SONG: '112' is out of range 0 to 111");
  EXPECT_EQ(Take({"", "o.wav"}), "FILE: a path must not be empty");
  // A library given where FILE goes is a LIBRARY whose SONG was left out.
  EXPECT_EQ(Take({"MIDIOUT.DLL", "o.wav"}), "SONG is missing" + forms);
  EXPECT_EQ(Take({"MIDIOUT.DLL"}), "SONG and OUTPUT are missing" + forms);
  EXPECT_EQ(Take({"MIDIOUT.DLL", "4"}), "OUTPUT is missing" + forms);
  EXPECT_EQ(Take({"MIDIOUT.DLL", "4", "o.wav", "x"}), "unexpected argument 'x'" + forms);
  EXPECT_EQ(Take({"a", "o.wav"}, true), "unexpected argument 'o.wav'");
}

TEST(Positional, AFolderIsNeverAStream) {
  Args args;
  EXPECT_EQ(StorePositional({"FOLDER", "", Slot::Folder}, "-", args),
            "FOLDER: '-' is no folder (standard input and output are single files)");
  EXPECT_EQ(StorePositional({"PACK", "", Slot::Pack}, "-", args),
            "PACK: '-' is no folder (standard input and output are single files)");
  EXPECT_EQ(StorePositional({"OUTPUT", "", Slot::Output}, "-", args), "");
  EXPECT_EQ(StorePositional({"LOOP", "", Slot::Loop}, "auto", args).rfind("LOOP: ", 0), 0u);
  EXPECT_EQ(StorePositional({"LOOP", "", Slot::Loop}, "2.3-5", args), "");
  EXPECT_EQ(args.loop.from.beat, 3);
}

TEST(SplitAtDoubleDash, WordsAfterItAreArgumentsWhateverTheyLookLike) {
  const SplitWords split = SplitAtDoubleDash({"tarrow-midi", "dump", "-q", "--", "-lib.dll", "--", "3"});
  EXPECT_EQ(split.options, (std::vector<std::string>{"tarrow-midi", "dump", "-q"}));
  EXPECT_EQ(split.positionals, (std::vector<std::string>{"-lib.dll", "--", "3"}));
}

}  // namespace
