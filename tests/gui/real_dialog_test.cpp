// The Qt side itself, with no script: the real file dialogs and message boxes are
// found as the active modal widget, filled in and accepted.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/commands.h"
#include "common/file_io.h"
#include "gui/main_form.h"
#include "gui/qt_ui.h"
#include "gui_test_support.h"
#include "support/test_support.h"

namespace {

// A song's full path, as the system writes one.
#ifdef _WIN32
constexpr const char* kSongFile = "C:\\Users\\user\\Music\\songs\\FM_05_Ice_Cavern.mid";
#else
// Serves as the file named in a message. messageBoxes expects the box to give it back character
// for character, so the separators have to be those of the system the test runs on.
constexpr const char* kSongFile = "/home/user/music/songs/FM_05_Ice_Cavern.mid";
#endif

// Gives null when the modal widget is not a message box or the box lacks that button. Callers
// click the result at once, so they have to name a button the box really shows.
QAbstractButton* BoxButton(QWidget* modal, QMessageBox::StandardButton which) {
  auto* box = qobject_cast<QMessageBox*>(modal);
  return box ? box->button(which) : nullptr;
}

}  // namespace

// The calls under test block until their dialog closes, so a test first registers its answer with
// OnNextModal and then makes the call. The answer runs while the dialog is up and writes what it
// saw into the test's own locals. These outlive it, because the call returns only after the dialog
// is gone, and they are compared then. An answer serves one dialog, and a further dialog needs a
// further registration.
class RealDialogTest : public QObject {
  Q_OBJECT

  QWidget owner;
  // Ends with a separator: the tests append file names to it directly, as in dir + "notes.txt".
  std::string dir;
  // Counts the calls of init, so that directory names differ: gui-real-1, then gui-real-2 and so
  // on.
  int run = 0;

 private Q_SLOTS:
  // Qt Test calls this before each test function and again before each data row. Choosers remember
  // folders beyond the life of one QtUi, so without clearing the settings a test could start in a
  // folder that an earlier one left behind.
  void init() {
    ClearKeptSettings();
    dir = TempDir("gui-real-" + std::to_string(++run));
  }
  // A test that failed before its dialog showed leaves no wait that would answer
  // the next test's dialogs.
  void cleanup() { CancelModalWaits(); }

  // Follows the menu action through the chooser to the loaded bank. The folder holds two names
  // that the filter has to let through, in different case, and one that it has to hide.
  void openChooserShowsBothPairsAndLoadsTheLibrary() {
    const std::string library = WriteDemoLibrary(dir);
    // Not "midiout.dll": on Windows that is the library's own name.
    WriteBytes(dir + "midiout-copy.dll", ByteBuffer{'M', 'Z'});
    WriteBytes(dir + "notes.txt", ByteBuffer{'x'});
    MainForm form;
    form.show();
    QString title;
    QStringList filters;
    QString selected;
    // Both flags start at the value that fails, so an answer that never ran cannot pass the checks
    // at the end.
    bool lowerCaseMatches = false, otherMatches = true;
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      selected = dialog->selectedNameFilter();
      dialog->setDirectory(QString::fromStdString(dir));
      // Patterns match without regard to case: "midiout-copy.dll" passes "MIDIOUT*.DLL".
      auto* model = dialog->findChild<QFileSystemModel*>();
      QVERIFY(model);
      const QModelIndex folder = model->index(QString::fromStdString(dir));
      // QFileSystemModel reads a folder in the background, so right after setDirectory it may
      // still have no rows. The wait lets the listing arrive before the names are collected.
      QTRY_VERIFY(model->rowCount(folder) > 0);
      QStringList shown;
      for (int row = 0; row < model->rowCount(folder); ++row) shown << model->index(row, 0, folder).data().toString();
      lowerCaseMatches = shown.contains("midiout-copy.dll") && shown.contains("MIDIOUT.DLL");
      otherMatches = shown.contains("notes.txt");
      FillAndAccept(modal, library);
    });
    // Returns only when the chooser has closed, so the bank and the captured values can be checked
    // on the next lines.
    form.findChild<QAction*>("OpenDll")->trigger();
    QCOMPARE(form.State().bank.songCount, std::int16_t{kSongCount});
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters.first().startsWith(selected));
    QVERIFY(filters.first().startsWith("Tarrow Midi DLL (MIDIOUT.DLL)"));
    QVERIFY(!title.isEmpty());
    QVERIFY(lowerCaseMatches);
    QVERIFY(!otherMatches);
  }

  // An empty string stands for a cancelled chooser, for opening and for saving alike, even though
  // the save chooser was given the name "x" to propose.
  void cancelReturnsNothing() {
    QtUi ui(&owner);
    OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    QCOMPARE(ui.ChooseOpenPath(kFilterMid), std::string());
    OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    QCOMPARE(ui.ChooseSavePath(kFilterMid, false, "", "x"), std::string());
  }

  // Qt Test runs the function of the same name once per row, with init and cleanup around each
  // run, so both answers start from a folder without new.mid.
  void saveChooserProposesTheNameAndAsksBeforeCreating_data() {
    QTest::addColumn<bool>("create");
    QTest::newRow("Yes creates") << true;
    QTest::newRow("No goes back to the chooser") << false;
  }
  void saveChooserProposesTheNameAndAsksBeforeCreating() {
    QFETCH(bool, create);
    QtUi ui(&owner);
    QString proposed, question, caption;
    const std::string target = dir + "new.mid";
    OnNextModal([&](QWidget* modal) {
      // Has to be read before FillAndAccept, which replaces the proposed name with the target.
      proposed = modal->findChild<QLineEdit*>("fileNameEdit")->text();
      FillAndAccept(modal, target);
      // The question about creating a file follows once the chooser has been accepted, so its
      // answer is registered after FillAndAccept. The overwrite question in the next test comes up
      // during accepting and needs the opposite order.
      OnNextModal(
          [&](QWidget* box) {
            question = qobject_cast<QMessageBox*>(box)->text();
            caption = box->windowTitle();
            BoxButton(box, create ? QMessageBox::Yes : QMessageBox::No)->click();
            // No leads back to a chooser rather than ending the call. That second chooser needs an
            // answer of its own, or ChooseSavePath would not return; rejecting it gives the empty
            // result checked below.
            if (!create) OnNextModal([](QWidget* again) { qobject_cast<QDialog*>(again)->reject(); }, box);
          },
          modal);
    });
    const std::string answer = ui.ChooseSavePath(kFilterMid, false, "", "FM_00_Title");
    QCOMPARE(proposed, QString("FM_00_Title"));
    QVERIFY(question.contains("new.mid") && question.contains("Do you want to create it?"));
    QCOMPARE(caption, QString("Tarrow MIDI Tool"));
    QCOMPARE(answer, create ? NativePath(target) : std::string());
  }

  // Only old.syx exists, while the name typed is "old". The overwrite question can therefore come
  // up only if the extension is added before the dialog looks for the file.
  void saveChooserAddsTheDefaultExtensionAndAsksBeforeOverwriting() {
    QtUi ui(&owner);
    WriteBytes(dir + "old.syx", ByteBuffer{1});
    bool asked = false;
    OnNextModal([&](QWidget* modal) {
      // The dialog's own overwrite question comes up while it accepts.
      OnNextModal(
          [&](QWidget* box) {
            asked = true;
            BoxButton(box, QMessageBox::Yes)->click();
          },
          modal);
      FillAndAccept(modal, dir + "old");  // the extension comes from the filter
    });
    QCOMPARE(ui.ChooseSavePath(kFilterSysEx, false, "", "Init.syx"), NativePath(dir + "old.syx"));
    QVERIFY(asked);
  }

  void openChooserRefusesAFileThatDoesNotExist() {
    QtUi ui(&owner);
    bool refused = false, stillOpen = false;
    OnNextModal([&](QWidget* modal) {
      OnNextModal(
          [&](QWidget* box) {
            // Records whether the refusal is a message box, then closes it as a plain dialog.
            refused = qobject_cast<QMessageBox*>(box) != nullptr;
            qobject_cast<QDialog*>(box)->reject();
            // The box is still closing here, so the look at the chooser waits for the next turn of
            // the event loop. The pointer is copied because the timer fires later, when the
            // parameter it came from may be gone; stillOpen lives on, as ChooseOpenPath is still
            // blocked until this reject.
            QTimer::singleShot(0, [&, modal] {
              stillOpen = modal->isVisible();
              qobject_cast<QDialog*>(modal)->reject();
            });
          },
          modal);
      FillAndAccept(modal, dir + "missing.mid");
    });
    QCOMPARE(ui.ChooseOpenPath(kFilterMid), std::string());
    QVERIFY(refused);
    QVERIFY(stillOpen);
  }

  // A full path given as the initial name is split: its folder becomes the chooser's directory and
  // "MIDIOUT.DLL" alone stands in the name field.
  void saveChooserOpensTheFolderOfAFullInitialPath() {
    QtUi ui(&owner);
    WriteBytes(dir + "MIDIOUT.DLL", ByteBuffer{1});
    QString folder, name;
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      // QDir leaves off the trailing slash, which is put back to compare with dir.
      folder = dialog->directory().absolutePath() + "/";
      name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
      dialog->reject();
    });
    QCOMPARE(ui.ChooseSavePath(kFilterLibrarySave, false, "", dir + "MIDIOUT.DLL"), std::string());
    QCOMPARE(folder, QDir::fromNativeSeparators(QString::fromStdString(dir)));
    QCOMPARE(name, QString("MIDIOUT.DLL"));
  }

  // In folder mode the answer is still a file path: the chosen folder with the name "ignored"
  // after it. Callers take the folder back out with FolderPart, so the placeholder name must stay
  // a single last component.
  void folderChooserReturnsTheFolderAndIgnored() {
    QtUi ui(&owner);
    QString title;
    OnNextModal([&](QWidget* modal) {
      title = modal->windowTitle();
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
      FillAndAccept(modal, dir);
    });
    const std::string answer = ui.ChooseSavePath(kFilterAll, true, "Choose a directory ...", "");
    QCOMPARE(title, QString("Choose a directory ..."));
    QCOMPARE(answer, NativePath(dir + "ignored"));
    QCOMPARE(FolderPart(answer), NativePath(dir));
  }

  // The enums travel as plain ints, which Qt Test can store without registering a type, and
  // messageBoxes casts them back. The values in a row follow the order of the columns: the box
  // asked for, the button clicked, then the answer and the icon expected.
  void messageBoxes_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("qtIcon");
    QTest::addColumn<QString>("file");
    QTest::newRow("error, OK") << int(Icon::Error) << int(Buttons::Ok) << int(QMessageBox::Ok) << int(Answer::Ok)
                               << int(QMessageBox::Critical) << "";
    QTest::newRow("error about a file") << int(Icon::Error) << int(Buttons::Ok) << int(QMessageBox::Ok)
                                        << int(Answer::Ok) << int(QMessageBox::Critical) << kSongFile;
    QTest::newRow("warning, Retry") << int(Icon::Warning) << int(Buttons::RetryCancel) << int(QMessageBox::Retry)
                                    << int(Answer::Retry) << int(QMessageBox::Warning) << "";
    QTest::newRow("warning, Cancel") << int(Icon::Warning) << int(Buttons::RetryCancel) << int(QMessageBox::Cancel)
                                     << int(Answer::Cancel) << int(QMessageBox::Warning) << "";
    QTest::newRow("question, No") << int(Icon::Question) << int(Buttons::YesNo) << int(QMessageBox::No)
                                  << int(Answer::No) << int(QMessageBox::Question) << "";
    QTest::newRow("question, Yes") << int(Icon::Question) << int(Buttons::YesNo) << int(QMessageBox::Yes)
                                   << int(Answer::Yes) << int(QMessageBox::Question) << "";
    // The icon does not decide the buttons: a question may come with OK alone.
    QTest::newRow("question, OK") << int(Icon::Question) << int(Buttons::Ok) << int(QMessageBox::Ok) << int(Answer::Ok)
                                  << int(QMessageBox::Question) << "";
  }
  void messageBoxes() {
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, click);
    QFETCH(int, answer);
    QFETCH(int, qtIcon);
    QFETCH(QString, file);
    QtUi ui(&owner);
    QString caption, text, informative;
    // -1 is no QMessageBox icon, so a box that never showed cannot match a row.
    int shownIcon = -1, width = 0, captionWidth = 0, em = 0;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      QVERIFY(box);
      caption = box->windowTitle();
      text = box->text();
      informative = box->informativeText();
      shownIcon = int(box->icon());
      width = box->width();
      captionWidth = box->fontMetrics().horizontalAdvance(caption);
      em = box->fontMetrics().height();
      // Comes last, since the click closes the box and its size and texts have to be read while it
      // is up.
      BoxButton(modal, static_cast<QMessageBox::StandardButton>(click))->click();
    });
    // The message carries a CR LF pair between its lines; the box is expected to show a single
    // "\n" there.
    const Message message{std::string("First line") + kCrLf + "second line", static_cast<Icon>(icon),
                          static_cast<Buttons>(buttons), file.toStdString()};
    QCOMPARE(int(ui.ShowMessage(message)), answer);
    QCOMPARE(caption, QString("Tarrow MIDI Tool"));
    QCOMPARE(text, QString("First line\nsecond line"));
    QCOMPARE(informative, file);  // the file beside the text, which stays as it is
    QCOMPARE(shownIcon, qtIcon);
    // Room for the caption beside the title bar's icon and buttons, however short the text.
    QVERIFY2(width >= captionWidth + 6 * em, qPrintable(QString("%1 < %2").arg(width).arg(captionWidth + 6 * em)));
  }

  // A file that fails its check is taken only on Yes: Enter keeps it out. A SysEx
  // block taken all the same is unsaved work that the quit question asks about.
  // A box comes up over the window the user works in (the song window's Hear
  // seam says there that nothing can be played), not over the owner.
  void aBoxComesUpOverTheActiveWindow() {
    QWidget other;
    other.setGeometry(700, 100, 420, 300);
    other.show();
    other.activateWindow();
    // The window system activates a window in its own time. Without this wait the box could come
    // up before the other window counts as the active one.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QtUi ui(&owner);
    QWidget* parent = nullptr;
    OnNextModal([&](QWidget* box) {
      parent = box->parentWidget();
      BoxButton(box, QMessageBox::Ok)->click();
    });
    // A message made from text alone is answered with OK, the button the callback clicks.
    ui.ShowMessage(Message("Nothing can be played."));
    QCOMPARE(parent, &other);
  }

  void inputsThatFailTheirCheckAreKeptOutByEnter() {
    MainForm form;
    form.show();
    form.OpenLibraryPath(WriteDemoLibrary(dir));
    form.findChild<QListWidget*>()->setCurrentRow(4);
    // The byte 0x24 after "RIFF" is the 36 that the expected question quotes as the header's
    // record count.
    WriteBytes(dir + "Recording.bin", {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    QString text;
    bool noIsDefault = false;
    // Reads the text and the default button before the key, which closes the box. It writes to the
    // shared locals, so after each use they describe the latest question.
    const auto pressEnter = [&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      text = box ? box->text() : QString();
      noIsDefault = box && box->defaultButton() == box->button(QMessageBox::No);
      QTest::keyClick(modal, Qt::Key_Return);
    };
    OnNextModal(pressEnter);
    form.InsertFilePath(dir + "Recording.bin");
    QVERIFY(noIsDefault);
    QCOMPARE(text, QString("File Recording.bin is not a valid BIN sequence (the header counts 36 records, the file "
                           "holds 0). Insert it anyway?"));
    QVERIFY(!HasUnsavedWork(form.State()));

    WriteBytes(dir + "hello.syx", {'h', 'e', 'l', 'l', 'o'});
    // Wraps an answer for the question that follows the chooser. It is registered before
    // accepting, so that it is in place however early the question comes. The returned lambda
    // copies next, because it runs after chooseThen has returned.
    const auto chooseThen = [&](std::function<void(QWidget*)> next) {
      return [this, next](QWidget* modal) {
        OnNextModal(next, modal);
        FillAndAccept(modal, dir + "hello.syx");
      };
    };
    // Reset so that the result of the BIN question cannot pass for the SysEx one.
    noIsDefault = false;
    OnNextModal(chooseThen(pressEnter));
    form.findChild<QAction*>("InsertSysEx")->trigger();
    QVERIFY(noIsDefault);
    QVERIFY(text.startsWith("File hello.syx does not hold closed SysEx messages"));
    QVERIFY(!HasUnsavedWork(form.State()));
    // The same file again, this time with Yes: now the block is taken, and the unsaved work and
    // the title's asterisk follow from that.
    OnNextModal(chooseThen([](QWidget* modal) { BoxButton(modal, QMessageBox::Yes)->click(); }));
    form.findChild<QAction*>("InsertSysEx")->trigger();
    QVERIFY(HasUnsavedWork(form.State()));
    QVERIFY(form.windowTitle().contains('*'));
    OnNextModal(pressEnter);
    QVERIFY(!form.close());  // the quit question, answered No
    QVERIFY(text.startsWith("You made changes."));
    OnNextModal([](QWidget* modal) { BoxButton(modal, QMessageBox::Yes)->click(); });
    QVERIFY(form.close());
  }

  // Save DLL over a MIDI file: once the dialog's own overwrite question is
  // answered, a second one says what the file is. Enter keeps it; Yes replaces it.
  void anOutputOfAnotherKindIsKeptByEnter() {
    MainForm form;
    form.show();
    form.OpenLibraryPath(WriteDemoLibrary(dir));
    const std::string song = dir + "song.mid";
    const ByteBuffer midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60};
    WriteBytes(song, midi);
    // Answers three dialogs in turn: the chooser, its own overwrite question with Yes, and the
    // question about the kind of file with the given answer. The last is registered after
    // FillAndAccept, when the overwrite question has already used up its own.
    const auto saveOverSong = [&](std::function<void(QWidget*)> answer) {
      OnNextModal([&, answer](QWidget* chooser) {
        OnNextModal([](QWidget* box) { BoxButton(box, QMessageBox::Yes)->click(); }, chooser);
        FillAndAccept(chooser, song);
        OnNextModal(answer, chooser);
      });
      form.findChild<QAction*>("SaveDll")->trigger();
    };
    QString text;
    bool noIsDefault = false;
    saveOverSong([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      text = box ? box->text() : QString();
      noIsDefault = box && box->defaultButton() == box->button(QMessageBox::No);
      QTest::keyClick(modal, Qt::Key_Return);
    });
    QVERIFY(noIsDefault);
    QCOMPARE(text, QString("File song.mid is a MIDI file, not a music library. Replace it anyway?"));
    // The whole content is compared, so a file that was emptied or partly written before the
    // question would fail here.
    QCOMPARE(ReadBytes(song), midi);
    saveOverSong([](QWidget* modal) { BoxButton(modal, QMessageBox::Yes)->click(); });
    // Loading the result as a bank shows that Yes really wrote a library, although the name still
    // ends in .mid.
    SongBank saved;
    QVERIFY(LoadBank(saved, song).ok);
  }

  void questionsThatLoseWorkAnswerNoToEnterAndEscape_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
  }
  void questionsThatLoseWorkAnswerNoToEnterAndEscape() {
    QFETCH(int, key);
    MainForm form;
    form.show();
    form.OpenLibraryPath(WriteDemoLibrary(dir));
    // Storing a song's own data again marks the slot as modified without changing the music, which
    // is all the quit question needs.
    SetSongData(form.State().bank, 0, form.State().bank.slots[0].data, form.State().bank.slots[0].size);
    bool noIsDefault = false;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      noIsDefault = box && box->defaultButton() == box->button(QMessageBox::No);
      QTest::keyClick(modal, static_cast<Qt::Key>(key));
    });
    QVERIFY(!form.close());  // the quit question
    QVERIFY(noIsDefault);
    QVERIFY(form.isVisible());
    // The same key now meets the question before opening another library. Had it meant Yes, the
    // work would be given up.
    OnNextModal([&](QWidget* modal) { QTest::keyClick(modal, static_cast<Qt::Key>(key)); });
    form.findChild<QAction*>("OpenDll")->trigger();  // "... lose all work you've done?"
    // The mark is still set, so the bank was not replaced.
    QVERIFY(form.State().bank.slots[0].modified);
    OnNextModal([](QWidget* modal) { BoxButton(modal, QMessageBox::Yes)->click(); });
    QVERIFY(form.close());
  }

  // Folders are remembered by kind of file, shared between opening and saving, and outlast the
  // QtUi that recorded them.
  void choosersStartInTheFolderOfTheirKind() {
    const std::string songs = dir + "songs/", games = dir + "games/";
    QDir().mkpath(QString::fromStdString(songs));
    QDir().mkpath(QString::fromStdString(games));
    WriteBytes(songs + "tune.mid", ByteBuffer{'M'});
    const std::string library = WriteDemoLibrary(games);
    {
      QtUi ui(&owner);
      OnNextModal([&](QWidget* modal) { FillAndAccept(modal, songs + "tune.mid"); });
      QCOMPARE(ui.ChooseOpenPath(kFilterMid), NativePath(songs + "tune.mid"));
      // The library is chosen after the song, so the games folder is the last one visited. A
      // single remembered folder would make the MIDI choosers below start there instead of in
      // songs.
      OnNextModal([&](QWidget* modal) { FillAndAccept(modal, library); });
      QCOMPARE(ui.ChooseOpenPath(kFilterLibraryOpen), NativePath(library));
    }
    // Another start: each kind begins where it was left, whatever folder was visited last.
    QtUi ui(&owner);
    // Opens a chooser, notes the folder it starts in and cancels it, so that looking does not
    // choose a new folder for the checks that follow.
    auto startsIn = [&](const std::function<void()>& choose) {
      QString folder;
      OnNextModal([&](QWidget* modal) {
        folder = qobject_cast<QFileDialog*>(modal)->directory().absolutePath() + "/";
        qobject_cast<QDialog*>(modal)->reject();
      });
      choose();
      return folder.toStdString();
    };
    // The folders as the dialog has them: with "/" on every system.
    const auto slashed = [](const std::string& folder) {
      return QDir::fromNativeSeparators(QString::fromStdString(folder)).toStdString();
    };
    QCOMPARE(startsIn([&] { ui.ChooseOpenPath(kFilterLibraryOpen); }), slashed(games));
    QCOMPARE(startsIn([&] { ui.ChooseOpenPath(kFilterMid); }), slashed(songs));
    QCOMPARE(startsIn([&] { ui.ChooseSavePath(kFilterMid, false, "", "FM_00_Title"); }), slashed(songs));
    // A folder chooser with the filter for all files does not tell which kind it is for, so the
    // kind is set beforehand.
    ui.SetFolderKind(FileKind::Mid);
    QCOMPARE(startsIn([&] { ui.ChooseSavePath(kFilterAll, true, "Choose a directory ...", ""); }), slashed(songs));
    // A folder chosen for the BIN files is theirs alone.
    const std::string bins = dir + "bins/";
    QDir().mkpath(QString::fromStdString(bins));
    ui.SetFolderKind(FileKind::Bin);
    OnNextModal([&](QWidget* modal) { FillAndAccept(modal, bins); });
    QCOMPARE(ui.ChooseSavePath(kFilterAll, true, "Choose a directory ...", ""), NativePath(bins + "ignored"));
    QCOMPARE(startsIn([&] { ui.ChooseOpenPath(kFilterBin); }), slashed(bins));
    // The MIDI and library folders are asked for again to show that choosing the BIN folder moved
    // neither.
    QCOMPARE(startsIn([&] { ui.ChooseOpenPath(kFilterMid); }), slashed(songs));
    QCOMPARE(startsIn([&] { ui.ChooseOpenPath(kFilterLibraryOpen); }), slashed(games));
  }

  // Goes through the window's real close path with unsaved work: No has to leave the form visible,
  // and Yes on the second attempt has to let it close.
  void closeBoxAnswersThroughARealQuestion() {
    MainForm form;
    form.show();
    form.OpenLibraryPath(WriteDemoLibrary(dir));
    SetSongData(form.State().bank, 0, form.State().bank.slots[0].data, form.State().bank.slots[0].size);
    OnNextModal([](QWidget* modal) { BoxButton(modal, QMessageBox::No)->click(); });
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    OnNextModal([](QWidget* modal) { BoxButton(modal, QMessageBox::Yes)->click(); });
    QVERIFY(form.close());
  }
};

TARROW_GUI_TEST(RealDialogTest);
#include "real_dialog_test.moc"
