#include "cli/cli_ui.h"

#include <cstdio>

std::string PlainText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string CliUi::NextPath() {
  if (paths.empty()) {
    EndProgressLine();
    std::fprintf(stderr, "%s\n", "The command asked for a file that its arguments do not name.");
    std::fflush(stderr);
    failed = true;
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
  EndProgressLine();
  std::fprintf(stderr, "%s\n", PlainText(message.text).c_str());
  std::fflush(stderr);
  if (message.icon == Icon::Error) failed = true;
  switch (message.buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: {
      if (answers.empty()) {
        failed = true;
        return Answer::No;
      }
      const Answer answer = answers.front();
      answers.pop_front();
      return answer;
    }
    case Buttons::RetryCancel:
      // Nobody is there to remove the cause: give up at once.
      failed = true;
      return Answer::Cancel;
  }
  return Answer::Cancel;
}

void CliUi::SetStatus(const std::string& text) {
  if (quietStatus || text.empty()) return;
  EndProgressLine();
  std::fprintf(statusStream, "%s\n", text.c_str());
  std::fflush(statusStream);
}

void CliUi::Progress(int done, int total) {
  if (!showProgress) return;
  std::fprintf(stderr, "\r%d/%d songs", done, total);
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
