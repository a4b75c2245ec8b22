// The window on the names users give their files: letters beyond ASCII (a German
// user's "Musik\Überfall – Thema.mid"), full names past 260 characters, and on
// Windows a UNC path. Through the window's own choosers, each filled in as a user
// types the name, a library is opened, a song dumped, inserted back and dropped onto
// another, and the library saved under a new name; a chooser starts in the folder
// its kind of file was last in.
#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include "common/file_io.h"
#include "gui/main_form.h"
#include "gui_test_support.h"
#include "support/file_names.h"
#include "support/test_support.h"

Q_DECLARE_METATYPE(Awkward)

namespace {

// Answers the next file chooser with `path`, noting the folder it started in; a
// save chooser is told Yes when it asks whether to create the new file.
void ChooseNext(const std::string& path, QString* startedIn = nullptr) {
  OnNextModal([path, startedIn](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    if (startedIn) *startedIn = dialog->directory().absolutePath();
    if (dialog->acceptMode() == QFileDialog::AcceptSave)
      OnNextModal([](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); }, modal);
    FillAndAccept(modal, path);
  });
}

// The folder of a path, as the file dialog shows it.
QString FolderOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).absolutePath(); }

}  // namespace

class FileNamesTest : public QObject {
  Q_OBJECT

  int run = 0;

 private Q_SLOTS:
  void init() { ClearKeptSettings(); }
  void cleanup() { CancelModalWaits(); }

  void openDumpInsertDropAndSave_data() {
    QTest::addColumn<Awkward>("place");
    for (Awkward place : kAwkwardPlaces) QTest::newRow(AwkwardName(place)) << place;
  }
  void openDumpInsertDropAndSave() {
    QFETCH(Awkward, place);
    const std::string folder = AwkwardFolder(place, TempDir("gui-names-" + std::to_string(++run)));
    if (folder.empty()) QSKIP("no such folder on this system");
    const std::string library = AwkwardLibrary(folder), midi = AwkwardMidi(folder);
    WriteBytes(library, DemoLibrary());
    MainForm form;
    form.show();
    const auto status = [&] { return form.findChild<QLabel*>("StatusLabel")->text(); };
    auto* list = form.findChild<QListWidget*>("SongList");
    const auto button = [&](int i) { return form.findChild<QPushButton*>(QString("DumpRplButton%1").arg(i)); };

    ChooseNext(library);
    form.findChild<QAction*>("OpenDll")->trigger();
    QCOMPARE(status(), QString("DLL loaded."));
    QCOMPARE(form.State().bank.path, NativePath(library));

    list->setCurrentRow(60);
    form.findChild<QRadioButton*>("FormatOption1")->click();  // MID
    ChooseNext(midi);
    button(0)->click();
    QCOMPARE(status(), QString("Song dumped."));
    QVERIFY(ReadBytes(midi).size() > 14);

    QString startedIn;
    list->setCurrentRow(4);
    ChooseNext(midi, &startedIn);
    button(1)->click();
    QCOMPARE(status(), QString("Song replaced."));
    QCOMPARE(startedIn, FolderOf(midi));

    // A file manager's drop names the file by its URL.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(midi))});
    const QPoint row = list->viewport()->mapTo(&form, list->visualItemRect(list->item(5)).center());
    QDragEnterEvent enter(row, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDragMoveEvent move(row, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &move);
    QDropEvent drop(QPointF(row), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QTRY_VERIFY(form.State().bank.slots[5].modified);

    const std::string saved = folder + "MIDIOUT – bearbeitet.DLL";
    ChooseNext(saved, &startedIn);
    form.findChild<QAction*>("SaveDll")->trigger();
    QCOMPARE(status(), QString("DLL saved."));
    QCOMPARE(startedIn, FolderOf(library));
    QVERIFY(form.windowTitle().startsWith(QString::fromUtf8("MIDIOUT – bearbeitet.DLL")));
    SongBank original, reread;
    QVERIFY(LoadBank(original, library).ok);
    QVERIFY(LoadBank(reread, saved).ok);
    QVERIFY(Unpacked(reread.slots[4]) != Unpacked(original.slots[4]));
    QCOMPARE(Unpacked(reread.slots[5]), Unpacked(reread.slots[4]));
  }
};

TARROW_GUI_TEST(FileNamesTest);
#include "file_names_test.moc"
