#pragma once
// The command-line side of Ui: choosers answer from the command's arguments;
// messages, status texts and progress go to stderr, so that stdout holds only what
// a command was asked to print.
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/ui.h"
#include "common/file_io.h"

// The name the tool goes by in its help and at the start of every line on stderr.
inline const char* const kToolName = "tarrow-midi";

class CliUi : public Ui {
 public:
  // Answers for the choosers and for Yes/No questions, in the order the command
  // asks for them. A chooser or question that finds its queue empty fails the
  // run: the command asked for more than its arguments say.
  std::deque<std::string> paths;
  std::deque<Answer> answers;
  // The questions that are answered Yes when the queue is empty (those that
  // --force names, and the one of --overwrite-changed), and the option that
  // answers each: named in the line that says what was done, or after a
  // question that finds no answer (an error line: the run fails): "Not without
  // --force."
  std::vector<Question> answeredYes;
  std::map<Question, std::string> answeringOption;
  // Status texts are not printed (--quiet, or a view that alone is the output).
  bool quietStatus = false;
  // Detail lines are printed (--verbose).
  bool verbose = false;
  // When set, a folder chooser makes the folder its answer names, when the command
  // asks for it: after the command has checked its inputs, so that a command that
  // fails first or has nothing to write leaves no folder behind.
  Disk* folders = nullptr;
  // A progress line on stderr for batch runs.
  bool showProgress = false;
  // An error was shown, a save was given up or an answer was missing: the run fails.
  bool failed = false;

  std::string ChooseOpenPath(const std::string& filter) override;
  std::string ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                             const std::string& initialName) override;
  Answer ShowMessage(const Message& message) override;
  void SetStatus(const std::string& text) override;
  // Printed with the status lines when verbose.
  void Detail(const std::string& text) override;
  void Beep() override {}
  void SongListChanged() override {}
  void LibraryLoaded() override {}
  void Progress(int done, int total) override;

  // Prints an error (which fails the run) or a warning on stderr, about `file`
  // when it is not "".
  void Report(bool error, const std::string& file, const std::string& text);
  // Prints a status line on stderr unless status is quiet.
  void Note(const std::string& text);

  // Ends an unfinished progress line.
  void EndProgressLine();

 private:
  std::string NextPath();
  bool progressOpen_ = false;
};

// The lines a message is printed as. A line break after a heading ("Error saving
// file!"), inside a sentence (after a comma) or before the song a message is
// about ("Song ID: 05") joins the lines with a space; every
// other line (the songs of a list, a paragraph after a blank line) is a line of
// its own, indented by two spaces under the first. Blank lines are dropped.
std::vector<std::string> MessageLines(const std::string& text);

// A message as stderr shows it (without the final "\n"): "tarrow-midi: ",
// "error: " or "warning: ", the file it is about and ": " when it names one, then
// MessageLines of the text, joined by "\n".
std::string StderrLine(bool error, const std::string& file, const std::string& text);

// A question answered Yes by `option` as what was done: its last sentence, "Insert
// it anyway?", becomes "Inserted it anyway (--force)."
std::string AnsweredText(const std::string& question, const std::string& option);
