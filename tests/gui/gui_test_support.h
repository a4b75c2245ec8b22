#pragma once
// Helpers of the window's tests: the window's Ui answered from a script (the
// ScriptedUi of every test) in place of the dialogs, the demo library on disk,
// and a way to act on the next modal dialog.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui.h"
#include "common/bytes.h"
#include "gui/qt_ui.h"
#include "support/scripted_ui.h"

// The window's Ui with its choosers and message boxes answered by `script`;
// everything else still reaches the window, and is passed on to `script` as well.
class ScriptedQtUi : public QtUi {
 public:
  explicit ScriptedQtUi(Ui& script, QWidget* owner = nullptr) : QtUi(owner), script_(script) {}

  void CommandStarted() override {
    QtUi::CommandStarted();
    script_.CommandStarted();
  }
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
  void BankEdited(BankEdit edit) override {
    script_.BankEdited(edit);
    QtUi::BankEdited(std::move(edit));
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

// `path` as the window names it: with the system's separators ("\\" on Windows).
std::string NativePath(const std::string& path);

// Forgets the window size, the folders and the SoundFonts kept by earlier tests.
void ClearKeptSettings();

// A MIDI file without loop marks at division 96 in 4/4 at 120 bpm: an intro bar,
// a two-bar phrase played twice (the one loop suggested: bars 2 to 4, ticks 384 to
// 1152), an outro bar.
ByteBuffer RepeatingMidi();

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
