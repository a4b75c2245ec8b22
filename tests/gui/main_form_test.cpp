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
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusTipEvent>
#include <QStyleOptionButton>
#include <cstdlib>
#include <new>
#include <QTextBrowser>
#include <QTimer>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <memory>

#include "sequence/bin_sequence.h"
#include "codec/lzss.h"
#include "common/file_io.h"
#include "common/version.h"
#include "gui/help_form.h"
#include "gui/main_form.h"
#include "gui/playback_control.h"
#include "gui/song_form.h"
#include "gui/window_commands.h"
#include "dark_palette.h"
#include "gui_test_support.h"
#include "support/test_support.h"

// Drives the window as a user would and reads the outcome from its bank, its widgets and the
// script's records. A test first queues the paths and answers a command will ask for, then
// triggers the menu action or button, because the choosers and questions are answered while the
// command runs. The script's log keeps the order of what was asked and reported, and its messages
// keep text, icon and buttons. Drops take a second route, through drag events sent straight to the
// window.
class MainFormTest : public WindowTest {
  Q_OBJECT

  // File URLs as a file manager drags them.
  static std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths) {
    // The drag events keep only a pointer to this data, so the caller must hold it while they are
    // sent. A temporary passed as *Files(...) lives to the end of the full expression, which
    // covers the whole of DropAt.
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    mime->setUrls(urls);
    return mime;
  }
  // The middle of a song's row, in the window's coordinates.
  QPoint RowPoint(int row) {
    // visualItemRect() answers in the viewport's coordinates, while the drag events are sent to
    // the window and need positions in its own.
    return List()->viewport()->mapTo(form.get(), List()->visualItemRect(List()->item(row)).center());
  }
  // A drag that enters the window and moves to `pos`, as a real drag does; true
  // when the window would take a drop there.
  bool DragTo(QMimeData& mime, QPoint pos) {
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    // A widget that refuses the enter event gets no moves in a real drag, so the position is not
    // tried after a refusal.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &move);
    return move.isAccepted();
  }
  bool DropAt(QMimeData& mime, QPoint pos) {
    if (!DragTo(mime, pos)) {
      // A refused drop ends with a leave event in place of a drop, so the window can take back
      // what it marked while the drag was over it.
      QDragLeaveEvent leave;
      QApplication::sendEvent(form.get(), &leave);
      return false;
    }
    QDropEvent dropped(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &dropped);
    // Gives work that the window put off during the drop a chance to run. Tests still wait with
    // QTRY_ for the result.
    QCoreApplication::processEvents();
    return dropped.isAccepted();
  }
  void SetStatusTo(const std::string& text) { form->Ui().SetStatus(text); }
  bool AnyMessage() const {
    // rfind with position 0 tests only the start of the line, so this is a prefix check. It reads
    // the log, so clearing script.messages alone does not reset it; clearing script.log does.
    for (const std::string& line : script.log)
      if (line.rfind("message: ", 0) == 0) return true;
    return false;
  }

 private Q_SLOTS:
  void startUpState() {
    QCOMPARE(form->windowTitle(), QString("Tarrow MIDI Tool"));
    QListWidget* list = List();
    QCOMPARE(list->count(), kSongCount);
    QVERIFY(!list->isEnabled());
    // The rows exist before a library is loaded, with the short built-in names, so loading has
    // only to enable the list and not to fill it for the first time.
    for (int id = 0; id < kSongCount; ++id) QCOMPARE(list->item(id)->text().toStdString(), SongName(id, false));
    QVERIFY(Format(1)->isChecked());
    QVERIFY(!Format(0)->isChecked());
    QCOMPARE(Status(), QString("Ready."));
    QCOMPARE(Action("ExportLoops")->text(), QString("&Loops: 2 ..."));
    QVERIFY(!Action("SaveDll")->isEnabled());
    QVERIFY(!form->findChild<QMenu*>("MenuDmpRpl")->menuAction()->isEnabled());
    for (int i = 0; i < 3; ++i) QVERIFY(!Button(i)->isEnabled());
    QVERIFY(!Format(0)->isEnabled() && !Format(1)->isEnabled());
    QVERIFY(!form->findChild<QLabel*>("FormatLabel")->isEnabled());
    QVERIFY(Action("OpenDll")->isEnabled() && Action("Quit")->isEnabled());
    QVERIFY(form->findChild<QMenu*>("MenuExtras")->menuAction()->isEnabled());
    QVERIFY(!Action("StandardizeOptions")->isEnabled());
    QVERIFY(Action("FixLoopPoints")->isChecked());
    QCOMPARE(Action("OpenDll")->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(Action("SaveDll")->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(Action("Quit")->shortcut(), QKeySequence("F4"));
    QVERIFY(form->findChild<QMenu*>("MenuFile")->actions().at(2)->isSeparator() &&
            form->findChild<QMenu*>("MenuDmpRpl")->actions().at(4)->isSeparator());
    // The options of a new window equal a default-made ConversionOptions;
    // settingsKeepTheWindowButNotTheOptions relies on the same rule for a second run.
    QVERIFY(State().options == ConversionOptions{});
    QCOMPARE(State().bank.songCount, std::int16_t{0});
  }

  void openDemoLibraryEnablesTheControls() {
    Open();
    QCOMPARE(script.log.front(), std::string("open: ") + kFilterLibraryOpen);
    QCOMPARE(State().bank.songCount, std::int16_t{kSongCount});
    QVERIFY(List()->isEnabled());
    QVERIFY(Action("SaveDll")->isEnabled());
    QVERIFY(form->findChild<QMenu*>("MenuDmpRpl")->menuAction()->isEnabled());
    // Reset Track stays disabled after loading, since it needs a selected song that was replaced.
    QVERIFY(Button(0)->isEnabled() && Button(1)->isEnabled() && !Button(2)->isEnabled());
    QVERIFY(Format(0)->isEnabled() && Format(1)->isEnabled());
    for (int id = 0; id < kSongCount; ++id) QVERIFY(!List()->item(id)->text().endsWith('*'));
    // The library given as the one argument goes the same way.
    form->OpenLibraryPath(library);
    QCOMPARE(Status(), QString("DLL loaded."));
  }

  void libraryFromTheCommandLineOpensOnceTheWindowIsShown() {
    // A second window shares the script with the fixture's own, but has its own bank and dies at
    // the end of the test.
    MainForm later(std::make_unique<ScriptedQtUi>(script));
    later.OpenLibraryWhenShown(library);
    // The event loop runs here, so a load that was merely queued, without regard to the window
    // being shown, would have happened by the next check.
    QTest::qWait(50);
    QCOMPARE(later.State().bank.songCount, std::int16_t{0});  // not before the window is on screen
    later.show();
    QTRY_COMPARE(later.State().bank.songCount, std::int16_t{kSongCount});
    QCOMPARE(later.State().bank.path, library);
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
      InsertBinOf(4, 9);
    }
    ByteBuffer bad = DemoLibrary();
    // One byte is enough for each case. Kind 0 spoils the "M" of the "MZ" that starts the file;
    // kind 1 leaves that intact, so the load gets as far as looking for the CMP signature.
    if (kind == 0) bad[0] = 'X';
    if (kind == 1) bad[static_cast<std::size_t>(kCmpSignatureOffset)] = 'X';
    const std::string badPath = dir + "BAD.DLL";
    WriteBytes(badPath, bad);
    // These are copies taken after the first load and before the failing one, so that the
    // comparison covers both an empty bank and one with a replaced song.
    const ByteBuffer image = State().bank.image;
    const QString title = form->windowTitle();
    const bool modified = form->isWindowModified();
    // Only a modified bank makes Open ask first. Without a library no question comes, and an
    // answer queued anyway would be left over, which the fixture's clean-up reports.
    if (loadedBefore) script.answers.push_back(Answer::Yes);  // discard the replaced song
    script.paths.push_back(badPath);
    script.messages.clear();
    Action("OpenDll")->trigger();
    // The discard question, if there was one, is also in the list, so the error is looked for at
    // the end and not at the front.
    QCOMPARE(QString::fromStdString(script.messages.back().text), message);
    QVERIFY(script.messages.back().icon == Icon::Error);
    QCOMPARE(script.messages.back().file, badPath);
    QVERIFY(State().bank.image == image);
    // The command cleared the status line when it started: no earlier text stays.
    QCOMPARE(Status(), QString());
    QCOMPARE(form->windowTitle(), title);
    QCOMPARE(form->isWindowModified(), modified);
    QCOMPARE(List()->isEnabled(), loadedBefore);
    if (loadedBefore) {
      QVERIFY(State().bank.slots[4].modified);
      QVERIFY(List()->item(4)->text().endsWith('*'));
    }
  }

  void discardQuestionOnOpen() {
    Open();
    InsertBinOf(4, 9);
    const ByteBuffer replaced = State().bank.slots[4].data;
    script.log.clear();
    script.answers.push_back(Answer::No);
    Action("OpenDll")->trigger();
    QCOMPARE(script.log.size(), std::size_t{1});  // the question, no chooser
    QCOMPARE(script.messages.back().text,
             std::string("You made changes. \r\nDo you really want to lose all work you've done?"));
    QVERIFY(script.messages.back().icon == Icon::Question && script.messages.back().buttons == Buttons::YesNo);
    QVERIFY(State().bank.slots[4].modified);
    // Yes, then the chooser cancelled: the work stays too.
    script.answers.push_back(Answer::Yes);
    script.paths.push_back("");
    Action("OpenDll")->trigger();
    // Agreeing to lose the work does not lose it yet: the bank is replaced only once a file was
    // chosen, so a cancelled chooser leaves the inserted bytes and the mark in place.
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
    // Both ways out have to pass the same close check, so the test body is shared and only this
    // step differs.
    auto closeWindow = [&] {
      if (viaQuit) {
        Action("Quit")->trigger();
      } else {
        form->close();
      }
    };
    Open();
    closeWindow();  // nothing modified: closes without a question
    QVERIFY(!form->isVisible());
    QVERIFY(!AnyMessage());
    // Closing only hides the window here, as the fixture still owns it. The library stays loaded,
    // so the test can go on with the same bank.
    form->show();
    InsertBinOf(7, 1);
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
    // The log stays empty because the selection is checked before the chooser opens. No path is
    // queued at this point either.
    Button(0)->click();  // no selection: nothing happens
    QVERIFY(script.log.empty());
    List()->setCurrentRow(60);
    Format(asMid ? 1 : 0)->click();
    const std::string out = dir + "song.out";
    script.paths.push_back(out);
    Button(0)->click();
    QCOMPARE(Status(), QString("Song dumped."));
    // The logged line joins the chooser's arguments with "|": filter, directory mode (0 for a
    // single file), title (empty here) and proposed name. The name has gone through SafeFileName,
    // as a song's title need not be a valid file name.
    QCOMPARE(script.log.front(),
             std::string("save: ") + (asMid ? kFilterMid : kFilterBin) + "|0||" + SafeFileName(SongName(60, false)));
    const ByteBuffer written = ReadBytes(out);
    if (asMid) {
      // A standard MIDI header chunk takes 14 bytes: 4 for "MThd", 4 for the length and 6 of data.
      // More than 14 means that something follows the header.
      QVERIFY(written.size() > 14 && BytesEqual(written, 0, "MThd"));
    } else {
      // A BIN dump is the sequence after decompression, not the packed bytes that the slot holds.
      QVERIFY(written == Unpacked(State().bank.slots[60]));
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
    // A copy, since the insert changes the slot itself and a reference would compare the new data
    // with itself.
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
    // BIN goes in and out unconverted, so the song must match the file byte for byte. A MIDI file
    // is converted on the way, so for it the test asks only that the data changed.
    if (!asMid) QVERIFY(Unpacked(State().bank.slots[3]) == ReadBytes(source));
    QVERIFY(!AnyMessage());
  }

  void resetTrackFollowsTheSelection() {
    Open();
    const ByteBuffer original = State().bank.slots[5].data;
    InsertBinOf(5, 30);
    // The insert leaves song 5 selected, so the button is enabled at once. The next steps show
    // that it depends on the selected song and not on there being any replaced song in the bank.
    QVERIFY(Button(2)->isEnabled());
    List()->setCurrentRow(6);  // not modified
    QVERIFY(!Button(2)->isEnabled());
    List()->setCurrentRow(5);  // modified
    QVERIFY(Button(2)->isEnabled());
    Button(2)->click();
    QCOMPARE(Status(), QString("Original song restored."));
    QVERIFY(!State().bank.slots[5].modified);
    // Reset brings back the very bytes that were loaded, not a repacked copy of the same music.
    QVERIFY(State().bank.slots[5].data == original);
    QCOMPARE(List()->item(5)->text().toStdString(), SongName(5, false));
    QVERIFY(!Button(2)->isEnabled());
  }

  void saveClearsTheMarksAndReopenGivesTheSavedBytes() {
    Open();
    InsertBinOf(8, 40);
    const ByteBuffer song8 = State().bank.slots[8].data;
    const std::string target = dir + "SAVED.DLL";
    script.log.clear();
    script.paths.push_back(target);
    Action("SaveDll")->trigger();
    QCOMPARE(Status(), QString("DLL saved."));
    // The save chooser proposes the path of the library that is open. After the save the bank's
    // path is the new file, so a later save would start from there.
    QCOMPARE(script.log.front(), std::string("save: ") + kFilterLibrarySave + "|0||" + library);
    QVERIFY(!List()->item(8)->text().endsWith('*'));
    QVERIFY(!Button(2)->isEnabled());
    QVERIFY(ReadBytes(target) == State().bank.image);
    QCOMPARE(State().bank.path, target);
    // Nothing is modified after the save, so reopening asks no question; none is answered here.
    form->OpenLibraryPath(target);
    QCOMPARE(Status(), QString("DLL loaded."));
    // Only the first `size` bytes are compared, as a slot's buffer may be longer than the song in
    // it. The size is the one read back from the saved file.
    QVERIFY(ByteBuffer(State().bank.slots[8].data.begin(),
                       State().bank.slots[8].data.begin() + State().bank.slots[8].size) ==
            ByteBuffer(song8.begin(), song8.begin() + State().bank.slots[8].size));
  }

  void optionMenusFollowTheCheckMarks() {
    struct Entry {
      const char* action;
      bool ConversionOptions::*field;
    };
    // Each caption's action is paired with a pointer to the field it sets, so one loop can check
    // the whole table. A new on/off option needs only a line here.
    const std::vector<Entry> entries{{"LoopCtrl111", &ConversionOptions::loopCtrl111},
                                     {"FixLoopPoints", &ConversionOptions::fixLoopPoints},
                                     {"StandardizeMidis", &ConversionOptions::standardizeMidis},
                                     {"XgDrums", &ConversionOptions::xgDrums},
                                     {"NoUncommonCtrls", &ConversionOptions::noUncommonCtrls},
                                     {"NoBankSelectCh10", &ConversionOptions::noBankSelectCh10}};
    for (const Entry& e : entries) {
      QAction* action = Action(e.action);
      QVERIFY2(action && action->isCheckable(), e.action);
      // Each entry is compared with its own earlier value, because not all start alike: Fix Loop
      // Points begins checked and is switched off by this loop.
      const bool before = State().options.*e.field;
      QCOMPARE(action->isChecked(), before);
      // trigger() toggles a checkable action before it signals, just as a click in the menu does,
      // so check mark and field must change together.
      action->trigger();
      QCOMPARE(State().options.*e.field, !before);
      QCOMPARE(action->isChecked(), !before);
    }
    // "Standardize MIDIs" is now on: the submenu is enabled; off again disables it,
    // and its check marks and fields keep their values.
    QVERIFY(Action("StandardizeOptions")->isEnabled());
    Action("StandardizeMidis")->trigger();
    QVERIFY(!Action("StandardizeOptions")->isEnabled());
    QVERIFY(State().options.xgDrums && Action("XgDrums")->isChecked());
    QVERIFY(!Action("ControllerOptions")->isCheckable());
  }

  void packSongsSmallestComesAfterTheDesignedOptions() {
    const QList<QAction*> entries = form->findChild<QMenu*>("MenuOption")->actions();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0], Action("ExportOptions"));
    QCOMPARE(entries[1], Action("ImportOptions"));
    QVERIFY(entries[2]->isSeparator());
    QAction* pack = entries[3];
    QCOMPARE(pack->text(), QString("Pack songs smallest"));
    QVERIFY(pack->isCheckable() && !pack->isChecked());

    // Checked, an inserted song is packed smallest: fewer bytes, the same song.
    Open();
    // Store-only packing adds one flag byte to every eight bytes of song, plus 8 bytes in front. A
    // sequence of 1600 bytes gives 8 + 1600 * 9 / 8 = 1808.
    const std::size_t storeOnly = 8 + Unpacked(State().bank.slots[20]).size() * 9 / 8;
    pack->trigger();
    QVERIFY(State().options.packMethod == PackMethod::Smallest);
    script.log.clear();
    InsertBinOf(5, 20);
    QVERIFY(!AnyMessage());
    QVERIFY(Unpacked(State().bank.slots[5]) == Unpacked(State().bank.slots[20]));
    // The limit of half the store-only size leaves no doubt that matches were found; the check
    // before this one shows that the smaller data still unpacks to the same song.
    QVERIFY(static_cast<std::size_t>(State().bank.slots[5].size) < storeOnly / 2);
    // Unchecked again, store-only as before.
    pack->trigger();
    QVERIFY(State().options.packMethod == PackMethod::Store);
    // Song 20 was never changed, so it serves as the source again and the size computed before the
    // first insert still holds.
    InsertBinOf(6, 20);
    QCOMPARE(static_cast<std::size_t>(State().bank.slots[6].size), storeOnly);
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
    // Loaded into a bank of the test's own, so that the window really has no library in the first
    // row of the table.
    LoadBank(scratch.bank, library);
    const ByteBuffer bin = Unpacked(scratch.bank.slots[10]);
    WriteBytes(dir + "title.bin", bin);
    if (withLibrary) Open();
    // `auto` drops the reference, so this copies all slots; the loop at the end compares them with
    // the live ones.
    const auto slotsBefore = State().bank.slots;
    QStringList captions;
    for (int id = 0; id < kSongCount; ++id) captions << List()->item(id)->text();

    script.log.clear();
    // The choosers take their answers in order: the first path is the file to open, the second the
    // file to save.
    script.paths = {dir + "title.bin", dir + "title.mid"};
    Action("ConvertBinToMid")->trigger();
    QCOMPARE(Status(), QString("File converted."));
    // Entry 0 is the open chooser, entry 1 the save chooser. The proposed name is the source's
    // path without its extension.
    QCOMPARE(script.log[1], std::string("save: ") + kFilterMid + "|0||" + dir + "title");
    QVERIFY(BytesEqual(ReadBytes(dir + "title.mid"), 0, "MThd"));

    script.paths = {dir + "title.mid", dir + "back.bin"};
    Action("ConvertMidToBin")->trigger();
    QCOMPARE(Status(), QString("File converted."));

    script.paths = {dir + "title.bin", dir + "title.cmp"};
    Action("CompressBin")->trigger();
    QCOMPARE(Status(), QString("File compressed."));
    // Eight bytes in front, then nine for each group of eight: two groups for the first 16 bytes
    // and one for every further eight. For 1600 bytes that is 8 + 9 * (2 + 198) = 1808, the same
    // as the store-only size computed for an inserted song.
    QCOMPARE(ReadBytes(dir + "title.cmp").size(), 8 + 9 * (2 + (bin.size() - 16) / 8));

    script.paths = {dir + "title.cmp", dir + "again.bin"};
    Action("DecompressBin")->trigger();
    QCOMPARE(Status(), QString("File decompressed."));
    // Compressing and decompressing loses nothing, unlike the trip through MIDI above, where only
    // the status is checked.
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
    // The chooser's answer serves only to name the folder; each file is called after its song, as
    // the check below the dump shows.
    script.paths.push_back(songs + "ignored");
    Action("DumpAllBin")->trigger();
    QCOMPARE(Status(), QString("Done."));
    QCOMPARE(script.log[1], std::string("status: Dumping all files ..."));
    // One progress report comes per song, and the bar is hidden again once the batch is done.
    QCOMPARE(script.progress.size(), std::size_t{kSongCount});
    QVERIFY(!form->findChild<QProgressBar*>("ProgressBar")->isVisible());
    for (int id = 0; id < kSongCount; ++id) QVERIFY(FileExists(songs + SafeFileName(SongName(id, false)) + ".bin"));

    // Any one of the dumped files stands for the folder. The rest are found by their songs' names,
    // so all of them must be there.
    script.paths.push_back(songs + SafeFileName(SongName(0, false)) + ".bin");
    Action("ReplaceAllBin")->trigger();
    QCOMPARE(Status(), QString("Done."));
    for (int id = 0; id < kSongCount; ++id) QVERIFY(List()->item(id)->text().endsWith('*'));
    QVERIFY(Button(2)->isEnabled());  // the selected song is now modified

    // A folder that lacks a file: nothing changes, the status line is emptied.
    QFile::remove(QString::fromStdString(songs + SafeFileName(SongName(57, false)) + ".mid"));
    script.paths.push_back(songs + "ignored");
    Action("DumpAllMid")->trigger();
    // Taken away after the dump, so that exactly one file of the set is missing when the replacing
    // starts.
    QFile::remove(QString::fromStdString(songs + SafeFileName(SongName(57, false)) + ".mid"));
    script.paths.push_back(songs + SafeFileName(SongName(0, false)) + ".mid");
    script.messages.clear();
    Action("ReplaceAllMid")->trigger();
    // The message names the missing file, and the empty status line shows that the command began
    // but did not report "Done.".
    QCOMPARE(script.messages.back().text, "File " + SafeFileName(SongName(57, false)) + ".mid not available!");
    QCOMPARE(Status(), QString());
  }

  void sysExThroughTheMenu() {
    Open();
    // Eleven bytes, framed by F0 and F7 as a SysEx message is, and so within the limit of 21 that
    // the window reports for longer input.
    const ByteBuffer message{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    WriteBytes(dir + "in.syx", message);
    script.paths.push_back(dir + "in.syx");
    Action("InsertSysEx")->trigger();
    QCOMPARE(Status(), QString("SysEx-Data replaced."));
    script.log.clear();
    script.paths.push_back(dir + "out.syx");
    Action("DumpSysEx")->trigger();
    QCOMPARE(Status(), QString("SysEx-Data dumped."));
    QCOMPARE(script.log.front(), std::string("save: ") + kFilterSysEx + "|0||Init.syx");
    // The dump gives back the 11 bytes that went in, without padding up to the room there is.
    QVERIFY(ReadBytes(dir + "out.syx") == message);
    // No song is marked, so the modified state checked next can come only from the SysEx block.
    for (int id = 0; id < kSongCount; ++id) QVERIFY(!State().bank.slots[static_cast<std::size_t>(id)].modified);

    // The replaced block is work that a close would lose: the title marks it, the
    // window asks, and No keeps it open; a save clears it.
    QVERIFY(form->isWindowModified());
    script.answers.push_back(Answer::No);
    form->close();
    QVERIFY(form->isVisible());
    QCOMPARE(script.messages.back().text,
             std::string("You made changes. Are you sure to quit?\r\nYou'll lose them all!"));
    script.paths.push_back(dir + "saved.dll");
    Action("SaveDll")->trigger();
    QCOMPARE(Status(), QString("DLL saved."));
    QVERIFY(!form->isWindowModified());
    // close() returns true only when the window accepted it. No answer is queued, so a question
    // here would show up in the clean-up.
    QVERIFY(form->close());
  }

  void runningOutOfMemoryKeepsTheWindowAndItsWork() {
    Open();
    InsertBinOf(7, 1);
    // A full copy of the bank, taken after the insert into song 7, as the reference for what the
    // failed command must leave alone.
    const SongBank before = State().bank;
    // A disk on which memory runs out as soon as a file is read.
    struct NoMemory : Disk {
      bool ReadWholeFile(const std::string&, ByteBuffer&, FileError*, std::uint64_t) override {
        throw std::bad_alloc();
      }
    } disk;
    // The state holds a bare pointer to this local object, so it must be pointed elsewhere before
    // the function ends.
    State().disk = &disk;
    List()->setCurrentRow(9);
    // The file need not exist: the read throws before it looks at the path.
    script.paths.push_back(dir + "insert.bin");
    Button(1)->click();
    // Set back before any check, because a failing QCOMPARE returns from the test at once and
    // would leave the window with a pointer to a destroyed disk.
    State().disk = &RealDisk();
    QCOMPARE(script.messages.back().text, std::string(kOutOfMemoryText));
    QVERIFY(form->isVisible());
    QVERIFY(State().bank.slots[7].modified);
    QVERIFY(!State().bank.slots[9].modified);
    QVERIFY(State().bank.slots[9].data == before.slots[9].data);
    InsertBinOf(9, 2);  // the next command runs as usual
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
    // A text that the window never sets itself. If closing the dialog did not rewrite the caption,
    // the Cancel row would otherwise pass with the old "2" still standing there.
    Action("ExportLoops")->setText("changed");
    // Registered before the trigger, which does not return until the dialog has closed.
    OnNextModal([confirm](QWidget* modal) {
      auto* text = modal->findChild<QLineEdit*>("LoopText");
      QTest::keyClick(text, Qt::Key_PageUp);  // 12
      // With OK the typed 1 replaces the 12 and is taken over. With Cancel the 12 is dropped, and
      // both option and caption stay at 2.
      if (confirm) text->setText("1");
      modal->findChild<QPushButton*>(confirm ? "OKButton" : "CancelButton")->click();
    });
    Action("ExportLoops")->trigger();
    QCOMPARE(Action("ExportLoops")->text(), caption);
    QCOMPARE(int(State().options.exportLoopCount), confirm ? 1 : 2);
  }

  void controllerDialogOpensFromTheMenu() {
    Action("StandardizeMidis")->trigger();
    OnNextModal([](QWidget* modal) {
      QCOMPARE(modal->windowTitle(), QString("Standardize Controllers"));
      modal->findChild<QPushButton*>("PresetButton0")->click();
      modal->findChild<QPushButton*>("OKButton")->click();
    });
    Action("ControllerOptions")->trigger();
    // The preset's choice reaches the options through OK: it no longer keeps entry 0 but still
    // keeps entry 64, so it does not simply clear the table.
    QVERIFY(!State().options.ControllerKeepTable[0]);
    QVERIFY(State().options.ControllerKeepTable[64]);
  }

  void dropsReplaceTheSongUnderThePointer() {
    const std::string bin = dir + "drop.bin";
    // The string `bin` does not hide the namespace of that name: before "::" only namespaces,
    // types and templates are looked up. The sequence has division 96 and a single note-on, for
    // note 60 at velocity 100.
    const ByteBuffer sequence = bin::MakeSequence(96, {bin::Record{0, 0x90, 60, 100, bin::RecordType::Channel}});
    WriteBytes(bin, sequence);
    auto song = Files({bin});
    QVERIFY(!DropAt(*song, RowPoint(8)));  // no library yet: nothing to insert into
    QVERIFY(DropAt(*Files({library}), RowPoint(0)));
    QTRY_COMPARE(Status(), QString("DLL loaded."));
    // windowTitle() gives the text with Qt's placeholder "[*]" still in it. What the window
    // manager shows is checked in titleFollowsChangesAndSaves.
    QCOMPARE(form->windowTitle(), QString::fromUtf8("MIDIOUT.DLL[*] \u2013 Tarrow MIDI Tool"));

    // Song 3 is selected; the file is dragged over song 8, which is marked, then
    // over the buttons, where it cannot go.
    List()->setCurrentRow(3);
    QVERIFY(DragTo(*song, RowPoint(8)));
    QCOMPARE(form->DropRow(), 8);
    QVERIFY(!DragTo(*song, Button(1)->geometry().center()));
    // DropRow() is -1 while no song would take the drop. Leaving the list and leaving the window
    // must both get there, or a row would stay marked.
    QCOMPARE(form->DropRow(), -1);
    QVERIFY(DragTo(*song, RowPoint(5)));
    QDragLeaveEvent leave;
    QApplication::sendEvent(form.get(), &leave);
    QCOMPARE(form->DropRow(), -1);

    QVERIFY(DropAt(*song, RowPoint(8)));
    QTRY_COMPARE(Status(), QString("Song replaced."));
    QCOMPARE(form->DropRow(), -1);
    QVERIFY(State().bank.slots[8].modified);
    QVERIFY(!State().bank.slots[3].modified);
    QVERIFY(Unpacked(State().bank.slots[8]) == sequence);
    // The drop goes by the pointer and not by the selection: song 3 stays untouched, and the
    // selection then moves to the replaced song, as its only member.
    QCOMPARE(List()->currentRow(), 8);
    QCOMPARE(List()->selectedItems().size(), 1);
    QVERIFY(List()->item(8)->isSelected());
    QVERIFY(Button(2)->isEnabled());  // the song now selected is a replaced one

    // Dropping the library again keeps the discard question.
    script.answers.push_back(Answer::No);
    QVERIFY(DropAt(*Files({library}), RowPoint(1)));
    // The question may come after the drop event is done, so the test waits until the queued No
    // has been taken before it looks at the song.
    QTRY_VERIFY(script.answers.empty());
    QVERIFY(State().bank.slots[8].modified);
    WriteBytes(dir + "notes.txt", ByteBuffer{'x'});
    QVERIFY(!DropAt(*Files({dir + "notes.txt"}), RowPoint(2)));
    // A file of another kind is refused during the drag, without a message, so the last message
    // may still be only the discard question.
    QVERIFY(!AnyMessage() || script.messages.back().buttons == Buttons::YesNo);
  }

  void severalFilesOrAFolderAreRefusedWithAMessage_data() {
    QTest::addColumn<int>("files");  // 0: the folder, else that many BIN files
    QTest::addColumn<QString>("text");
    QTest::newRow("two files") << 2 << "Please drop one file at a time.";
    // -1 selects the mixed pair, the library with one BIN file; the loop that makes numbered files
    // then runs zero times.
    QTest::newRow("a library and a song") << -1 << "Please drop one file at a time.";
    QTest::newRow("a folder") << 0 << "Please drop a file, not a folder.";
  }
  void severalFilesOrAFolderAreRefusedWithAMessage() {
    QFETCH(int, files);
    QFETCH(QString, text);
    Open();
    std::vector<std::string> paths;
    if (files == -1) paths = {library, dir + "a.bin"};
    for (int i = 0; i < files; ++i) paths.push_back(dir + std::to_string(i) + ".bin");
    if (files == 0) paths.push_back(dir + "songs");
    for (const std::string& p : paths)
      if (files == 0) {
        QDir().mkpath(QString::fromStdString(p));
      } else {
        // In the mixed row this overwrites the library's file as well, so Open has to come first:
        // the window goes on with the bank it has in memory. The contents do not matter, as the
        // drop is refused by number.
        WriteBytes(p, ByteBuffer(24, 0));
      }
    const auto slotsBefore = State().bank.slots;
    script.messages.clear();
    // The drop itself is accepted, unlike that of a text file, so that the window can say why it
    // does nothing with it.
    QVERIFY(DropAt(*Files(paths), RowPoint(6)));
    QTRY_COMPARE(script.messages.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(script.messages[0].text), text);
    // The folder as the window names it: with the system's separators.
    QCOMPARE(script.messages[0].file, files == 0 ? NativePath(paths[0]) : std::string());
    for (int id = 0; id < kSongCount; ++id)
      QVERIFY(State().bank.slots[static_cast<std::size_t>(id)].data ==
              slotsBefore[static_cast<std::size_t>(id)].data);
    QCOMPARE(State().bank.path, library);
  }

  void titleFollowsChangesAndSaves() {
    // What the window manager shows: Qt's modified mark replaces the placeholder.
    auto shown = [&] { return form->windowHandle()->title(); };
    const QString dash = QString::fromUtf8(" \u2013 ");
    QCOMPARE(shown(), QString("Tarrow MIDI Tool"));
    Open();
    QCOMPARE(form->windowTitle(), "MIDIOUT.DLL[*]" + dash + "Tarrow MIDI Tool");
    QCOMPARE(shown(), "MIDIOUT.DLL" + dash + "Tarrow MIDI Tool");
    InsertBinOf(4, 9);
    QCOMPARE(shown(), "MIDIOUT.DLL*" + dash + "Tarrow MIDI Tool");
    Button(2)->click();  // Reset Track takes back the only change
    QCOMPARE(shown(), "MIDIOUT.DLL" + dash + "Tarrow MIDI Tool");
    InsertBinOf(4, 9);
    // Saved under another name, which has a "[*]" of its own (where a name may hold
    // a "*": not on Windows).
#ifdef _WIN32
    const QString other = "MOD[1].DLL";
#else
    // Qt would take a "[*]" inside the name for its own placeholder; only when doubled does it
    // stand for itself. This name thus shows whether file names reach the title unchanged.
    const QString other = "MOD[*].DLL";
#endif
    script.paths.push_back(dir + other.toStdString());
    Action("SaveDll")->trigger();
    QCOMPARE(Status(), QString("DLL saved."));
    QCOMPARE(shown(), other + dash + "Tarrow MIDI Tool");
    // A batch that replaces songs marks the title as well.
    const std::string songs = dir + "songs/";
    QDir().mkpath(QString::fromStdString(songs));
    script.paths.push_back(songs + "ignored");
    Action("DumpAllBin")->trigger();
    // Dumping reads the songs only, so the title gets its mark from the batch that replaces them
    // and not from the one before.
    QVERIFY(!form->isWindowModified());
    script.paths.push_back(songs + SafeFileName(SongName(0, false)) + ".bin");
    Action("ReplaceAllBin")->trigger();
    QCOMPARE(shown(), other + "*" + dash + "Tarrow MIDI Tool");
  }

  void statusLineIsClearedWhenACommandStarts_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("Insert File, not a MIDI file") << 0 << "This is no MIDI-File!";
    QTest::newRow("Convert MID -> BIN, no such file") << 1 << "Error reading file!";
    QTest::newRow("Insert Sys-Ex, too long") << 2 << "You can't insert more than 21 bytes!";
  }
  void statusLineIsClearedWhenACommandStarts() {
    QFETCH(int, command);
    QFETCH(QString, message);
    Open();
    InsertBinOf(4, 9);  // "Song replaced."
    const std::string bad = dir + "bad.input";
    // Thirty letters fit two of the cases: the text does not begin with a MIDI header, and 30
    // bytes exceed the 21 allowed for SysEx. The remaining case uses a file that does not exist.
    WriteBytes(bad, ByteBuffer(30, 'x'));
    script.messages.clear();
    switch (command) {
      case 0:
        Format(1)->click();
        script.paths.push_back(bad);
        Button(1)->click();
        break;
      case 1:
        script.paths.push_back(dir + "missing.mid");
        Action("ConvertMidToBin")->trigger();
        break;
      default:
        script.paths.push_back(bad);
        Action("InsertSysEx")->trigger();
        break;
    }
    QVERIFY(!script.messages.empty());
    // Only the beginning is compared, so a message may go on after the expected words.
    QVERIFY(QString::fromStdString(script.messages.front().text).startsWith(message));
    QCOMPARE(Status(), QString());
    // A command that does nothing at all (Dump File without a selection) leaves it.
    SetStatusTo("Song replaced.");
    List()->clearSelection();
    Button(0)->click();
    QCOMPARE(Status(), QString("Song replaced."));
  }

  void menusTipsAndShortcuts() {
    const QList<QAction*> top = form->menuBar()->actions();
    QCOMPARE(top.last(), form->findChild<QMenu*>("MenuHelp")->menuAction());
    // Every command of the table is found by its id, in the window its keys work in,
    // and has a tip (the Play menu's only where there is playback).
    int entries = 0;
    for (const WindowCommand& command : WindowCommands()) {
      // Rows of the table without an id have no action that could be looked up by name.
      if (command.id.empty()) continue;
      // The length is passed along, so the id's characters need no terminating zero.
      const QString id = QString::fromUtf8(command.id.data(), static_cast<qsizetype>(command.id.size()));
      const QWidget* window = command.scope == CommandScope::SongWindow ? static_cast<QWidget*>(form->SongWindow())
                                                                         : form.get();
      QAction* action = window->findChild<QAction*>(id);
      if (!action && command.place == "MenuPlay" && !PlaybackControl::Available()) continue;
      QVERIFY2(action, qPrintable(id));
      ++entries;
      QVERIFY2(!action->statusTip().isEmpty(), qPrintable(id));
    }
    // Keeps the loop from passing on an empty table, where it would have checked nothing.
    QVERIFY(entries > 0);
    for (int i = 0; i < 3; ++i) QVERIFY(!Button(i)->toolTip().isEmpty());
    for (int i = 0; i < 2; ++i) QVERIFY(!Format(i)->toolTip().isEmpty());
    const QList<QKeySequence> quit = Action("Quit")->shortcuts();
    QVERIFY(quit.contains(QKeySequence("Ctrl+Q")));
    // The first shortcut is the one a menu displays, so F4 has to stay ahead of Ctrl+Q.
    QCOMPARE(quit.first(), QKeySequence("F4"));
    QCOMPARE(Action("Help")->shortcut(), QKeySequence(QKeySequence::HelpContents));
    QCOMPARE(Action("Help")->text(), QString("Tarrow MIDI Tool &Help"));
    QCOMPARE(Action("About")->text(), QString("&About"));

    // A menu entry's tip covers the status line while the pointer is on it.
    QStatusTipEvent tip(Action("OpenDll")->statusTip());
    QApplication::sendEvent(form.get(), &tip);
    QCOMPARE(Status(), Action("OpenDll")->statusTip());
    // Braces are needed: with round ones the line would declare a function and not an object.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(form.get(), &none);
    QCOMPARE(Status(), QString("Ready."));
  }

  void helpAndAboutOpen() {
    Action("Help")->trigger();
    auto* help = form->findChild<HelpForm*>("HelpForm");
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->windowTitle(), QString("Tarrow MIDI Tool Help"));
    QVERIFY(!help->isModal());
    const QString page = help->findChild<QTextBrowser*>("HelpPage")->toPlainText();
    for (const char* expected : {"Open DLL", "Ctrl+O", "Replace all with MID", "Standardize Options",
                                 "No Bank Select on Ch 10", "Reset Track", "LOOPSTART", "LOOPTO", "controller 111"})
      QVERIFY2(page.contains(expected), expected);
    // The tip's text is part of the help page, so a change to the one must show up in the other.
    QVERIFY(page.contains(Action("FixLoopPoints")->statusTip()));
    Action("Help")->trigger();  // again: the same window comes to the front
    QCOMPARE(form->findChildren<HelpForm*>().size(), 1);

    QString about, caption;
    // The locals can be captured by reference because the About box is modal: trigger() returns
    // only after this has run and clicked OK.
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      about = box->text();
      caption = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    });
    Action("About")->trigger();
    QCOMPARE(caption, QString("About Tarrow MIDI Tool"));
    QVERIFY(about.contains(QString("Version ") + kProgramVersion));
    QVERIFY(about.contains(kProgramLicence));
    QVERIFY(about.contains(qVersion()));
  }

  void settingsKeepTheWindowButNotTheOptions() {
    form->resize(form->width() + 120, form->height() + 90);
    form->move(40, 30);
    // Position and size may be settled by the window system later than the calls return, and the
    // geometry kept below must be the settled one.
    QTest::qWait(20);
    const QRect kept = form->geometry();
    Action("FixLoopPoints")->trigger();  // Fix Loop Points off: not kept
    QVERIFY(!State().options.fixLoopPoints);
    QVERIFY(form->close());
    // Made only after the first window has closed, as between two runs of the program. It has an
    // ordinary Ui, since nothing is asked here.
    MainForm again;
    again.show();
    QTest::qWait(20);
    QCOMPARE(again.geometry(), kept);
    QVERIFY(again.State().options == ConversionOptions{});
    QVERIFY(again.findChild<QAction*>("FixLoopPoints")->isChecked());
  }

  void formatChoiceAndListFocusStandOutInADarkTheme() {
    const QPalette dark = DarkPalette();
    form->setPalette(dark);
    Open();
    // The strongest difference in lightness between a part of a picture and its ground.
    auto contrast = [&](const QImage& image, const QRect& area, QPalette::ColorRole ground = QPalette::Window) {
      int most = 0;
      const int window = dark.color(ground).lightness();
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          most = std::max(most, std::abs(image.pixelColor(x, y).lightness() - window));
      return most;
    };
    for (int i = 0; i < 2; ++i) {
      QRadioButton* option = Format(i);
      QStyleOptionButton button;
      button.initFrom(option);
      const QRect indicator = option->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &button, option);
      const QImage picture = option->grab().toImage();
      // The ring of an unchecked button and the mark of a checked one.
      QVERIFY2(contrast(picture, indicator) >= 100, qPrintable(option->objectName()));
      if (option->isChecked()) {
        // Three by three pixels around the centre, clear of the ring, so that the ring's contrast
        // cannot pass for the mark's.
        const QRect middle(indicator.center() - QPoint(1, 1), QSize(3, 3));
        QVERIFY(contrast(picture, middle) >= 60);
      }
    }
    // The current row's frame while the list has the focus.
    List()->setCurrentRow(6);
    List()->setFocus();
    QTRY_VERIFY(List()->hasFocus());
    const QRect row = List()->visualItemRect(List()->item(7));  // not selected: the frame alone shows
    // NoUpdate moves the current row to 7 and leaves the selection on 6. Row 7 then has no
    // highlight that could be mistaken for the frame.
    List()->setCurrentRow(7, QItemSelectionModel::NoUpdate);
    const QImage list = List()->viewport()->grab().toImage();
    // A strip three pixels wide just inside the right edge, two pixels short at top and bottom: if
    // row.right() is 99, it covers x from 96 to 98.
    const QRect rightEdge(row.right() - 3, row.top() + 2, 3, row.height() - 4);  // beside no text
    QVERIFY(contrast(list, rightEdge, QPalette::Base) >= 60);
  }

  void batchKeepsPaintingAndTakesNoInput() {
    Open();
    List()->setCurrentRow(2);
    const std::string songs = dir + "songs/";
    QDir().mkpath(QString::fromStdString(songs));
    // Both start values fail the checks below, so the test cannot pass if the timer did not run
    // during the batch.
    std::size_t progressWhenRun = 1000;
    bool busyWhenRun = false;
    // Fires as soon as events are handled, which happens inside the batch because the menu command
    // blocks. The captured locals are still alive then.
    QTimer::singleShot(0, form.get(), [&] {
      progressWhenRun = script.progress.size();
      busyWhenRun = form->Busy();
      // By now the batch has taken the only queued path, so a chooser opened by this click would
      // find no answer and fail the clean-up.
      QTest::mouseClick(Button(0), Qt::LeftButton);  // Dump File would ask for a name
      QTest::keyClick(List(), Qt::Key_Down);         // would change the selection
      form->close();                                 // refused while the bank is at work
    });
    script.paths.push_back(songs + "ignored");
    Action("DumpAllMid")->trigger();
    QCOMPARE(Status(), QString("Done."));
    QVERIFY(progressWhenRun < std::size_t{kSongCount});  // ran while the batch was at work
    QVERIFY(busyWhenRun);
    QVERIFY(form->isVisible());
    QCOMPARE(List()->currentRow(), 2);
    QVERIFY(!form->Busy());
    // Input reaches the window again.
    script.log.clear();
    script.paths.push_back("");
    QTest::mouseClick(Button(0), Qt::LeftButton);
    // The one entry is the save chooser of Dump File, which proves that the click arrived and that
    // song 2 is still selected.
    QCOMPARE(script.log.size(), std::size_t{1});
  }
};

// Files the class under its name; the entry builds a new object for its run and hands it to
// QTest::qExec with the command line.
TARROW_GUI_TEST(MainFormTest);
#include "main_form_test.moc"
