#pragma once
// A Ui for tests: chooser answers and button answers come from queues, and every
// chooser call, message, status text, beep and window update is logged in order,
// so that a test can assert the exact sequence a command produced.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui.h"

class ScriptedUi : public Ui {
 public:
  // Answers for ChooseOpenPath and ChooseSavePath, taken in call order ("" = cancel).
  std::deque<std::string> paths;
  // Answers for boxes with Yes/No or Retry/Cancel; boxes with only OK take none.
  std::deque<Answer> answers;

  // Everything in order, one entry per call:
  //   "open: FILTER"                          ChooseOpenPath
  //   "save: FILTER|dir|TITLE|INITIAL"        ChooseSavePath (dir = 1 in directory mode)
  //   "message: TEXT"                         ShowMessage, the text as ShownText gives it (see
  //                                           `messages` for icon, buttons, file and song)
  //   "status: TEXT"                          SetStatus
  //   "beep", "songlist", "loaded"            Beep, SongListChanged, LibraryLoaded
  std::vector<std::string> log;
  std::vector<Message> messages;
  std::vector<std::string> statuses;
  std::vector<std::pair<int, int>> progress;
  // The edits the commands reported, in order (not in `log`).
  std::vector<BankEdit> edits;
  // Runs when a box is shown, before its answer is taken (e.g. to remove the
  // cause of an error before a Retry).
  std::function<void(const Message&)> onMessage;
  // Set when a chooser or a question found its queue empty (the test fails too).
  bool ranDry = false;

  std::string ChooseOpenPath(const std::string& filter) override;
  std::string ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                             const std::string& initialName) override;
  Answer ShowMessage(const Message& message) override;
  void SetStatus(const std::string& text) override;
  void Beep() override;
  void SongListChanged() override;
  void LibraryLoaded() override;
  void Progress(int done, int total) override;
  void BankEdited(BankEdit edit) override { edits.push_back(std::move(edit)); }

  // Texts of the messages shown, in order, as ShownText gives them.
  std::vector<std::string> MessageTexts() const;
  // The last status text, "" when none was set.
  std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
  // Forgets what was logged (the queues stay).
  void ClearLog();
};
