#pragma once
// Helpers of the window's tests: a queue of answers in place of the dialogs, the
// demo library on disk, and a way to act on the next modal dialog.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/ui.h"
#include "common/bytes.h"
#include "gui/qt_ui.h"

// Chooser and button answers from queues; every call logged in order.
class QueueUi : public Ui {
 public:
  std::deque<std::string> paths;
  std::deque<Answer> answers;
  std::vector<std::string> log;
  std::vector<Message> messages;
  bool ranDry = false;

  std::string ChooseOpenPath(const std::string& filter) override {
    log.push_back("open: " + filter);
    return Next();
  }
  std::string ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                             const std::string& initialName) override {
    log.push_back("save: " + filter + "|" + (directoryMode ? "1" : "0") + "|" + title + "|" + initialName);
    return Next();
  }
  Answer ShowMessage(const Message& message) override {
    log.push_back("message: " + message.text);
    messages.push_back(message);
    if (message.buttons == Buttons::Ok) return Answer::Ok;
    if (answers.empty()) {
      ranDry = true;
      return message.buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void SetStatus(const std::string& text) override { log.push_back("status: " + text); }
  void Beep() override { log.emplace_back("beep"); }
  void SongListChanged() override { log.emplace_back("songlist"); }
  void LibraryLoaded() override { log.emplace_back("loaded"); }
  void Progress(int done, int total) override { progress.push_back({done, total}); }

  std::vector<std::pair<int, int>> progress;

 private:
  std::string Next() {
    if (paths.empty()) {
      ranDry = true;
      return {};
    }
    std::string p = paths.front();
    paths.pop_front();
    return p;
  }
};

// The window's Ui with its choosers and message boxes answered by `script`;
// everything else still reaches the window, and is passed on to `script` as well.
class ScriptedQtUi : public QtUi {
 public:
  explicit ScriptedQtUi(Ui& script, QWidget* owner = nullptr) : QtUi(owner), script_(script) {}

  void SetStatus(const std::string& text) override {
    QtUi::SetStatus(text);
    script_.SetStatus(text);
  }
  void Beep() override {
    QtUi::Beep();
    script_.Beep();
  }
  void SongListChanged() override {
    QtUi::SongListChanged();
    script_.SongListChanged();
  }
  void LibraryLoaded() override {
    QtUi::LibraryLoaded();
    script_.LibraryLoaded();
  }
  void Progress(int done, int total) override {
    QtUi::Progress(done, total);
    script_.Progress(done, total);
  }

 protected:
  std::string RunOpenDialog(const std::string& filter) override { return script_.ChooseOpenPath(filter); }
  std::string RunSaveDialog(const std::string& filter, bool directoryMode, const std::string& title,
                            const std::string& initialName) override {
    return script_.ChooseSavePath(filter, directoryMode, title, initialName);
  }
  Answer ShowBox(const Message& message) override { return script_.ShowMessage(message); }

 private:
  Ui& script_;
};

// Writes the demo library as `folder` + "MIDIOUT.DLL" and returns its path.
std::string WriteDemoLibrary(const std::string& folder);
ByteBuffer ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const ByteBuffer& bytes);

// Runs `action` on the next modal widget that is not `except`, once it is shown.
// Gives up after `timeoutMs` (the test then fails on what did not happen).
void OnNextModal(std::function<void(QWidget*)> action, QWidget* except = nullptr, int timeoutMs = 5000);

// The test classes, run one per CTest entry by name.
struct GuiTestEntry {
  const char* name;
  std::function<int(int, char**)> run;
};
std::vector<GuiTestEntry>& GuiTests();
struct GuiTestRegistrar {
  GuiTestRegistrar(const char* name, std::function<int(int, char**)> run);
};
#define TARROW_GUI_TEST(Class)                                                       \
  static const GuiTestRegistrar Class##Registrar(#Class, [](int argc, char** argv) { \
    Class test;                                                                      \
    return QTest::qExec(&test, argc, argv);                                          \
  })
