// The main window driven through its menus and buttons, with the dialogs answered
// from a queue: start-up, loading, the song commands, saving, options, Extras,
// batch and SysEx, drops and the close check.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <memory>

#include "codec/lzss.h"
#include "common/file_io.h"
#include "gui/main_form.h"
#include "gui_test_support.h"
#include "support/test_support.h"

namespace {

ByteBuffer UnpackedSlot(const SongSlot& slot) {
  ByteBuffer bin;
  const std::int32_t length = DecompressSong(slot.size, slot.data, bin);
  bin.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return bin;
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MainForm> form;
  QueueUi script;
  std::string dir;
  std::string library;
  int run = 0;

  QAction* Action(const char* name) { return form->findChild<QAction*>(name); }
  QListWidget* List() { return form->findChild<QListWidget*>("SongList"); }
  QPushButton* Button(int i) { return form->findChild<QPushButton*>(QString("DumpRplButton%1").arg(i)); }
  QRadioButton* Format(int i) { return form->findChild<QRadioButton*>(QString("FormatOption%1").arg(i)); }
  QString Status() { return form->findChild<QLabel*>("StatusLabel")->text(); }
  AppState& State() { return form->State(); }

  void Open() {
    script.paths.push_back(library);
    Action("MenuFileEntry0")->trigger();
    QCOMPARE(Status(), QString("DLL loaded."));
  }
  // Replaces song `id` with the unpacked BIN of song `from` through Insert File.
  void InsertBin(int id, int from) {
    const std::string bin = dir + "insert.bin";
    WriteBytes(bin, UnpackedSlot(State().bank.slots[static_cast<std::size_t>(from)]));
    List()->setCurrentRow(id);
    Format(0)->click();
    script.paths.push_back(bin);
    Button(1)->click();
    QCOMPARE(Status(), QString("Song replaced."));
  }
  bool AnyMessage() const {
    for (const std::string& line : script.log)
      if (line.rfind("message: ", 0) == 0) return true;
    return false;
  }

 private Q_SLOTS:
  void init() {
    dir = TempDir("gui-main-" + std::to_string(++run));
    library = WriteDemoLibrary(dir);
    script = QueueUi{};
    form = std::make_unique<MainForm>(std::make_unique<ScriptedQtUi>(script));
    form->show();
  }
  void cleanup() {
    QVERIFY2(!script.ranDry, "a chooser or question found no answer queued");
    QVERIFY(script.paths.empty());
    QVERIFY(script.answers.empty());
    form.reset();
  }

  void startUpState() {
    QCOMPARE(form->windowTitle(), QString("Tarrow MIDI Tool"));
    QListWidget* list = List();
    QCOMPARE(list->count(), kSongCount);
    QVERIFY(!list->isEnabled());
    for (int id = 0; id < kSongCount; ++id) QCOMPARE(list->item(id)->text().toStdString(), SongName(id, false));
    QVERIFY(Format(1)->isChecked());
    QVERIFY(!Format(0)->isChecked());
    QCOMPARE(Status(), QString("Ready."));
    QCOMPARE(Action("MenuOptExEntry1")->text(), QString("&Loops: 2 ..."));
    QVERIFY(!Action("MenuFileEntry1")->isEnabled());
    QVERIFY(!form->findChild<QMenu*>("MenuDmpRpl")->menuAction()->isEnabled());
    for (int i = 0; i < 3; ++i) QVERIFY(!Button(i)->isEnabled());
    QVERIFY(!Format(0)->isEnabled() && !Format(1)->isEnabled());
    QVERIFY(!form->findChild<QLabel*>("FormatLabel")->isEnabled());
    QVERIFY(Action("MenuFileEntry0")->isEnabled() && Action("MenuFileEntry3")->isEnabled());
    QVERIFY(form->findChild<QMenu*>("MenuExtras")->menuAction()->isEnabled());
    QVERIFY(!Action("MenuOptImEntry2")->isEnabled());
    QVERIFY(Action("MenuOptImEntry0")->isChecked());
    QCOMPARE(Action("MenuFileEntry0")->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(Action("MenuFileEntry1")->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(Action("MenuFileEntry3")->shortcut(), QKeySequence("F4"));
    QVERIFY(Action("MenuFileEntry2")->isSeparator() && Action("MenuDmpRplEntry4")->isSeparator());
    QVERIFY(State().options == ConversionOptions{});
    QCOMPARE(State().bank.songCount, std::int16_t{0});
  }

  void openDemoLibraryEnablesTheControls() {
    Open();
    QCOMPARE(script.log.front(), std::string("open: ") + kFilterLibraryOpen);
    QCOMPARE(State().bank.songCount, std::int16_t{kSongCount});
    QVERIFY(List()->isEnabled());
    QVERIFY(Action("MenuFileEntry1")->isEnabled());
    QVERIFY(form->findChild<QMenu*>("MenuDmpRpl")->menuAction()->isEnabled());
    QVERIFY(Button(0)->isEnabled() && Button(1)->isEnabled() && !Button(2)->isEnabled());
    QVERIFY(Format(0)->isEnabled() && Format(1)->isEnabled());
    for (int id = 0; id < kSongCount; ++id) QVERIFY(!List()->item(id)->text().endsWith('*'));
    // The library given as the one argument goes the same way.
    form->OpenLibraryPath(library);
    QCOMPARE(Status(), QString("DLL loaded."));
  }

  void loadErrorsLeaveTheBankAsItWas_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<QString>("message");
    QTest::newRow("not MZ, nothing loaded") << 0 << false << "Not a Win32 DLL!";
    QTest::newRow("no CMP, nothing loaded") << 1 << false << "Wrong DLL!";
    QTest::newRow("not MZ, library loaded") << 0 << true << "Not a Win32 DLL!";
    QTest::newRow("no CMP, library loaded") << 1 << true << "Wrong DLL!";
  }
  void loadErrorsLeaveTheBankAsItWas() {
    QFETCH(int, kind);
    QFETCH(bool, loadedBefore);
    QFETCH(QString, message);
    if (loadedBefore) {
      Open();
      InsertBin(4, 9);
    }
    ByteBuffer bad = DemoLibrary();
    if (kind == 0) bad[0] = 'X';
    if (kind == 1) bad[static_cast<std::size_t>(kCmpSignatureOffset)] = 'X';
    const std::string badPath = dir + "BAD.DLL";
    WriteBytes(badPath, bad);
    const ByteBuffer image = State().bank.image;
    const QString status = Status();
    if (loadedBefore) script.answers.push_back(Answer::Yes);  // discard the replaced song
    script.paths.push_back(badPath);
    script.messages.clear();
    Action("MenuFileEntry0")->trigger();
    QCOMPARE(QString::fromStdString(script.messages.back().text), message);
    QVERIFY(script.messages.back().icon == Icon::Error);
    QVERIFY(State().bank.image == image);
    QCOMPARE(Status(), status);
    QCOMPARE(List()->isEnabled(), loadedBefore);
    if (loadedBefore) {
      QVERIFY(State().bank.slots[4].modified);
      QVERIFY(List()->item(4)->text().endsWith('*'));
    }
  }

  void discardQuestionOnOpen() {
    Open();
    InsertBin(4, 9);
    const ByteBuffer replaced = State().bank.slots[4].data;
    script.log.clear();
    script.answers.push_back(Answer::No);
    Action("MenuFileEntry0")->trigger();
    QCOMPARE(script.log.size(), std::size_t{1});  // the question, no chooser
    QCOMPARE(script.messages.back().text,
             std::string("You made changes. \r\nDo you really want to lose all work you've done?"));
    QVERIFY(script.messages.back().icon == Icon::Question && script.messages.back().buttons == Buttons::YesNo);
    QVERIFY(State().bank.slots[4].modified);
    // Yes, then the chooser cancelled: the work stays too.
    script.answers.push_back(Answer::Yes);
    script.paths.push_back("");
    Action("MenuFileEntry0")->trigger();
    QVERIFY(State().bank.slots[4].modified && State().bank.slots[4].data == replaced);
    QVERIFY(List()->item(4)->text().endsWith('*'));
  }

  void closeAsksWhileASongIsModified_data() {
    QTest::addColumn<bool>("viaQuit");
    QTest::newRow("close box") << false;
    QTest::newRow("Quit entry") << true;
  }
  void closeAsksWhileASongIsModified() {
    QFETCH(bool, viaQuit);
    auto closeWindow = [&] {
      if (viaQuit) {
        Action("MenuFileEntry3")->trigger();
      } else {
        form->close();
      }
    };
    Open();
    closeWindow();  // nothing modified: closes without a question
    QVERIFY(!form->isVisible());
    QVERIFY(!AnyMessage());
    form->show();
    InsertBin(7, 1);
    script.answers.push_back(Answer::No);
    closeWindow();
    QVERIFY(form->isVisible());
    QCOMPARE(script.messages.back().text,
             std::string("You made changes. Are you sure to quit?\r\nYou'll lose them all!"));
    QVERIFY(State().bank.slots[7].modified);
    script.answers.push_back(Answer::Yes);
    closeWindow();
    QVERIFY(!form->isVisible());
  }

  void dumpWritesTheSelectedSong_data() {
    QTest::addColumn<bool>("asMid");
    QTest::newRow("BIN") << false;
    QTest::newRow("MID") << true;
  }
  void dumpWritesTheSelectedSong() {
    QFETCH(bool, asMid);
    Open();
    script.log.clear();
    Button(0)->click();  // no selection: nothing happens
    QVERIFY(script.log.empty());
    List()->setCurrentRow(60);
    Format(asMid ? 1 : 0)->click();
    const std::string out = dir + "song.out";
    script.paths.push_back(out);
    Button(0)->click();
    QCOMPARE(Status(), QString("Song dumped."));
    QCOMPARE(script.log.front(),
             std::string("save: ") + (asMid ? kFilterMid : kFilterBin) + "|0||" + SafeFileName(SongName(60, false)));
    const ByteBuffer written = ReadBytes(out);
    if (asMid) {
      QVERIFY(written.size() > 14 && BytesEqual(written, 0, "MThd"));
    } else {
      QVERIFY(written == UnpackedSlot(State().bank.slots[60]));
    }
  }

  void insertReplacesTheSelectedSong_data() {
    QTest::addColumn<bool>("asMid");
    QTest::newRow("BIN") << false;
    QTest::newRow("MID") << true;
  }
  void insertReplacesTheSelectedSong() {
    QFETCH(bool, asMid);
    Open();
    // The source: song 20 dumped in the chosen format.
    List()->setCurrentRow(20);
    Format(asMid ? 1 : 0)->click();
    const std::string source = dir + (asMid ? "source.mid" : "source.bin");
    script.paths.push_back(source);
    Button(0)->click();
    const ByteBuffer before = State().bank.slots[3].data;
    List()->setCurrentRow(3);
    QVERIFY(!Button(2)->isEnabled());
    script.paths.push_back(source);
    Button(1)->click();
    QCOMPARE(Status(), QString("Song replaced."));
    QVERIFY(State().bank.slots[3].modified);
    QVERIFY(State().bank.slots[3].data != before);
    QCOMPARE(List()->item(3)->text().toStdString(), SongName(3, false) + "*");
    QVERIFY(Button(2)->isEnabled());
    if (!asMid) QVERIFY(UnpackedSlot(State().bank.slots[3]) == ReadBytes(source));
    QVERIFY(!AnyMessage());
  }

  void resetTrackFollowsTheSelection() {
    Open();
    const ByteBuffer original = State().bank.slots[5].data;
    InsertBin(5, 30);
    QVERIFY(Button(2)->isEnabled());
    List()->setCurrentRow(6);  // not modified
    QVERIFY(!Button(2)->isEnabled());
    List()->setCurrentRow(5);  // modified
    QVERIFY(Button(2)->isEnabled());
    Button(2)->click();
    QCOMPARE(Status(), QString("Original song restored."));
    QVERIFY(!State().bank.slots[5].modified);
    QVERIFY(State().bank.slots[5].data == original);
    QCOMPARE(List()->item(5)->text().toStdString(), SongName(5, false));
    QVERIFY(!Button(2)->isEnabled());
  }

  void saveClearsTheMarksAndReopenGivesTheSavedBytes() {
    Open();
    InsertBin(8, 40);
    const ByteBuffer song8 = State().bank.slots[8].data;
    const std::string target = dir + "SAVED.DLL";
    script.log.clear();
    script.paths.push_back(target);
    Action("MenuFileEntry1")->trigger();
    QCOMPARE(Status(), QString("DLL saved."));
    QCOMPARE(script.log.front(), std::string("save: ") + kFilterLibrarySave + "|0||" + library);
    QVERIFY(!List()->item(8)->text().endsWith('*'));
    QVERIFY(!Button(2)->isEnabled());
    QVERIFY(ReadBytes(target) == State().bank.image);
    QCOMPARE(State().bank.path, target);
    form->OpenLibraryPath(target);
    QCOMPARE(Status(), QString("DLL loaded."));
    QVERIFY(ByteBuffer(State().bank.slots[8].data.begin(),
                       State().bank.slots[8].data.begin() + State().bank.slots[8].size) ==
            ByteBuffer(song8.begin(), song8.begin() + State().bank.slots[8].size));
  }

  void optionMenusFollowTheCheckMarks() {
    struct Entry {
      const char* action;
      bool ConversionOptions::*field;
    };
    const std::vector<Entry> entries{{"MenuOptExEntry0", &ConversionOptions::loopCtrl111},
                                     {"MenuOptImEntry0", &ConversionOptions::fixLoopPoints},
                                     {"MenuOptImEntry1", &ConversionOptions::standardizeMidis},
                                     {"MenuStdOptEntry0", &ConversionOptions::xgDrums},
                                     {"MenuStdOptEntry1", &ConversionOptions::noUncommonCtrls},
                                     {"MenuStdOptEntry3", &ConversionOptions::noBankSelectCh10}};
    for (const Entry& e : entries) {
      QAction* action = Action(e.action);
      QVERIFY2(action && action->isCheckable(), e.action);
      const bool before = State().options.*e.field;
      QCOMPARE(action->isChecked(), before);
      action->trigger();
      QCOMPARE(State().options.*e.field, !before);
      QCOMPARE(action->isChecked(), !before);
    }
    // "Standardize MIDIs" is now on: the submenu is enabled; off again disables it,
    // and its check marks and fields keep their values.
    QVERIFY(Action("MenuOptImEntry2")->isEnabled());
    Action("MenuOptImEntry1")->trigger();
    QVERIFY(!Action("MenuOptImEntry2")->isEnabled());
    QVERIFY(State().options.xgDrums && Action("MenuStdOptEntry0")->isChecked());
    QVERIFY(!Action("MenuStdOptEntry2")->isCheckable());
  }

  void extrasWorkWithAndWithoutALibrary_data() {
    QTest::addColumn<bool>("withLibrary");
    QTest::newRow("no library") << false;
    QTest::newRow("library loaded") << true;
  }
  void extrasWorkWithAndWithoutALibrary() {
    QFETCH(bool, withLibrary);
    // A BIN file of our own to work on: song 10 of the demo, unpacked.
    AppState scratch;
    LoadBank(scratch.bank, library);
    const ByteBuffer bin = UnpackedSlot(scratch.bank.slots[10]);
    WriteBytes(dir + "title.bin", bin);
    if (withLibrary) Open();
    const auto slotsBefore = State().bank.slots;
    QStringList captions;
    for (int id = 0; id < kSongCount; ++id) captions << List()->item(id)->text();

    script.log.clear();
    script.paths = {dir + "title.bin", dir + "title.mid"};
    Action("MenuExtrasEntry0")->trigger();
    QCOMPARE(Status(), QString("File converted."));
    QCOMPARE(script.log[1], std::string("save: ") + kFilterMid + "|0||" + dir + "title");
    QVERIFY(BytesEqual(ReadBytes(dir + "title.mid"), 0, "MThd"));

    script.paths = {dir + "title.mid", dir + "back.bin"};
    Action("MenuExtrasEntry1")->trigger();
    QCOMPARE(Status(), QString("File converted."));

    script.paths = {dir + "title.bin", dir + "title.cmp"};
    Action("MenuExtrasEntry3")->trigger();
    QCOMPARE(Status(), QString("File compressed."));
    QCOMPARE(ReadBytes(dir + "title.cmp").size(), 8 + 9 * (2 + (bin.size() - 16) / 8));

    script.paths = {dir + "title.cmp", dir + "again.bin"};
    Action("MenuExtrasEntry2")->trigger();
    QCOMPARE(Status(), QString("File decompressed."));
    QVERIFY(ReadBytes(dir + "again.bin") == bin);

    for (int id = 0; id < kSongCount; ++id) {
      QCOMPARE(List()->item(id)->text(), captions[id]);
      QVERIFY(State().bank.slots[static_cast<std::size_t>(id)].data == slotsBefore[static_cast<std::size_t>(id)].data);
    }
    QCOMPARE(List()->isEnabled(), withLibrary);
  }

  void batchDumpAndReplaceThroughTheMenu() {
    Open();
    List()->setCurrentRow(2);
    const std::string songs = dir + "songs/";
    QDir().mkpath(QString::fromStdString(songs));
    script.log.clear();
    script.paths.push_back(songs + "ignored");
    Action("MenuDmpRplEntry0")->trigger();
    QCOMPARE(Status(), QString("Done."));
    QCOMPARE(script.log[1], std::string("status: Dumping all files ..."));
    QCOMPARE(script.progress.size(), std::size_t{kSongCount});
    QVERIFY(!form->findChild<QProgressBar*>("ProgressBar")->isVisible());
    for (int id = 0; id < kSongCount; ++id) QVERIFY(FileExists(songs + SafeFileName(SongName(id, false)) + ".bin"));

    script.paths.push_back(songs + SafeFileName(SongName(0, false)) + ".bin");
    Action("MenuDmpRplEntry2")->trigger();
    QCOMPARE(Status(), QString("Done."));
    for (int id = 0; id < kSongCount; ++id) QVERIFY(List()->item(id)->text().endsWith('*'));
    QVERIFY(Button(2)->isEnabled());  // the selected song is now modified

    // A folder that lacks a file: nothing changes, the status line is emptied.
    QFile::remove(QString::fromStdString(songs + SafeFileName(SongName(57, false)) + ".mid"));
    script.paths.push_back(songs + "ignored");
    Action("MenuDmpRplEntry1")->trigger();
    QFile::remove(QString::fromStdString(songs + SafeFileName(SongName(57, false)) + ".mid"));
    script.paths.push_back(songs + SafeFileName(SongName(0, false)) + ".mid");
    script.messages.clear();
    Action("MenuDmpRplEntry3")->trigger();
    QCOMPARE(script.messages.back().text, "File " + SafeFileName(SongName(57, false)) + ".mid not available!");
    QCOMPARE(Status(), QString());
  }

  void sysExThroughTheMenu() {
    Open();
    const ByteBuffer message{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    WriteBytes(dir + "in.syx", message);
    script.paths.push_back(dir + "in.syx");
    Action("MenuDmpRplEntry6")->trigger();
    QCOMPARE(Status(), QString("SysEx-Data replaced."));
    script.log.clear();
    script.paths.push_back(dir + "out.syx");
    Action("MenuDmpRplEntry5")->trigger();
    QCOMPARE(Status(), QString("SysEx-Data dumped."));
    QCOMPARE(script.log.front(), std::string("save: ") + kFilterSysEx + "|0||Init.syx");
    QVERIFY(ReadBytes(dir + "out.syx") == message);
    for (int id = 0; id < kSongCount; ++id) QVERIFY(!State().bank.slots[static_cast<std::size_t>(id)].modified);
  }

  void loopCaptionFollowsEveryClose_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("caption");
    QTest::newRow("OK with 1") << true << "&Loops: 1 ...";
    QTest::newRow("Cancel after a change") << false << "&Loops: 2 ...";
  }
  void loopCaptionFollowsEveryClose() {
    QFETCH(bool, confirm);
    QFETCH(QString, caption);
    Action("MenuOptExEntry1")->setText("changed");
    OnNextModal([confirm](QWidget* modal) {
      auto* text = modal->findChild<QLineEdit*>("LoopText");
      QTest::keyClick(text, Qt::Key_PageUp);  // 12
      if (confirm) text->setText("1");
      modal->findChild<QPushButton*>(confirm ? "OKButton" : "CancelButton")->click();
    });
    Action("MenuOptExEntry1")->trigger();
    QCOMPARE(Action("MenuOptExEntry1")->text(), caption);
    QCOMPARE(int(State().options.exportLoopCount), confirm ? 1 : 2);
  }

  void controllerDialogOpensFromTheMenu() {
    Action("MenuOptImEntry1")->trigger();
    OnNextModal([](QWidget* modal) {
      QCOMPARE(modal->windowTitle(), QString("Standardize Controllers"));
      modal->findChild<QPushButton*>("PresetButton0")->click();
      modal->findChild<QPushButton*>("OKButton")->click();
    });
    Action("MenuStdOptEntry2")->trigger();
    QVERIFY(!State().options.ControllerKeepTable[0]);
    QVERIFY(State().options.ControllerKeepTable[64]);
  }

  void droppedFilesOpenTheLibraryOrInsertTheSong() {
    auto drop = [&](const std::string& path) {
      QMimeData mime;
      mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
      QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form.get(), &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(form.get(), &dropped);
      QCoreApplication::processEvents();
      return true;
    };
    const std::string bin = dir + "drop.bin";
    WriteBytes(bin, ByteBuffer(16 + 8, 0));
    QVERIFY(!drop(bin));  // no library yet: nothing to insert into
    QVERIFY(drop(library));
    QTRY_COMPARE(Status(), QString("DLL loaded."));
    QVERIFY(!drop(bin));  // no song selected
    List()->setCurrentRow(11);
    QVERIFY(drop(bin));
    QTRY_COMPARE(Status(), QString("Song replaced."));
    QVERIFY(State().bank.slots[11].modified);
    QVERIFY(UnpackedSlot(State().bank.slots[11]) == ByteBuffer(16 + 8, 0));
    // Dropping the library again keeps the discard question.
    script.answers.push_back(Answer::No);
    QVERIFY(drop(library));
    QTRY_VERIFY(script.answers.empty());
    QVERIFY(State().bank.slots[11].modified);
    QVERIFY(!drop(dir + "notes.txt"));
  }
};

TARROW_GUI_TEST(MainFormTest);
#include "main_form_test.moc"
