#pragma once
// The command-line side of Ui: choosers answer from the command's arguments,
// messages go to stderr, status texts to stdout.
#include <cstdio>
#include <deque>
#include <string>

#include "app/ui.h"

// The name the tool goes by in its help and at the start of every line on stderr.
inline const char* const kToolName = "tarrow-midi";

class CliUi : public Ui {
 public:
  // Answers for the choosers and for Yes/No questions, in the order the command
  // asks for them. A chooser or question that finds its queue empty fails the
  // run: the command asked for more than its arguments say.
  std::deque<std::string> paths;
  std::deque<Answer> answers;
  // A question that finds the queue empty is answered Yes (--force).
  bool answerYes = false;
  // Said after a question that finds no answer (an error line: the run fails), e.g.
  // which option answers it.
  std::string unansweredNote;
  // Status texts are not printed (--quiet, or a listing that alone goes to stdout).
  bool quietStatus = false;
  // Where status texts go: stdout, or stderr while a file is written to stdout.
  std::FILE* statusStream = stdout;
  // A progress line on stderr for batch runs.
  bool showProgress = false;
  // An error was shown, a save was given up or an answer was missing: the run fails.
  bool failed = false;

  std::string ChooseOpenPath(const std::string& filter) override;
  std::string ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                             const std::string& initialName) override;
  Answer ShowMessage(const Message& message) override;
  void SetStatus(const std::string& text) override;
  void Beep() override {}
  void SongListChanged() override {}
  void LibraryLoaded() override {}
  void Progress(int done, int total) override;

  // Prints a line on stderr: an error (which fails the run) or a warning, about
  // `file` when it is not "".
  void Report(bool error, const std::string& file, const std::string& text);

  // Ends an unfinished progress line.
  void EndProgressLine();

 private:
  std::string NextPath();
  bool progressOpen_ = false;
};

// A message as one line on stderr (without its "\n"): "tarrow-midi: ", "error: "
// or "warning: ", the file it is about and ": " when it names one, then the text
// with its line breaks as spaces.
std::string StderrLine(bool error, const std::string& file, const std::string& text);
