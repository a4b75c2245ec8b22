/*
 * Holds the test program's main, the fixture that drives the main window, and helpers for real
 * modal dialogs. Registrars add test classes to one shared list, which main walks, running the
 * named class or all of them. Around each test function, init builds a new folder, library, script
 * and window, and cleanup closes the window and checks that the script was used up exactly. Paths
 * and answers must therefore be queued before the action that asks for them.
 */
#include "gui_test_support.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/file_io.h"
#include "gui/main_form.h"
#include "gui/playback_control.h"
#include "gui/song_form.h"
#include "gui/window_settings.h"
#include "support/smf_builder.h"
#include "support/test_support.h"
#ifdef TARROW_HAVE_PLAYBACK
#include "gui/transport.h"
#endif

// One note, a phrase played twice, and a closing note, so there is a repeat to find. The phrase
// takes 192 + 192 + 384 = 768 ticks: the passes start at ticks 384 and 1152, and the closing note
// runs from 1920 to 2304.
ByteBuffer RepeatingMidi() {
  smf::Track t;
  const auto note = [&](int key, std::uint32_t length) { t.Ev(0, {0x90, key, 100}).Ev(length, {0x80, key, 0}); };
  note(50, 384);
  for (int pass = 0; pass < 2; ++pass) {
    note(60, 192);
    note(62, 192);
    note(64, 384);
  }
  note(70, 384);
  t.End();
  return smf::OneTrack(t);
}

std::string NativePath(const std::string& path) {
  return QDir::toNativeSeparators(QString::fromStdString(path)).toStdString();
}

// Settings live in one file for the whole run, so without this a test would start with the folders
// and window places an earlier one left behind.
void ClearKeptSettings() {
  KeepWindowGeometry({});
  KeepSongWindowGeometry({});
  for (FileKind kind :
       {FileKind::Library, FileKind::Mid, FileKind::Bin, FileKind::Packed, FileKind::SysEx, FileKind::SoundFont})
    KeepLastFolder(kind, {});
  for (const char* kind : {"FM", "GM"}) KeepSoundFont(kind, {});
}

void FillAndAccept(QWidget* modal, const std::string& path) {
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  QVERIFY(dialog);
  // The object name inside Qt's own file dialog; a native dialog has no such child, which is why
  // main turns native dialogs off.
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(name);
  // A field can hold the focus only in the active window, so the dialog is activated first and the
  // focus waited for.
  dialog->activateWindow();
  name->setFocus();
  QTRY_VERIFY(name->hasFocus());
  name->setText(QString::fromStdString(path));
  // QFileDialog declares accept as protected, while it is public in QDialog. The call is virtual,
  // so the file dialog's own version still runs.
  static_cast<QDialog*>(dialog)->accept();
}

namespace {

// The parent of the waits of OnNextModal.
QObject& ModalWaits() {
  // Created on first use as a child of the application, so the first call must come after the
  // QApplication exists.
  static QObject* waits = new QObject(qApp);
  return *waits;
}

}  // namespace

void CancelModalWaits() {
  for (QTimer* wait : ModalWaits().findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (wait->isActive()) std::fprintf(stderr, "OnNextModal: a wait for a dialog that did not show is dropped\n");
    delete wait;  // the ones done are on their way out anyway
  }
}

// Must be called before the dialog opens: a modal dialog blocks its caller, and the timer, polling
// every 20 ms, fires inside the dialog's own event loop.
void OnNextModal(std::function<void(QWidget*)> action, QWidget* except, int timeoutMs) {
  auto timer = new QTimer(&ModalWaits());
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // Becomes null if that widget is destroyed meanwhile, so no dangling pointer is compared.
  QPointer<QWidget> skip(except);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, skip, action, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != skip.data() && modal->isVisible()) {
      // Stopped before the action runs, since the action may spin the event loop itself and the
      // timer would then fire again for the same dialog.
      timer->stop();
      timer->deleteLater();
      action(modal);
      return;
    }
    if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      std::fprintf(stderr, "OnNextModal: no modal dialog appeared\n");
    }
  });
  timer->start(20);
}

QAction* WindowTest::Action(const char* id) const { return form->findChild<QAction*>(id); }

QListWidget* WindowTest::List() const { return form->findChild<QListWidget*>("SongList"); }

QPushButton* WindowTest::Button(int i) const {
  return form->findChild<QPushButton*>(QString("DumpRplButton%1").arg(i));
}

QRadioButton* WindowTest::Format(int i) const {
  return form->findChild<QRadioButton*>(QString("FormatOption%1").arg(i));
}

QString WindowTest::Status() const { return form->findChild<QLabel*>("StatusLabel")->text(); }

AppState& WindowTest::State() const { return form->State(); }

SongForm* WindowTest::Song() const { return form->SongWindow(); }

void WindowTest::ActivateSongWindow() {
  Song()->activateWindow();
  QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Song()));
}

// An empty path opens the demo library that init wrote.
void WindowTest::Open(const std::string& path) {
  script.paths.push_back(path.empty() ? library : path);
  Action("OpenDll")->trigger();
  QCOMPARE(Status(), QString("DLL loaded."));
  QCOMPARE(State().bank.songCount, std::int16_t{kSongCount});
}

// Goes through the window like a user's insert: the row and format are chosen and the path queued
// before the button is pressed. The file insert.bin is overwritten on each call.
void WindowTest::InsertBin(int id, const ByteBuffer& bin) {
  const std::string path = dir + "insert.bin";
  WriteBytes(path, bin);
  List()->setCurrentRow(id);
  Format(0)->click();
  script.paths.push_back(path);
  Button(1)->click();
  QCOMPARE(Status(), QString("Song replaced."));
  QVERIFY(State().bank.slots[static_cast<std::size_t>(id)].modified);
}

void WindowTest::InsertBinOf(int id, int from) {
  InsertBin(id, Unpacked(State().bank.slots[static_cast<std::size_t>(from)]));
}

// Qt Test calls this before each test function. The growing number gives every function its own
// folder, so files left by one are not seen by the next.
void WindowTest::init() {
  ClearKeptSettings();
  dir = TempDir(std::string("gui-") + metaObject()->className() + "-" + std::to_string(++run_));
  library = WriteDemoLibrary(dir);
  script = ScriptedUi{};
#ifdef TARROW_HAVE_PLAYBACK
  clock = std::make_shared<DrivenClock>();
#endif
  StartWindow();
}

#ifdef TARROW_HAVE_PLAYBACK
// Without synth the plays go to the silent port; with it the port stays at its default. A period
// lasts 256 / 22050 s, about 11.6 ms.
PlayerSettings WindowTest::Paced(bool synth) const {
  PlayerSettings settings;
  if (!synth) settings.midiPort = kSilentMidiPort;
  settings.sampleRate = 22050;  // small periods at a low rate keep the synth's plays quick
  settings.periodFrames = 256;
  settings.clock = clock;
  return settings;
}
#endif

void WindowTest::StartWindow() {
  form = std::make_unique<MainForm>(std::make_unique<ScriptedQtUi>(script));
#ifdef TARROW_HAVE_PLAYBACK
  form->Playback().PlayTransport().UsePlayerSettings(Paced());
#endif
  form->show();
  // On screen and active: no activation still on its way reaches a later window.
  QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

// A failing QVERIFY2 returns at once, so the script's state is noted and the window destroyed
// before the first check; otherwise a failed test would leave its window open for the next.
void WindowTest::cleanup() {
  CancelModalWaits();
  const bool ranDry = script.ranDry;
  const bool pathsLeft = !script.paths.empty();
  const bool answersLeft = !script.answers.empty();
  form.reset();
  QVERIFY2(!ranDry, "a chooser or question found no answer queued");
  QVERIFY2(!pathsLeft, "a path queued for a chooser was not taken");
  QVERIFY2(!answersLeft, "an answer queued for a question was not taken");
}

std::vector<GuiTestEntry>& GuiTests() {
  // A local static is built on the first call, so registrars running before main find the list
  // ready whatever order the source files are initialized in.
  static std::vector<GuiTestEntry> tests;
  return tests;
}

GuiTestRegistrar::GuiTestRegistrar(const char* name, std::function<int(int, char**)> run) {
  GuiTests().push_back({name, std::move(run)});
}

// test_gui [CLASS] [QtTest options]: runs one test class, or all of them.
// test_gui --list-classes: the names of the test classes, one a line (CTest
// makes one test of each).
int main(int argc, char** argv) {
  // Answered before the QApplication is created, so listing the classes needs no display.
  if (argc == 2 && std::strcmp(argv[1], "--list-classes") == 0) {
    for (const GuiTestEntry& e : GuiTests()) std::printf("%s\n", e.name);
    return 0;
  }
  QApplication app(argc, argv);
  // Qt's own dialogs, which the tests fill in, and settings of this run only.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  KeepSettingsInFile(QString::fromStdString(TempDir("gui-settings") + "tarrow-midi-tool.ini"));
  std::string only;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    bool known = false;
    for (const GuiTestEntry& e : GuiTests()) known = known || std::strcmp(e.name, argv[i]) == 0;
    // The first argument that names a class selects it; everything else is passed on to QtTest.
    // With "CommandLineTest -v1", only becomes CommandLineTest and args holds the program name and
    // -v1.
    if (known && only.empty()) {
      only = argv[i];
    } else {
      args.push_back(argv[i]);
    }
  }
  int failures = 0;
  for (const GuiTestEntry& e : GuiTests()) {
    if (!only.empty() && only != e.name) continue;
    failures += e.run(static_cast<int>(args.size()), args.data());
  }
  // Reduced to 0 or 1, because many systems keep just the low 8 bits of an exit code and a sum of
  // 256 would look like success.
  return failures == 0 ? 0 : 1;
}
