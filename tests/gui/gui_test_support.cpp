#include "gui_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/file_io.h"
#include "gui/window_settings.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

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

void ClearKeptSettings() {
  KeepWindowGeometry({});
  KeepSongWindowGeometry({});
  for (FileKind kind :
       {FileKind::Library, FileKind::Mid, FileKind::Bin, FileKind::Packed, FileKind::SysEx, FileKind::SoundFont})
    KeepLastFolder(kind, {});
  for (const char* kind : {"FM", "GM"}) KeepSoundFont(kind, {});
}

void OnNextModal(std::function<void(QWidget*)> action, QWidget* except, int timeoutMs) {
  auto timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QPointer<QWidget> skip(except);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, skip, action, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != skip.data() && modal->isVisible()) {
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

std::vector<GuiTestEntry>& GuiTests() {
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
  return failures == 0 ? 0 : 1;
}
