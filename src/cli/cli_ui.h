#pragma once
// The command-line side of Ui: choosers answer from the command's arguments,
// messages go to stderr, status texts to stdout.
#include <cstdio>
#include <deque>
#include <string>

#include "app/ui.h"

class CliUi : public Ui {
 public:
  // Answers for the choosers and for Yes/No questions, in the order the command
  // asks for them. A chooser or question that finds its queue empty fails the
  // run: the command asked for more than its arguments say.
  std::deque<std::string> paths;
  std::deque<Answer> answers;
  // Status texts are not printed (the listing alone goes to stdout).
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

  // Ends an unfinished progress line.
  void EndProgressLine();

 private:
  std::string NextPath();
  bool progressOpen_ = false;
};

// Message text as printed: CR LF line breaks become the platform's.
std::string PlainText(const std::string& text);
