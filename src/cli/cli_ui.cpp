#include "cli/cli_ui.h"

#include <cstdio>

#include "app/commands.h"

namespace {

// A message's lines joined by single spaces, so one message stays one line.
std::string OneLine(const std::string& text) {
  std::string line;
  bool lineBreak = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      lineBreak = true;
      continue;
    }
    if (lineBreak && !line.empty()) line += ' ';
    lineBreak = false;
    line += c;
  }
  return line;
}

}  // namespace

std::string StderrLine(bool error, const std::string& file, const std::string& text) {
  std::string line = std::string(kToolName) + ": " + (error ? "error: " : "warning: ");
  if (!file.empty()) line += file + ": ";
  return line + OneLine(text);
}

void CliUi::Report(bool error, const std::string& file, const std::string& text) {
  EndProgressLine();
  std::fprintf(stderr, "%s\n", StderrLine(error, file, text).c_str());
  std::fflush(stderr);
  if (error) failed = true;
}

std::string CliUi::NextPath() {
  if (paths.empty()) {
    Report(true, "", "The command asked for a file that its arguments do not name.");
    return {};
  }
  std::string path = paths.front();
  paths.pop_front();
  return path;
}

std::string CliUi::ChooseOpenPath(const std::string& filter) {
  (void)filter;
  return NextPath();
}

std::string CliUi::ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                                  const std::string& initialName) {
  (void)filter;
  (void)directoryMode;
  (void)title;
  (void)initialName;
  return NextPath();
}

Answer CliUi::ShowMessage(const Message& message) {
  // Nobody is there to retry a file that cannot be written: the tool gives up at
  // once, so that box is the run's error.
  // A question that the arguments do not answer is answered No, and fails the run.
  // A note that tells what a command did is no warning: it goes with the status
  // lines, and -q drops it as it drops them.
  if (message.icon == Icon::Information && message.buttons == Buttons::Ok) {
    SetStatus(OneLine(message.text));
    return Answer::Ok;
  }
  const bool unanswered = message.buttons == Buttons::YesNo && answers.empty() && !answerYes;
  const bool error = message.icon == Icon::Error || message.buttons == Buttons::RetryCancel || unanswered;
  std::string text = message.text;
  if (unanswered && !unansweredNote.empty()) text += " " + unansweredNote;
  Report(error, message.file, text);
  switch (message.buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: {
      if (unanswered) return Answer::No;
      if (answers.empty()) return Answer::Yes;
      const Answer answer = answers.front();
      answers.pop_front();
      return answer;
    }
    case Buttons::RetryCancel: return Answer::Cancel;
  }
  return Answer::Cancel;
}

void CliUi::SetStatus(const std::string& text) {
  // Nobody cancelled: the tool gave up on a file it cannot write, and said why.
  if (text == kSaveCancelledStatus) return;
  if (quietStatus || text.empty()) return;
  EndProgressLine();
  std::fprintf(statusStream, "%s\n", text.c_str());
  std::fflush(statusStream);
}

void CliUi::Progress(int done, int total) {
  if (!showProgress) return;
  std::fprintf(stderr, "\r%s: %d/%d songs", kToolName, done, total);
  std::fflush(stderr);
  progressOpen_ = true;
  if (done >= total) EndProgressLine();
}

void CliUi::EndProgressLine() {
  if (!progressOpen_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  progressOpen_ = false;
}
