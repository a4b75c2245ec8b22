// A tour of the real window under a real X server (with a window manager, so that
// title bars show), saving a screenshot of each stop: start-up, the loaded library
// with the modified mark in the title, menus, both dialogs, a question box, a wide
// window with long titles, the batch progress, the Help menu, the help page, About,
// a box about a file, a drop onto a song, the Play menu, songs playing (the loop
// seam, A/B on a replaced song), no audio device, the song window on a demo song
// (a selected note, the loop region, a zoomed view with a muted channel, a new
// loop being set), the loop dialog of Insert File, an
// imported MIDI file with its import report, and the windows in a dark theme.
// Usage: tarrow-gui-tour OUTPUT_FOLDER [MIDI_FILE]   (MIDI_FILE: the one to import)
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "../dark_palette.h"
#include "app/commands.h"
#include "app/loop_commands.h"
#include "common/file_io.h"
#include "demo/demo_library.h"
#include "gui/app_icon.h"
#include "gui/loop_choice_form.h"
#include "gui/loop_set_form.h"
#include "gui/main_form.h"
#include "gui/piano_roll.h"
#include "gui/playback_control.h"
#include "gui/song_form.h"
#include "gui/stdz_ctrl_form.h"
#include "gui/twips.h"
#include "gui/window_settings.h"
#ifdef TARROW_HAVE_PLAYBACK
#include "gui/transport.h"
#endif

namespace {

QString outFolder;
int failures = 0;

void Settle(int ms = 400) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Saves the part of the screen that holds the visible windows.
void Shot(const QString& name) {
  Settle();
  QRect area;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) area = area.united(w->frameGeometry());
  QScreen* screen = QGuiApplication::primaryScreen();
  area = area.adjusted(-8, -8, 8, 8).intersected(screen->geometry());
  const QPixmap pixmap = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const QString path = QDir(outFolder).filePath(name + ".png");
  if (!pixmap.save(path)) {
    std::fprintf(stderr, "tour: could not save %s\n", qPrintable(path));
    ++failures;
  } else {
    std::printf("%s\n", qPrintable(path));
  }
}

// A playhead a little way into the loop, as playback would show it.
double PlayheadForShot(const SongForm* song) {
  const song::Song* model = song->CurrentSong();
  if (model == nullptr) return -1;
  return model->loop ? model->loop->startSeconds + 0.5 : model->endSeconds / 2;
}

void Key(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: tarrow-gui-tour OUTPUT_FOLDER [MIDI_FILE]\n");
    return 2;
  }
  const std::string importFile = argc == 3 ? std::string(argv[2]) : std::string();
  outFolder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(outFolder);
  // Settings of the tour's own, so that the user's kept window size plays no part.
  KeepSettingsInFile(QDir(outFolder).filePath("settings/tarrow-midi-tool.ini"));
  QApplication::setWindowIcon(ProgramIcon());
  ProgramIcon().pixmap(128, 128).save(QDir(outFolder).filePath("icon.png"));

  MainForm form;
  form.move(20, 20);
  form.show();
  Shot("01-start-up");

  const std::string library = QDir(outFolder).filePath("MIDIOUT.DLL").toStdString();
  WriteFileAtomic(library, BuildDemoLibrary());
  form.OpenLibraryPath(library);
  auto* list = form.findChild<QListWidget*>("SongList");
  SongBank& bank = form.State().bank;
  // One song marked as replaced, as an undo step of its own.
  RecordEdit(form.State(), form.Ui(), ReplaceSongEditName(4),
             [&bank] { SetSongData(bank, 4, bank.slots[4].data, bank.slots[4].size); });
  form.RefreshSongList();
  list->setCurrentRow(4);
  form.ApplyResetTrackRule();
  form.UpdateTitle();  // "MIDIOUT.DLL* – Tarrow MIDI Tool"
  list->setFocus();
  Shot("02-loaded");

  QMenuBar* bar = form.menuBar();
  auto* menuFile = form.findChild<QMenu*>("MenuFile");
  bar->setActiveAction(menuFile->menuAction());
  Shot("03-menu-file");
  menuFile->hide();

  auto* menuDmpRpl = form.findChild<QMenu*>("MenuDmpRpl");
  bar->setActiveAction(menuDmpRpl->menuAction());
  Shot("04-menu-dump-replace-all");
  menuDmpRpl->hide();

  auto* menuEdit = form.findChild<QMenu*>("MenuEdit");
  bar->setActiveAction(menuEdit->menuAction());
  Settle(200);
  menuEdit->setActiveAction(form.findChild<QAction*>("Undo"));  // "Undo Replace FM 04", its tip below
  Shot("22-menu-edit-undo");
  menuEdit->hide();

  form.findChild<QAction*>("StandardizeMidis")->trigger();  // "Standardize MIDIs" on
  auto* menuOption = form.findChild<QMenu*>("MenuOption");
  bar->setActiveAction(menuOption->menuAction());
  Settle(200);
  menuOption->setActiveAction(form.findChild<QAction*>("ImportOptions"));
  Key(menuOption, Qt::Key_Right);
  Settle(200);
  auto* menuOptIm = form.findChild<QMenu*>("MenuOptIm");
  menuOptIm->setActiveAction(form.findChild<QAction*>("StandardizeOptions"));
  Key(menuOptIm, Qt::Key_Right);
  Shot("05-menu-options");
  Key(form.findChild<QMenu*>("MenuStdOpt"), Qt::Key_Escape);
  Key(menuOptIm, Qt::Key_Escape);
  Key(menuOption, Qt::Key_Escape);
  menuOption->hide();
  bar->setActiveAction(nullptr);
  Settle(200);

  {
    LoopSetForm loops(form.State().options, form.Ui(), &form);
    loops.move(form.geometry().center() - QPoint(loops.width() / 2, loops.height() / 2));
    loops.show();
    Shot("06-set-loops");
  }
  {
    StdzCtrlForm controllers(form.State().options, &form);
    controllers.move(form.geometry().topLeft() + QPoint(40, 40));
    controllers.show();
    Shot("07-standardize-controllers");
  }

  QTimer::singleShot(0, [] {
    Shot("08-question");
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  form.Ui().ShowMessage({std::string("You made changes. Are you sure to quit?") + kCrLf + "You'll lose them all!",
                         Icon::Question, Buttons::YesNo});

  form.resize(TwipsToPixels(9600, LogicalDpiX(&form)), TwipsToPixels(5200, LogicalDpiY(&form)));
  list->scrollToItem(list->item(4));
  Shot("09-wide-long-titles");

  form.Ui().SetStatus("Dumping all files ...");
  form.Ui().Progress(40, 112);
  Shot("10-progress");
  form.Ui().Progress(112, 112);
  form.Ui().SetStatus("Done.");
  form.resize(form.minimumSize());
  Settle(200);

  auto* menuHelp = form.findChild<QMenu*>("MenuHelp");
  bar->setActiveAction(menuHelp->menuAction());
  Settle(200);
  menuHelp->setActiveAction(form.findChild<QAction*>("Help"));  // its tip shows in the status line
  Shot("11-menu-help");
  menuHelp->hide();
  bar->setActiveAction(nullptr);
  Settle(200);

  form.findChild<QAction*>("Help")->trigger();
  if (QWidget* help = form.findChild<QWidget*>("HelpForm")) help->move(form.frameGeometry().topRight() + QPoint(12, 0));
  Shot("12-help-page");
  if (QWidget* help = form.findChild<QWidget*>("HelpForm")) help->close();

  QTimer::singleShot(0, [] {
    Shot("13-about");
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  form.findChild<QAction*>("About")->trigger();

  QTimer::singleShot(0, [] {
    Shot("14-message-about-a-file");
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  form.Ui().ShowMessage({"Error reading file!\r\nError 13: Permission denied", Icon::Error, Buttons::Ok,
                         "/home/modder/Music/Tarrow/replacements/GM 33 A Very Long Song Name Indeed.mid"});

  // A file that is no BIN sequence, given to Insert File: the question, No by default.
  {
    const std::string wav = QDir(outFolder).filePath("Recording.bin").toStdString();
    WriteFileAtomic(wav, ByteBuffer{'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    QTimer::singleShot(0, [] {
      Shot("14b-insert-anyway");
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    form.InsertFilePath(wav);
  }

  // A MIDI file dragged over song 8 while song 4 is selected.
  {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QDir(outFolder).filePath("MIDIOUT.DLL").replace(".DLL", ".mid"))});
    const QPoint row = list->viewport()->mapTo(&form, list->visualItemRect(list->item(8)).center());
    WriteFileAtomic(QDir(outFolder).filePath("MIDIOUT.mid").toStdString(), ByteBuffer{'M'});
    QDragEnterEvent enter(row, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDragMoveEvent move(row, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &move);
    Shot("15-drop-onto-a-song");
    QDragLeaveEvent leave;
    QApplication::sendEvent(&form, &leave);
  }

#ifdef TARROW_HAVE_PLAYBACK
  // Playback into nowhere (a virtual X server has no sound): the Play menu, a
  // song playing with its place and lengths in the play bar, A/B on the replaced
  // song, and the box a missing audio device gives.
  {
    Transport& transport = form.Playback().PlayTransport();
    PlayerSettings silent;  // in real time, on every system (the built-in synth needs FluidSynth)
    silent.midiPort = kSilentMidiPort;
    transport.UsePlayerSettings(silent);
    auto* menuPlay = form.findChild<QMenu*>("MenuPlay");
    bar->setActiveAction(menuPlay->menuAction());
    Settle(200);
    menuPlay->setActiveAction(form.findChild<QAction*>("PlaySeam"));
    Shot("18-menu-play");
    // Where songs are heard: the built-in synth or a MIDI output device.
    menuPlay->setActiveAction(form.findChild<QAction*>("MidiOutput"));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(menuPlay, &right);
    Settle(200);
    Shot("18-menu-play-midi-output");
    if (auto* midi = form.findChild<QMenu*>("MenuMidiOutput")) midi->hide();
    menuPlay->hide();
    bar->setActiveAction(nullptr);
    list->setCurrentRow(61);
    list->setFocus();
    form.findChild<QAction*>("PlaySeam")->trigger();  // the loop seam
    Settle(3500);                                     // past the jump
    Shot("19-playing-the-seam");
    list->setCurrentRow(4);
    Settle(1500);
    form.findChild<QAction*>("HearOriginal")->trigger();  // A/B: the original
    Shot("20-playing-the-original");
    transport.Stop();
    PlayerSettings none;
    none.driver = "no-such-driver";
    transport.UsePlayerSettings(none);
    QTimer::singleShot(1000, [] {
      Shot("21-no-audio-device");
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    form.findChild<QAction*>("PlayStop")->trigger();
    QEventLoop wait;
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    wait.exec();
    // Render Song…: the options of the render, as the command line has them.
    QTimer::singleShot(800, [] {
      Shot("21b-render-song");
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    form.findChild<QAction*>("RenderSong")->trigger();
  }
#endif

  // The song window on a demo song with a loop: a note selected in the list shows
  // in the roll; then zoomed in on the loop start with the strings (channel 3) muted
  // and greyed, and the playhead just after the loop start.
  SongForm* song = form.SongWindow();
  list->setCurrentRow(60);
  form.ShowSongWindow();
  song->move(form.frameGeometry().left() + 40, form.frameGeometry().top() + 30);
  song->resize(1180, 720);
  Settle(300);
  if (const song::Song* model = song->CurrentSong()) {
    for (const song::Note& n : model->notes)
      if (n.startTick >= model->endTick / 3) {
        song->SelectRecord(n.onIndex);
        break;
      }
  }
  Shot("23-song-window");
  if (const song::Song* model = song->CurrentSong(); model && model->loop) {
    song->Roll()->FitToWindow();
    const double x = song->Roll()->Geometry().XOfTick(static_cast<double>(model->loop->startTick));
    song->Roll()->ZoomAround(8.0, x);
  }
  song->SetMuted(2, true);
  song->ShowPlayPosition(PlayheadForShot(song));
  Shot("24-song-window-zoomed-muted");
  song->SetMuted(2, false);
  song->ShowPlayPosition(-1);

  // A new loop being set: its end dragged a bar earlier and its start a bar later,
  // not applied yet; then the loop dialog Insert File shows when asked to.
  if (const song::Song* model = song->CurrentSong(); model && model->loop) {
    song->Roll()->FitToWindow();
    const std::int64_t barTicks = std::int64_t{model->division} * song->Roll()->BeatsPerBar();
    song->SetEditedLoop(model->loop->startTick + barTicks, model->loop->endTick - barTicks);
    Shot("25-song-window-setting-a-loop");
    song->RevertLoop();
    // The dialog on the corpus song, whose repeats give suggestions, when it is there.
    LoopSuggestions found;
    if (importFile.empty() || !SuggestFileLoops(form.State(), form.Ui(), importFile, found))
      found.suggestions = song::SuggestLoops(*model);
    LoopChoiceForm dialog(
        importFile.empty() ? QString("battle.mid") : QFileInfo(QString::fromStdString(importFile)).fileName(),
        LoopChoice{}, found.suggestions, song);
    QTimer::singleShot(0, [&dialog] {
      dialog.SetRangeText("5.3-21");
      Shot("26-loop-dialog");
      dialog.reject();
    });
    dialog.exec();
  }

  // A MIDI file imported into a song: the song window shows the replaced song and
  // offers the import's report, as does the status area.
  if (!importFile.empty()) {
    list->setCurrentRow(61);
    form.ApplyResetTrackRule();
    form.InsertFilePath(importFile);
    song->move(form.frameGeometry().left() + 40, form.frameGeometry().top() + 30);
    Shot("27-song-window-imported");
    if (auto* details = song->findChild<QPushButton*>("DetailsButton")) details->click();
    if (QWidget* report = song->findChild<QWidget*>("ImportReportForm"))
      report->move(song->frameGeometry().left() + 120, song->frameGeometry().top() + 160);
    Shot("28-import-report");
    if (QWidget* report = song->findChild<QWidget*>("ImportReportForm")) report->close();
  }
  song->hide();

  // A dark theme: the format choice and the list's focus stay clearly visible.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(DarkPalette());
  list->setCurrentRow(6);
  list->setFocus();
  Shot("16-dark-theme");
  QTimer::singleShot(0, [] {
    Shot("17-dark-question");
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  form.Ui().ShowMessage({std::string("You made changes. ") + kCrLf + "Do you really want to lose all work you've done?",
                         Icon::Question, Buttons::YesNo});
  list->setCurrentRow(importFile.empty() ? 60 : 61);
  form.ShowSongWindow();
  song->move(form.frameGeometry().left() + 40, form.frameGeometry().top() + 30);
  Shot("29-dark-song-window");
  song->hide();

  // Nothing modified any more, so the window closes without a question.
  RestoreSong(bank, 4);
  RestoreSong(bank, 61);
  form.close();
  return failures == 0 ? 0 : 1;
}
