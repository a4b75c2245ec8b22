// The window's undo stack: each kind of change of the bank is one step, named in
// the Edit menu, and the song list's "*" marks and the title's modified mark follow
// every undo and redo, also after a save; another library starts a new stack. The
// mod-pack entries of the Dump/Replace all menu, whose Apply is one step too.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUndoStack>
#include <memory>

#include "app/mod_pack_commands.h"
#include "bank/init_data.h"
#include "gui/main_form.h"
#include "gui_test_support.h"
#include "modpack/mod_pack.h"
#include "support/test_support.h"

class UndoTest : public WindowTest {
  Q_OBJECT

  QAction* Undo() { return Action("Undo"); }
  QAction* Redo() { return Action("Redo"); }
  // The songs whose captions carry the "*".
  std::vector<int> Marked() {
    std::vector<int> ids;
    for (int id = 0; id < List()->count(); ++id)
      if (List()->item(id)->text().endsWith('*')) ids.push_back(id);
    return ids;
  }
  // What the window manager shows as the title's mark.
  bool TitleMarked() { return form->windowHandle()->title().startsWith("MIDIOUT.DLL*"); }

  void Save(const std::string& target) {
    script.paths.push_back(target);
    Action("SaveDll")->trigger();
    QCOMPARE(Status(), QString("DLL saved."));
  }

 private Q_SLOTS:
  void editMenuAndShortcuts() {
    QMenu* edit = form->findChild<QMenu*>("MenuEdit");
    QVERIFY(edit);
    QCOMPARE(edit->title(), QString("&Edit"));
    QCOMPARE(edit->actions(), (QList<QAction*>{Undo(), Redo()}));
    QCOMPARE(Undo()->shortcut(), QKeySequence("Ctrl+Z"));
    QCOMPARE(Redo()->shortcuts().first(), QKeySequence("Ctrl+Shift+Z"));
    QVERIFY(!Undo()->isEnabled());
    QVERIFY(!Redo()->isEnabled());
    QCOMPARE(Undo()->text(), QString("&Undo"));
    // The mod-pack entries close the Dump/Replace all menu.
    QMenu* dmpRpl = form->findChild<QMenu*>("MenuDmpRpl");
    const QList<QAction*> entries = dmpRpl->actions();
    // Separators count as actions, so the ten include the one at index 7.
    QCOMPARE(entries.size(), 10);
    QVERIFY(entries[7]->isSeparator());
    QCOMPARE(entries[8]->text(), QString::fromUtf8("Export &changes\u2026"));
    QCOMPARE(entries[9]->text(), QString::fromUtf8("&Apply changes\u2026"));
  }

  void eachKindOfStepUndoesAndRedoesWithItsMarks_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::vector<int>>("marksBefore");
    QTest::addColumn<std::vector<int>>("marksAfter");
    // The title's modified mark after the step: a replaced SysEx block is unsaved
    // work without a song mark.
    QTest::addColumn<bool>("titleAfter");
    std::vector<int> all(kSongCount);
    for (int id = 0; id < kSongCount; ++id) all[static_cast<std::size_t>(id)] = id;
    QTest::newRow("Insert File") << 0 << "Replace FM 04" << std::vector<int>{} << std::vector<int>{4} << true;
    QTest::newRow("Reset Track") << 1 << "Reset GM 04" << std::vector<int>{60} << std::vector<int>{} << false;
    QTest::newRow("Replace all with BIN") << 2 << "Replace All Songs" << std::vector<int>{} << all << true;
    QTest::newRow("Insert Sys-Ex Init-Data")
        << 3 << "Replace SysEx Init-Data" << std::vector<int>{} << std::vector<int>{} << true;
  }
  void eachKindOfStepUndoesAndRedoesWithItsMarks() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(std::vector<int>, marksBefore);
    QFETCH(std::vector<int>, marksAfter);
    QFETCH(bool, titleAfter);
    Open(library);
    const std::string songs = dir + "songs/";
    if (kind == 1) InsertBinOf(60, 9);
    if (kind == 2) {
      QDir().mkpath(QString::fromStdString(songs));
      script.paths.push_back(songs + "ignored");
      Action("DumpAllBin")->trigger();
    }
    const std::size_t steps = static_cast<std::size_t>(form->UndoStack()->count());
    const ByteBuffer imageBefore = State().bank.image;
    switch (kind) {
      case 0: InsertBinOf(4, 9); break;
      case 1:
        List()->setCurrentRow(60);
        Button(2)->click();
        break;
      case 2:
        script.paths.push_back(songs + SafeFileName(SongName(0, false)) + ".bin");
        Action("ReplaceAllBin")->trigger();
        break;
      default:
        WriteBytes(dir + "init.syx", ByteBuffer{0xF0, 0x41, 0x10, 0x42, 0xF7});
        script.paths.push_back(dir + "init.syx");
        Action("InsertSysEx")->trigger();
        break;
    }
    QCOMPARE(static_cast<std::size_t>(form->UndoStack()->count()), steps + 1);
    QCOMPARE(Undo()->text(), "&Undo " + name);
    QVERIFY(Undo()->isEnabled());
    QCOMPARE(Marked(), marksAfter);
    QCOMPARE(TitleMarked(), titleAfter);
    const ByteBuffer imageAfter = State().bank.image;

    for (int round = 0; round < 2; ++round) {
      Undo()->trigger();
      QCOMPARE(Marked(), marksBefore);
      QCOMPARE(TitleMarked(), !marksBefore.empty());
      QCOMPARE(Status(), name + " undone.");
      QCOMPARE(Redo()->text(), "&Redo " + name);
      QVERIFY(State().bank.image == imageBefore);
      // Reset Track follows the selected song's flag again.
      if (kind <= 1) QCOMPARE(Button(2)->isEnabled(), !marksBefore.empty());
      Redo()->trigger();
      QCOMPARE(Marked(), marksAfter);
      QCOMPARE(TitleMarked(), titleAfter);
      QCOMPARE(Status(), name + " redone.");
      QVERIFY(State().bank.image == imageAfter);
    }
    // A step of one song shows that song.
    if (kind <= 1) QCOMPARE(List()->currentRow(), kind == 0 ? 4 : 60);
  }

  void shortcutsUndoAndRedo() {
    Open(library);
    InsertBinOf(4, 9);
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(), std::vector<int>{});
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Marked(), std::vector<int>{4});
  }

  // After a save the file holds the new song: undo makes the bank differ from it
  // again (its "*" and the title's mark come back), redo makes it equal again.
  void saveKeepsTheStackAndUndoMarksTheSongAgain() {
    Open(library);
    InsertBinOf(4, 9);
    InsertBinOf(5, 10);
    Save(dir + "MIDIOUT.DLL");
    QCOMPARE(Marked(), std::vector<int>{});
    QVERIFY(!TitleMarked());
    QCOMPARE(form->UndoStack()->count(), 2);
    QCOMPARE(Undo()->text(), QString("&Undo Replace FM 05"));

    Undo()->trigger();
    QCOMPARE(Marked(), std::vector<int>{5});
    QVERIFY(TitleMarked());
    QVERIFY(Button(2)->isEnabled());
    Undo()->trigger();
    QCOMPARE(Marked(), (std::vector<int>{4, 5}));
    Redo()->trigger();
    Redo()->trigger();
    QCOMPARE(Marked(), std::vector<int>{});
    QVERIFY(!TitleMarked());

    // The close question follows the marks: after an undo there is work to lose.
    Undo()->trigger();
    script.answers.push_back(Answer::No);
    form->close();
    QVERIFY(form->isVisible());
    QCOMPARE(script.MessageTexts().back().substr(0, 18), std::string("You made changes. "));
  }

  void openingALibraryStartsANewStack() {
    Open(library);
    InsertBinOf(4, 9);
    Save(dir + "MIDIOUT.DLL");
    QVERIFY(Undo()->isEnabled());
    // A failed load keeps the steps.
    WriteBytes(dir + "bad.dll", ByteBuffer(100, 'x'));
    script.paths.push_back(dir + "bad.dll");
    Action("OpenDll")->trigger();
    QCOMPARE(form->UndoStack()->count(), 1);
    Open(library);
    QCOMPARE(form->UndoStack()->count(), 0);
    QVERIFY(!Undo()->isEnabled());
    QCOMPARE(Undo()->text(), QString("&Undo"));
  }

  void modPackThroughTheMenuAndApplyIsOneStep() {
    Open(library);
    const std::string original = dir + "original.dll";
    WriteBytes(original, DemoLibrary());
    InsertBinOf(4, 9);
    InsertBinOf(100, 20);
    const ByteBuffer song4 = Unpacked(State().bank.slots[4]);
    const std::string pack = dir + "pack/";
    QDir().mkpath(QString::fromStdString(pack));
    script.paths.push_back(original);
    script.paths.push_back(pack + "ignored");
    Action("ExportChanges")->trigger();
    QCOMPARE(Status(), QString("Changes exported."));
    QCOMPARE(script.messages.back().icon, Icon::Information);
    QVERIFY(ReadBytes(pack + PackSongFileName(4)) == song4);

    script.answers.push_back(Answer::Yes);  // the edits are given up
    Open(original);
    script.messages.clear();
    script.paths.push_back(pack + kManifestName);
    Action("ApplyChanges")->trigger();
    QCOMPARE(Status(), QString("Changes applied."));
    QCOMPARE(script.MessageTexts(), (std::vector<std::string>{"Applied 2 songs from the mod pack.\r\n" +
                                                              SongName(4, false) + "\r\n" + SongName(100, false)}));
    QCOMPARE(Marked(), (std::vector<int>{4, 100}));
    QVERIFY(Unpacked(State().bank.slots[4]) == song4);
    QCOMPARE(Undo()->text(), QString("&Undo Apply Changes"));
    Undo()->trigger();
    QCOMPARE(Marked(), std::vector<int>{});
    QVERIFY(!TitleMarked());
  }
};

TARROW_GUI_TEST(UndoTest);
#include "undo_test.moc"
