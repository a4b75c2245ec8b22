/*
 * Answers choosers and boxes from the front of the test's queues, logging each call before it
 * looks for an answer, so that a call without one is on record too. An empty queue sets ranDry,
 * fails the running test without stopping it, and gives the answer that backs out: an empty path,
 * No or Cancel.
 */
#include "support/scripted_ui.h"

#include <gtest/gtest.h>

std::string ScriptedUi::ChooseOpenPath(const std::string& filter) {
  log.push_back("open: " + filter);
  if (paths.empty()) {
    ranDry = true;
    ADD_FAILURE() << "ScriptedUi: no path queued for the open chooser (" << filter << ")";
    return {};
  }
  std::string answer = paths.front();
  paths.pop_front();
  return answer;
}

std::string ScriptedUi::ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                                       const std::string& initialName) {
  log.push_back("save: " + filter + "|" + (directoryMode ? "1" : "0") + "|" + title + "|" + initialName);
  if (paths.empty()) {
    ranDry = true;
    ADD_FAILURE() << "ScriptedUi: no path queued for the save chooser (" << filter << ")";
    return {};
  }
  std::string answer = paths.front();
  paths.pop_front();
  return answer;
}

Answer ScriptedUi::ShowMessage(const Message& message) {
  log.push_back("message: " + ShownText(message));
  messages.push_back(message);
  // Runs before the queue is looked at, so the callback can still add the answer for this very
  // box.
  if (onMessage) onMessage(message);
  if (message.buttons == Buttons::Ok) return Answer::Ok;
  // Cancel rather than Retry: a command that tries again on Retry could otherwise ask without end.
  const Answer giveUp = message.buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
  if (answers.empty()) {
    ranDry = true;
    ADD_FAILURE() << "ScriptedUi: no answer queued for \"" << ShownText(message) << "\"";
    return giveUp;
  }
  Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

void ScriptedUi::SetStatus(const std::string& text) {
  log.push_back("status: " + text);
  statuses.push_back(text);
}

void ScriptedUi::Beep() { log.emplace_back("beep"); }
void ScriptedUi::SongListChanged() { log.emplace_back("songlist"); }
void ScriptedUi::LibraryLoaded() { log.emplace_back("loaded"); }
// Kept out of the log, so tests comparing the log need not list progress steps.
void ScriptedUi::Progress(int done, int total) { progress.emplace_back(done, total); }

std::vector<std::string> ScriptedUi::MessageTexts() const {
  std::vector<std::string> texts;
  for (const Message& m : messages) texts.push_back(ShownText(m));
  return texts;
}

// Resets ranDry too, so a later check covers only the calls made since; edits keeps its entries.
void ScriptedUi::ClearLog() {
  log.clear();
  messages.clear();
  statuses.clear();
  progress.clear();
  ranDry = false;
}
