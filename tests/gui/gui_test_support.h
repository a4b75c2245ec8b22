#pragma once
// Helpers of the window's tests: the window's Ui answered from a script (the
// ScriptedUi of every test) in place of the dialogs, the fixture every test of
// the main window starts from, the demo library on disk, and a way to act on the
// next modal dialog.
#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui.h"
#include "common/bytes.h"
#include "gui/main_form.h"
#include "gui/qt_ui.h"
#include "support/scripted_ui.h"
#ifdef TARROW_HAVE_PLAYBACK
#include "play/player.h"
#endif

class QAction;
class QListWidget;
class QPushButton;
class QRadioButton;
class SongForm;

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

// Types `path` into a file dialog's name box and accepts it. The box has the focus,
// as when a user types: the dialog then leaves the typed name alone when its list
// of files, read in the background, selects the proposed one.
void FillAndAccept(QWidget* modal, const std::string& path);

// Runs `action` on the next modal widget that is not `except`, once it is shown.
// Gives up after `timeoutMs` (the test then fails on what did not happen).
void OnNextModal(std::function<void(QWidget*)> action, QWidget* except = nullptr, int timeoutMs = 5000);
// Drops every wait of OnNextModal still pending, so that a test that failed
// before its dialog showed leaves nothing that acts on the next test's dialogs.
void CancelModalWaits();

// The fixture of the main window's tests: the window on a Ui whose choosers and
// questions `script` answers, in a fresh folder of the test's own that holds the
// demo library, with handles on the window's parts by their names. Every test
// begins with the kept settings forgotten, and ends with the one clean-up: no
// chooser or question found its answer missing, every answer queued was taken,
// the waits for dialogs are dropped and the window is gone. In a build with
// playback the window plays into no device.
class WindowTest : public QObject {
  Q_OBJECT

 protected:
  std::unique_ptr<MainForm> form;
  ScriptedUi script;
  std::string dir;      // the test's folder, with a separator at the end
  std::string library;  // the demo library in it
#ifdef TARROW_HAVE_PLAYBACK
  // The window plays through the silent MIDI port kept to this clock, which the
  // test moves on: no sound device, no FluidSynth, no waiting for real time.
  std::shared_ptr<DrivenClock> clock;
  // That output, or the built-in synth on the same clock (where SoundFonts matter).
  PlayerSettings Paced(bool synth = false) const;
#endif

  // A command of the window's table, by its id ("OpenDll").
  QAction* Action(const char* id) const;
  QListWidget* List() const;
  // The song buttons: 0 Dump File, 1 Insert File, 2 Reset Track.
  QPushButton* Button(int i) const;
  // The format options: 0 BIN, 1 MID.
  QRadioButton* Format(int i) const;
  QString Status() const;
  AppState& State() const;
  SongForm* Song() const;
  // The song window becomes the active window itself (not as the main window's
  // child, which counts as active while the main window is).
  void ActivateSongWindow();

  // A new window on the script (as init makes it): the start of another run.
  void StartWindow();
  // Open DLL on `path` (the test's library when empty), the chooser answered.
  void Open(const std::string& path = {});
  // Insert File into song `id` from the BIN sequence `bin`, with BIN chosen.
  void InsertBin(int id, const ByteBuffer& bin);
  // The same from the song slot `from` holds.
  void InsertBinOf(int id, int from);

 protected Q_SLOTS:
  void init();
  void cleanup();

 private:
  int run_ = 0;
};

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
