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
      // A line break after a heading, in a sentence or before the song id becomes
      // a space: one message, one line.
      {true, "x.mid", "Error converting MID -> BIN!\r\nSong ID: 05",
       "tarrow-midi: error: x.mid: Error converting MID -> BIN! Song ID: 05"},
      {true, "o.dll", "Error saving file!\nError 28: No space left on device",
       "tarrow-midi: error: o.dll: Error saving file! Error 28: No space left on device"},
      {false, "a.mid", "I don't know which crappy MIDI program you use,\r\nbut it generates bad MIDI Headers!",
       "tarrow-midi: warning: a.mid: I don't know which crappy MIDI program you use, but it generates bad MIDI "
       "Headers!"},
      {true, "", "The loop end lies past the song's end.\r\nSong ID: 08",
       "tarrow-midi: error: The loop end lies past the song's end. Song ID: 08"},
      {true, "", "Trailing break\r\n", "tarrow-midi: error: Trailing break"},
      // A list, and a paragraph after a blank line, are lines of their own under it.
      {false, "pack/manifest.json",
       "The mod pack was made from other songs than this library holds:\r\nFM 04 Desert Stage\r\nGM 44 Finale"
       "\r\n\r\nApply the pack anyway?",
       "tarrow-midi: warning: pack/manifest.json: The mod pack was made from other songs than this library holds:\n"
       "  FM 04 Desert Stage\n  GM 44 Finale\n  Apply the pack anyway?"},
      {true, "", "Cannot load X (x.so)!\r\nInstall the Debian package x1.\r\nx.so: file too short",
       "tarrow-midi: error: Cannot load X (x.so)! Install the Debian package x1.\n  x.so: file too short"},
  };
  for (const auto& c : cases) EXPECT_EQ(StderrLine(c.error, c.file, c.text), c.line) << c.text;
}

// A question that an option answered is told as what was done.
TEST(CliUi, AnsweredQuestionsSayWhatWasDone) {
  const struct {
    const char* question;
    const char* done;
  } cases[] = {
      {"File x.bin is not a valid BIN sequence (too short). Insert it anyway?",
       "File x.bin is not a valid BIN sequence (too short). Inserted it anyway (--force)."},
      {"File a.mid is a MIDI file, not a music library. Replace it anyway?",
       "File a.mid is a MIDI file, not a music library. Replaced it anyway (--force)."},
      {"File o.dll was changed on disk after it was loaded. Save over it anyway?",
       "File o.dll was changed on disk after it was loaded. Saved over it anyway (--force)."},
      {"Made from others:\r\nFM 04\r\n\r\nApply the pack anyway?",
       "Made from others:\r\nFM 04\r\n\r\nApplied the pack anyway (--force)."},
      {"Compress it anyway?", "Compressed it anyway (--force)."},
      {"Not a question.", "Not a question."},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsweredText(c.question, "--force"), c.done) << c.question;
  // Printed as a warning, the run going on.
  CliUi ui;
  ui.answeredYes = {Question::InvalidInput};
  ui.answeringOption = {{Question::InvalidInput, "--force"}, {Question::ChangedOnDisk, "--overwrite-changed"}};
  EXPECT_EQ(ui.ShowMessage(QuestionBox("Go on?", Question::InvalidInput)), Answer::Yes);
  EXPECT_FALSE(ui.failed);
  // A question of another name is not answered by it: No, the run fails, and the
  // line names the option that answers it.
  EXPECT_EQ(ui.ShowMessage(QuestionBox("Save over it anyway?", Question::ChangedOnDisk)), Answer::No);
  EXPECT_TRUE(ui.failed);
}

}  // namespace
