#include "cli/cli_ui.h"

#include <algorithm>
#include <cstdio>

#include "app/commands.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The past of a question's verb: "Insert" "Inserted", "Save" "Saved", "Apply" "Applied".
std::string Past(std::string verb) {
  if (verb.empty()) return verb;
  const char last = verb.back();
  if (last == 'e') return verb + "d";
  if (last == 'y' && verb.size() > 1 && std::string("aeiou").find(verb[verb.size() - 2]) == std::string::npos)
    return verb.substr(0, verb.size() - 1) + "ied";
  return verb + "ed";
}

}  // namespace

std::vector<std::string> MessageLines(const std::string& text) {
  std::vector<std::string> lines;
  bool paragraph = false;  // a blank line came before this one
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string part = Trimmed(text.substr(start, end - start));
    if (part.empty()) {
      paragraph = !lines.empty();
    } else if (!paragraph && !lines.empty() &&
               (lines.back().back() == '!' || lines.back().back() == ',' || part.rfind("Song ID:", 0) == 0)) {
      lines.back() += " " + part;
    } else {
      lines.push_back(part);
      paragraph = false;
    }
    if (end >= text.size()) break;
    // "\r\n" is one break.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::string StderrLine(bool error, const std::string& file, const std::string& text) {
  std::string out = std::string(kToolName) + ": " + (error ? "error: " : "warning: ");
  if (!file.empty()) out += file + ": ";
  const std::vector<std::string> lines = MessageLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n  ") + lines[i];
  return out;
}

std::string AnsweredText(const std::string& question, const std::string& option) {
  std::string text = question;
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  if (text.empty() || text.back() != '?') return text;
  // The question is the last sentence: after the last ". ", "! " or line break.
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') start = i + 1;
    if ((c == '.' || c == '!' || c == ':') && IsSpace(text[i + 1])) start = i + 2;
  }
  const std::string asked = text.substr(start, text.size() - 1 - start);
  const std::size_t space = asked.find(' ');
  const std::string verb = asked.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : asked.substr(space);
  const std::string by = option.empty() ? "" : " (" + option + ")";
  return text.substr(0, start) + Past(verb) + rest + by + ".";
}

void CliUi::Report(bool error, const std::string& file, const std::string& text) {
  EndProgressLine();
  std::fprintf(stderr, "%s\n", StderrLine(error, file, text).c_str());
  std::fflush(stderr);
  if (error) failed = true;
}

void CliUi::Note(const std::string& text) {
  if (quietStatus || text.empty()) return;
  EndProgressLine();
  const std::vector<std::string> lines = MessageLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) std::fprintf(stderr, "%s%s\n", i == 0 ? "" : "  ", lines[i].c_str());
  std::fflush(stderr);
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
  (void)title;
  (void)initialName;
  std::string path = NextPath();
  if (!path.empty() && directoryMode && folders) {
    const std::string folder = FolderPart(path);
    FileError error;
    if (!folder.empty() && !folders->CreateFolders(folder, &error)) {
      Report(true, folder, FileErrorMessage(kFolderErrorHeading, error));
      return {};
    }
  }
  return path;
}

Answer CliUi::ShowMessage(const Message& message) {
  // A note that tells what a command did is no warning: it goes with the status
  // lines, and -q drops it as it drops them.
  if (message.icon == Icon::Information && message.buttons == Buttons::Ok) {
    Note(ShownText(message));
    return Answer::Ok;
  }
  // Nobody is there to retry a file that cannot be written: the tool gives up at
  // once, so that box is the run's error.
  // A question that the arguments do not answer is answered No, and fails the run.
  const bool question = message.buttons == Buttons::YesNo;
  const bool answerYes = std::find(answeredYes.begin(), answeredYes.end(), message.question) != answeredYes.end();
  const bool unanswered = question && answers.empty() && !answerYes;
  const bool error = message.icon == Icon::Error || message.buttons == Buttons::RetryCancel || unanswered;
  const auto option = answeringOption.find(message.question);
  const std::string by = option != answeringOption.end() ? option->second : std::string();
  std::string text = ShownText(message);
  if (unanswered && !by.empty()) text += " Not without " + by + ".";
  // Answered by an option: what was done, not the question.
  if (question && !unanswered && answers.empty()) text = AnsweredText(text, by);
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
  Note(text);
}

void CliUi::Detail(const std::string& text) {
  if (verbose) Note(text);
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
