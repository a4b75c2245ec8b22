// The command-line Ui: answers come from the arguments, and a run whose command
// asks for more than they give fails instead of carrying on as if cancelled.
#include <gtest/gtest.h>

#include "cli/cli_ui.h"

namespace {

TEST(CliUi, ChoosersTakeThePathsInOrderAndFailTheRunWhenTheyRunDry) {
  CliUi ui;
  ui.paths = {"in.mid", "out.bin"};
  EXPECT_EQ(ui.ChooseOpenPath("Standard MIDI Files (*.mid)|*.mid"), "in.mid");
  EXPECT_EQ(ui.ChooseSavePath("Tarrow Binary MIDIs (*.bin)|*.bin", false, "", "in"), "out.bin");
  EXPECT_FALSE(ui.failed);
  EXPECT_EQ(ui.ChooseSavePath("Tarrow Binary MIDIs (*.bin)|*.bin", false, "", "in"), "");
  EXPECT_TRUE(ui.failed);
}

TEST(CliUi, BoxesAnswerAndMarkTheRun) {
  struct Case {
    const char* name;
    Message message;
    bool queueYes;  // a Yes waits in the answers
    Answer answer;
    bool failed;
  };
  const Case cases[] = {
      {"error", {"Wrong DLL!", Icon::Error, Buttons::Ok}, false, Answer::Ok, true},
      {"warning with OK", {"Note", Icon::Warning, Buttons::Ok}, false, Answer::Ok, false},
      {"retry box gives up", {"Error saving file!", Icon::Warning, Buttons::RetryCancel}, false, Answer::Cancel, true},
      {"question answered", {"Go on?", Icon::Question, Buttons::YesNo}, true, Answer::Yes, false},
      {"question not answered", {"Go on?", Icon::Question, Buttons::YesNo}, false, Answer::No, true},
  };
  for (const Case& c : cases) {
    CliUi ui;
    if (c.queueYes) ui.answers.push_back(Answer::Yes);
    EXPECT_EQ(ui.ShowMessage(c.message), c.answer) << c.name;
    EXPECT_EQ(ui.failed, c.failed) << c.name;
    EXPECT_TRUE(ui.answers.empty()) << c.name;
  }
}

TEST(CliUi, StderrLinesNameTheToolTheKindAndTheFile) {
  const struct {
    bool error;
    const char* file;
    const char* text;
    const char* line;
  } cases[] = {
      {true, "songs/FM_05.mid", "Track 0 is invalid!", "tarrow-midi: error: songs/FM_05.mid: Track 0 is invalid!"},
      {false, "a.mid", "Note", "tarrow-midi: warning: a.mid: Note"},
      {true, "", "Error decompressing data!", "tarrow-midi: error: Error decompressing data!"},
      // A line break of the window's text becomes a space: one message, one line.
      {true, "x.mid", "Error converting MID -> BIN!\r\nSong ID: 05",
       "tarrow-midi: error: x.mid: Error converting MID -> BIN! Song ID: 05"},
      {true, "o.dll", "Error saving file!\nError 28: No space left on device",
       "tarrow-midi: error: o.dll: Error saving file! Error 28: No space left on device"},
      {true, "", "Trailing break\r\n", "tarrow-midi: error: Trailing break"},
  };
  for (const auto& c : cases) EXPECT_EQ(StderrLine(c.error, c.file, c.text), c.line) << c.text;
}

}  // namespace
