// The song window beside the main window: opened on the selected song, following
// the selection, zooming, mute and solo, selection between the event list and the
// roll, the transport's signals, and the replaced song with its import report
// after an insert.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QWheelEvent>
#include <memory>

#include "app/song_queries.h"
#include "gui/event_list_model.h"
#include "gui/help_form.h"
#include "gui/import_report_form.h"
#include "gui/main_form.h"
#include "gui/piano_roll.h"
#include "gui/playback_control.h"
#include "gui/song_form.h"
#include "gui/window_settings.h"
#include "views/import_report_views.h"
#ifdef TARROW_HAVE_PLAYBACK
#include "gui/transport.h"
#endif
#include "gui_test_support.h"
#include "song/gm_names.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace {

// A marker-text loop of three notes on two channels, 500,000 µs per quarter at
// division 96; the note after the loop end is cut by the import.
ByteBuffer LoopMidi() {
  smf::Track t;
  t.Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})
      .Ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7})
      .Marker(0, "Start solo")
      .Ev(0, {0x90, 60, 100})
      .Ev(0, {0x91, 67, 40})
      .Ev(96, {0x80, 60, 0})
      .Ev(0, {0x90, 64, 90})
      .Ev(96, {0x80, 64, 0})
      .Ev(0, {0x81, 67, 0})
      .Marker(0, "Ending")
      .Ev(0, {0x90, 72, 100})
      .Ev(96, {0x80, 72, 0})
      .End(0);
  return smf::OneTrack(t);
}

}  // namespace

class SongFormTest : public WindowTest {
  Q_OBJECT

  PianoRoll* Roll() { return Song()->Roll(); }
  QTableView* Events() { return Song()->EventView(); }
  template <typename T>
  T* In(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(name);
    if (found == nullptr) qWarning("no %s", name);
    return found;
  }

  void OpenOn(int id) {
    Open();
    List()->setCurrentRow(id);
    form->findChild<QAction*>("SongWindow")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(Song()));
    QCOMPARE(Song()->SongId(), id);
  }
  // Selects the list row of `record` as a user's click does.
  void ClickRecord(std::int32_t record) {
    const int row = Song()->Events()->RowOf(record);
    QVERIFY(row >= 0);
    Events()->scrollTo(Song()->Events()->index(row, 0));
    const QRect cell = Events()->visualRect(Song()->Events()->index(row, 1));
    QTest::mouseClick(Events()->viewport(), Qt::LeftButton, {}, cell.center());
  }

 private Q_SLOTS:
  void opensOnTheSelectedSongFromTheMenuADoubleClickAndEnter() {
    QVERIFY(!form->findChild<QAction*>("SongWindow")->isEnabled());  // nothing to show before a library
    OpenOn(60);
    QVERIFY(Song()->isVisible());
    QCOMPARE(Song()->windowTitle(),
             QString::fromStdString(SongName(60, false)) + QString::fromUtf8(" \u2013 ") + "Tarrow MIDI Tool");
    const song::Song* model = Song()->CurrentSong();
    QVERIFY(model != nullptr);
    QCOMPARE(Song()->Events()->rowCount(), static_cast<int>(model->events.size()));
    QCOMPARE(Roll()->Song(), model);
    QVERIFY(model->loop.has_value());
    // Facts in the side panel: the song's length as the facts text gives it.
    QVERIFY(Song()->InfoText().startsWith(QString::fromStdString(song::FormatSeconds(model->endSeconds))));

    Song()->hide();
    List()->scrollToItem(List()->item(3));
    const QRect item = List()->visualItemRect(List()->item(3));
    // A double-click as the window system delivers it: press, release, then the
    // second press as a double-click, and its release.
    const QPointF at = item.center();
    const QPointF global = List()->viewport()->mapToGlobal(at);
    for (const auto& [type, buttons] :
         {std::pair{QEvent::MouseButtonPress, Qt::LeftButton}, std::pair{QEvent::MouseButtonRelease, Qt::NoButton},
          std::pair{QEvent::MouseButtonDblClick, Qt::LeftButton},
          std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
      QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(List()->viewport(), &event);
    }
    QTRY_VERIFY(Song()->isVisible());
    QCOMPARE(Song()->SongId(), 3);

    Song()->hide();
    List()->setFocus();
    List()->setCurrentRow(5);
    QTest::keyClick(List(), Qt::Key_Return);
    QTRY_VERIFY(Song()->isVisible());
    QCOMPARE(Song()->SongId(), 5);
  }

  void followsTheSelection() {
    OpenOn(60);
    const song::Song* before = Song()->CurrentSong();
    List()->setCurrentRow(61);
    QCOMPARE(Song()->SongId(), 61);
    QVERIFY(Song()->CurrentSong() != before);
    QCOMPARE(Roll()->Song(), Song()->CurrentSong());
    // Back to the first song, unchanged: shown again from its bytes.
    List()->setCurrentRow(60);
    QCOMPARE(Song()->SongId(), 60);
    // A hidden window follows nothing, and shows the selection once opened.
    Song()->hide();
    List()->setCurrentRow(62);
    QCOMPARE(Song()->SongId(), 60);
    form->ShowSongWindow();
    QCOMPARE(Song()->SongId(), 62);
  }

  void zoomsWithKeysWheelAndFit() {
    OpenOn(60);
    const song::Song* model = Song()->CurrentSong();
    QWidget* notes = Roll()->viewport();
    // Shown fitted: the whole song in the width.
    QVERIFY(Roll()->Geometry().XOfTick(static_cast<double>(model->endTick)) <= notes->width());
    const double fitted = Roll()->PixelsPerQuarter();

    QTest::keyClick(Song(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(Roll()->PixelsPerQuarter(), fitted * RollGeometry::kZoomStep);
    QTest::keyClick(Song(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(Song(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(Roll()->PixelsPerQuarter(), fitted * RollGeometry::kZoomStep);
    QVERIFY(Roll()->horizontalScrollBar()->maximum() > 0);  // wider than the view: it scrolls

    // Ctrl+wheel keeps the tick under the pointer where it is.
    const QPointF at(notes->width() * 0.3, notes->height() / 2.0);
    const double tick = Roll()->Geometry().TickAtX(at.x());
    QWheelEvent wheel(at, notes->mapToGlobal(at), {}, QPoint(0, 240), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(notes, &wheel);
    QVERIFY(qAbs(Roll()->PixelsPerQuarter() - fitted * std::pow(RollGeometry::kZoomStep, 3)) < 1e-9);
    QVERIFY(qAbs(Roll()->Geometry().TickAtX(at.x()) - tick) < 1.0);

    // Fit, from the button and from Ctrl+0.
    QTest::mouseClick(In<QToolButton>(Song(), "FitButton"), Qt::LeftButton);
    QCOMPARE(Roll()->PixelsPerQuarter(), fitted);
    QCOMPARE(Roll()->horizontalScrollBar()->value(), 0);
    QTest::keyClick(Song(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(Song(), Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(Roll()->PixelsPerQuarter(), fitted);
  }

  void muteAndSoloSetTheChannelsToHear() {
    OpenOn(60);
    QSignalSpy heard(Song(), &SongForm::audibleChannelsChanged);
    const std::uint16_t used = song::ChannelsUsed(*Song()->CurrentSong());
    QVERIFY((used & (1u << 9)) != 0);
    // Only the channels the song uses have buttons on screen.
    for (int c = 0; c < 16; ++c)
      QCOMPARE(In<QToolButton>(Song(), qPrintable(QString("MuteButton%1").arg(c)))->isVisible(),
               ((used >> c) & 1) != 0);

    QTest::mouseClick(In<QToolButton>(Song(), "MuteButton9"), Qt::LeftButton);
    QCOMPARE(Song()->AudibleChannels(), std::uint16_t{0xFDFF});
    QCOMPARE(heard.count(), 1);
    QCOMPARE(heard.last().at(0).value<std::uint16_t>(), std::uint16_t{0xFDFF});
    QCOMPARE(Roll()->Scene().audible, std::uint16_t{0xFDFF});  // the drums greyed in the roll

    QTest::mouseClick(In<QToolButton>(Song(), "SoloButton0"), Qt::LeftButton);
    QCOMPARE(Song()->AudibleChannels(), std::uint16_t{0x0001});
    QTest::mouseClick(In<QToolButton>(Song(), "SoloButton9"), Qt::LeftButton);
    QCOMPARE(Song()->AudibleChannels(), std::uint16_t{0x0001});  // muted stays silent, soloed or not
    QTest::mouseClick(In<QToolButton>(Song(), "MuteButton9"), Qt::LeftButton);
    QCOMPARE(Song()->AudibleChannels(), std::uint16_t{0x0201});
    QTest::mouseClick(In<QToolButton>(Song(), "SoloButton0"), Qt::LeftButton);
    QTest::mouseClick(In<QToolButton>(Song(), "SoloButton9"), Qt::LeftButton);
    QCOMPARE(Song()->AudibleChannels(), std::uint16_t{0xFFFF});
    QCOMPARE(heard.count(), 6);
    QCOMPARE(Roll()->Scene().audible, std::uint16_t{0xFFFF});
  }

  void selectsBetweenTheListAndTheRoll() {
    OpenOn(60);
    const song::Song& model = *Song()->CurrentSong();
    const song::Note& note = model.notes[model.notes.size() / 2];
    const auto noteIndex = static_cast<std::int32_t>(model.notes.size() / 2);

    // A note-on in the list selects its note in the roll and scrolls to it.
    Roll()->ZoomAround(16, 0);
    ClickRecord(note.onIndex);
    QCOMPARE(Roll()->SelectedNote(), noteIndex);
    QVERIFY(Roll()->viewport()->rect().intersects(Roll()->NoteRect(noteIndex)));
    // Its note-off selects the same note.
    ClickRecord(note.offIndex);
    QCOMPARE(Roll()->SelectedNote(), noteIndex);
    // An event of no note marks its tick instead.
    std::int32_t tempo = -1;
    for (const song::Event& e : model.events)
      if (e.kind == song::EventKind::Tempo) tempo = song::IndexOf(model, e);
    QVERIFY(tempo >= 0);
    ClickRecord(tempo);
    QCOMPARE(Roll()->SelectedNote(), -1);
    QCOMPARE(Roll()->Scene().cursorTick, model.events[static_cast<std::size_t>(tempo)].tick);

    // A click on a note in the roll selects its note-on in the list.
    const song::Note& other = model.notes[1];
    Roll()->Reveal(other.startTick, other.endTick, other.key);
    const QRect rect = Roll()->NoteRect(1);
    QVERIFY(Roll()->viewport()->rect().contains(rect.center()));
    QTest::mouseClick(Roll()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(Roll()->SelectedNote(), Roll()->NoteAtPoint(rect.center()));
    const std::int32_t clicked = Roll()->SelectedNote();
    QVERIFY(clicked >= 0);
    QCOMPARE(Song()->Events()->RecordAt(Events()->currentIndex().row()),
             model.notes[static_cast<std::size_t>(clicked)].onIndex);
    // A click on no note (the top key, which the demo songs never play) selects none.
    Roll()->verticalScrollBar()->setValue(0);
    QCOMPARE(Roll()->NoteAtPoint(QPoint(rect.center().x(), 1)), -1);
    QTest::mouseClick(Roll()->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), 1));
    QCOMPARE(Roll()->SelectedNote(), -1);
  }

  void filtersTheListByChannelAndKind() {
    OpenOn(60);
    const song::Song& model = *Song()->CurrentSong();
    auto* channel = In<QComboBox>(Song(), "ChannelFilter");
    auto* kind = In<QComboBox>(Song(), "KindFilter");
    QCOMPARE(channel->itemText(0), QString("All channels"));
    channel->setCurrentIndex(channel->findText("Ch 10"));
    kind->setCurrentIndex(kind->findText("Notes"));
    const song::EventFilter drums{1u << 9, song::kEventKindGroups[1].kinds};
    QCOMPARE(Song()->Events()->rowCount(), static_cast<int>(song::FilterEvents(model, drums).size()));
    for (int row = 0; row < Song()->Events()->rowCount(); ++row) {
      const song::Event& e = model.events[static_cast<std::size_t>(Song()->Events()->RecordAt(row))];
      QCOMPARE(int(e.channel), 9);
      QVERIFY(e.kind == song::EventKind::NoteOn || e.kind == song::EventKind::NoteOff);
    }
    QVERIFY(In<QLabel>(Song(), "EventCount")->text().contains(" of "));
    // A note the filter hides: the roll still selects it, the list selects nothing.
    std::int32_t hidden = -1;
    for (std::size_t i = 0; i < model.notes.size() && hidden < 0; ++i)
      if (model.notes[i].channel != 9) hidden = static_cast<std::int32_t>(i);
    Roll()->Reveal(model.notes[static_cast<std::size_t>(hidden)].startTick,
                   model.notes[static_cast<std::size_t>(hidden)].endTick,
                   model.notes[static_cast<std::size_t>(hidden)].key);
    const QPoint at = Roll()->NoteRect(hidden).center();
    const std::int32_t under = Roll()->NoteAtPoint(at);
    QVERIFY(under >= 0);
    QTest::mouseClick(Roll()->viewport(), Qt::LeftButton, {}, at);
    if (model.notes[static_cast<std::size_t>(under)].channel != 9) QVERIFY(!Events()->currentIndex().isValid());
    // Selecting a hidden event by its record shows every event again.
    Song()->SelectRecord(model.notes[static_cast<std::size_t>(hidden)].onIndex);
    QCOMPARE(channel->currentIndex(), 0);
    QCOMPARE(kind->currentIndex(), 0);
    QCOMPARE(Song()->Events()->RecordAt(Events()->currentIndex().row()),
             model.notes[static_cast<std::size_t>(hidden)].onIndex);
  }

  // A channel the next song lacks: the filter goes back to every channel, and the
  // list lists the new song all the while, never the one shown before.
  void aFilterTheNextSongCannotKeepListsThatSong() {
    OpenOn(0);
    auto* channel = In<QComboBox>(Song(), "ChannelFilter");
    channel->setCurrentIndex(channel->findText("Ch 4"));
    QVERIFY(channel->currentIndex() > 0);
    std::vector<bool> agreed;
    {
      QObject context;
      connect(Song()->Events(), &QAbstractItemModel::modelReset, &context, [&] {
        const std::vector<std::int32_t> rows = song::FilterEvents(*Song()->CurrentSong(), Song()->Events()->Filter());
        bool same = Song()->Events()->rowCount() == static_cast<int>(rows.size());
        for (std::size_t row = 0; same && row < rows.size(); ++row)
          same = Song()->Events()->RecordAt(static_cast<int>(row)) == rows[row];
        agreed.push_back(same);
      });
      List()->setCurrentRow(60);
    }
    QCOMPARE(Song()->SongId(), 60);
    QVERIFY(channel->findText("Ch 4") < 0);
    QCOMPARE(channel->currentIndex(), 0);
    QVERIFY(!agreed.empty());
    for (const bool same : agreed) QVERIFY(same);
    QCOMPARE(Song()->Events()->rowCount(), static_cast<int>(Song()->CurrentSong()->events.size()));
  }

  void transportSignalsAndThePlayhead() {
    OpenOn(60);
    auto* play = In<QToolButton>(Song(), "PlayButton");
    auto* stop = In<QToolButton>(Song(), "StopButton");
    QVERIFY(!stop->isEnabled());
#ifdef TARROW_HAVE_PLAYBACK
    QVERIFY(play->isEnabled());  // the window's transport is connected
#else
    QVERIFY(!play->isEnabled());  // no player in this build
    Song()->SetTransportAvailable(true);
#endif
    QSignalSpy plays(Song(), &SongForm::playRequested);
    QSignalSpy stops(Song(), &SongForm::stopRequested);

    // A click on the ruler picks where playing starts.
    const song::Song& model = *Song()->CurrentSong();
    const int x = Roll()->Ruler()->width() / 2;
    QTest::mouseClick(Roll()->Ruler(), Qt::LeftButton, {}, QPoint(x, Roll()->Ruler()->height() - 2));
    const double tick = Roll()->Geometry().TickAtX(x);
    const double from = Song()->PlayFromSeconds();
    QVERIFY(qAbs(from - song::TicksToSeconds(model.tempo, std::llround(tick))) < 1e-6);
    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(plays.count(), 1);
    QCOMPARE(plays.last().at(0).toInt(), 60);
    QCOMPARE(plays.last().at(1).toDouble(), from);

#ifdef TARROW_HAVE_PLAYBACK
    // The transport plays the song from there; the playhead follows it.
    Transport& transport = form->Playback().PlayTransport();
    QTRY_VERIFY(transport.Playing() && transport.SongId() == 60);
    QTRY_VERIFY(stop->isEnabled());
    QTRY_VERIFY(!transport.Starting());
    clock->Advance(0.5);
    QTRY_VERIFY(Roll()->PlayheadTick() > tick + 1);
    QVERIFY(qAbs(Roll()->PlayheadTick() - song::SecondsToTicks(model.tempo, transport.Position().seconds)) <
            model.division);  // a tick or two of playing between the reading and the check
    // Mute and solo reach the player.
    QTest::mouseClick(In<QToolButton>(Song(), "MuteButton9"), Qt::LeftButton);
    QCOMPARE(transport.AudibleChannels(), std::uint16_t{0xFDFF});
    QTest::mouseClick(In<QToolButton>(Song(), "MuteButton9"), Qt::LeftButton);
    QCOMPARE(transport.AudibleChannels(), std::uint16_t{0xFFFF});
    // Another song selected: the play and the window both follow it.
    List()->setCurrentRow(3);
    QTRY_VERIFY(transport.SongId() == 3 && transport.Playing());
    QCOMPARE(Song()->SongId(), 3);
    QTRY_VERIFY(Roll()->PlayheadTick() >= 0);
    QTRY_VERIFY(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(stops.count(), 1);
    QTRY_VERIFY(!transport.Playing());
    QTRY_COMPARE(Roll()->PlayheadTick(), -1.0);
    QVERIFY(!stop->isEnabled());
#else
    Song()->SetPlaying(true);
    QVERIFY(stop->isEnabled());
    // The playhead follows the position playback reports, turning the page.
    Roll()->ZoomAround(20, 0);
    const double seconds = model.loop->startSeconds + 0.75;
    Song()->ShowPlayPosition(seconds);
    QCOMPARE(Roll()->PlayheadTick(), song::SecondsToTicks(model.tempo, seconds));
    const double headX = Roll()->Geometry().XOfTick(Roll()->PlayheadTick());
    QVERIFY(headX >= 0 && headX <= Roll()->viewport()->width());
    QVERIFY(
        In<QLabel>(Song(), "PositionLabel")->text().startsWith(QString::fromStdString(song::FormatSeconds(seconds))));
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(stops.count(), 1);
    Song()->SetPlaying(false);
    Song()->ShowPlayPosition(-1);
    QCOMPARE(Roll()->PlayheadTick(), -1.0);
#endif
  }

  // The playhead turns the page when playback leaves the view, and the position
  // label reads the place; without a player, as the transport would report it.
  void playheadFollowsThePosition() {
    OpenOn(60);
    const song::Song& model = *Song()->CurrentSong();
    Song()->SetPlaying(true);
    Roll()->ZoomAround(20, 0);
    const double seconds = model.loop->startSeconds + 0.75;
    Song()->ShowPlayPosition(seconds);
    QCOMPARE(Roll()->PlayheadTick(), song::SecondsToTicks(model.tempo, seconds));
    const double headX = Roll()->Geometry().XOfTick(Roll()->PlayheadTick());
    QVERIFY(headX >= 0 && headX <= Roll()->viewport()->width());
    QVERIFY(
        In<QLabel>(Song(), "PositionLabel")->text().startsWith(QString::fromStdString(song::FormatSeconds(seconds))));
    Song()->SetPlaying(false);
    Song()->ShowPlayPosition(-1);
    QCOMPARE(Roll()->PlayheadTick(), -1.0);
  }

  void insertShowsTheReplacedSongAndOffersTheReport() {
    Open();
    const std::string mid = dir + "sections.mid";
    WriteBytes(mid, LoopMidi());
    List()->setCurrentRow(7);
    form->findChild<QRadioButton*>("FormatOption1")->click();
    script.paths.push_back(mid);
    QTest::mouseClick(form->findChild<QPushButton*>("DumpRplButton1"), Qt::LeftButton);
    QCOMPARE(form->findChild<QLabel*>("StatusLabel")->text(), QString("Song replaced."));

    // The song window opened on the replaced song, with what the import did.
    QTRY_VERIFY(Song()->isVisible());
    QCOMPARE(Song()->SongId(), 7);
    QVERIFY(Song()->windowTitle().startsWith(QString::fromStdString(SongName(7, false)) + "*"));
    QCOMPARE(Song()->CurrentSong()->notes.size(), std::size_t{3});  // the note after the loop end is cut
    QVERIFY(Song()->HasImport());
    QVERIFY(Song()->InfoText().startsWith("Imported from sections.mid: "));
    QVERIFY(Song()->InfoText().contains("loop from marker \"Start solo\" to marker \"Ending\""));
    auto* details = In<QPushButton>(Song(), "DetailsButton");
    QVERIFY(details->isVisible());
    auto* link = In<QLabel>(form.get(), "DetailsLink");
    QVERIFY(link->isVisible());

    // Details… opens the report, worded by the core.
    QTest::mouseClick(details, Qt::LeftButton);
    auto* report = Song()->findChild<ImportReportForm*>("ImportReportForm");
    QVERIFY(report != nullptr);
    QTRY_VERIFY(report->isVisible());
    QCOMPARE(report->Text(), QString::fromStdString(ImportsText(form->State().lastImports, false)));
    QVERIFY(report->Text().contains("Loop: from marker \"Start solo\""));
    report->close();
    QMetaObject::invokeMethod(link, "linkActivated", Q_ARG(QString, "#details"));
    QTRY_VERIFY(form->findChild<ImportReportForm*>("ImportReportForm") != nullptr);

    // Following the selection away and back keeps the report with its song.
    List()->setCurrentRow(8);
    QVERIFY(!Song()->HasImport());
    List()->setCurrentRow(7);
    QVERIFY(Song()->HasImport());

    // Reset Track gives the original back: the window shows it, without a report.
    QTest::mouseClick(form->findChild<QPushButton*>("DumpRplButton2"), Qt::LeftButton);
    QCOMPARE(form->findChild<QLabel*>("StatusLabel")->text(), QString("Original song restored."));
    QVERIFY(!Song()->HasImport());
    QVERIFY(!details->isVisible());
    QVERIFY(!Song()->windowTitle().contains("*"));
    QVERIFY(!link->isVisible());  // the next command hides it
  }

  // An undo of the insert shows the song the slot holds again, without the report
  // that no longer describes it; a redo brings both back.
  void undoAndRedoOfAnInsertFollowInTheSongWindow() {
    Open();
    const std::string mid = dir + "sections.mid";
    WriteBytes(mid, LoopMidi());
    List()->setCurrentRow(7);
    const std::size_t originalNotes = SongOfSlot(form->State(), 7).song.notes.size();
    QVERIFY(originalNotes != 3);
    form->findChild<QRadioButton*>("FormatOption1")->click();
    script.paths.push_back(mid);
    QTest::mouseClick(form->findChild<QPushButton*>("DumpRplButton1"), Qt::LeftButton);
    QTRY_VERIFY(Song()->isVisible());
    auto* details = In<QPushButton>(Song(), "DetailsButton");
    auto* link = In<QLabel>(form.get(), "DetailsLink");
    QVERIFY(Song()->HasImport() && link->isVisible());

    form->findChild<QAction*>("Undo")->trigger();
    QCOMPARE(Song()->SongId(), 7);
    QCOMPARE(Song()->CurrentSong()->notes.size(), originalNotes);
    QVERIFY(!Song()->HasImport());
    QVERIFY(!details->isVisible());
    QVERIFY(!link->isVisible());
    QVERIFY(!Song()->windowTitle().contains("*"));

    form->findChild<QAction*>("Redo")->trigger();
    QCOMPARE(Song()->CurrentSong()->notes.size(), std::size_t{3});
    QVERIFY(Song()->HasImport());
    QVERIFY(details->isVisible());
    QVERIFY(link->isVisible());
    QVERIFY(Song()->windowTitle().contains("*"));
  }

  // The main window's keys in the song window, on the same actions: Undo and
  // Redo (both of Redo's keys), pressed where the song window's focus is.
  void undoAndRedoKeysWorkInTheSongWindow() {
    Open();
    InsertBinOf(9, 3);
    QTRY_VERIFY(Song()->isVisible());
    ActivateSongWindow();
    Events()->setFocus();
    const auto modified = [this] { return form->State().bank.slots[9].modified; };
    QVERIFY(modified());

    QTest::keySequence(Events(), QKeySequence::Undo);
    QVERIFY(!modified());
    QVERIFY(!Song()->windowTitle().contains("*"));
    QTest::keySequence(Events(), QKeySequence("Ctrl+Shift+Z"));
    QVERIFY(modified());
    QVERIFY(Song()->windowTitle().contains("*"));
    QTest::keySequence(Events(), QKeySequence::Undo);
    QTest::keySequence(Events(), QKeySequence("Ctrl+Y"));
    QVERIFY(modified());
    QCOMPARE(QApplication::activeWindow(),
             static_cast<QWidget*>(Song()));  // the song window stays where the user works
  }

  void helpKeyWorksInTheSongWindow() {
    OpenOn(60);
    ActivateSongWindow();
    QTest::keySequence(Events(), QKeySequence::HelpContents);
    auto* help = form->findChild<HelpForm*>("HelpForm");
    QVERIFY(help != nullptr);
    QTRY_VERIFY(help->isVisible());
    // The page lists the song window's keys from the same table.
    const QString page = help->findChild<QTextBrowser*>("HelpPage")->toPlainText();
    for (const char* key : {"Esc, Ctrl+W", "Ctrl+0", "Ctrl+Q"}) QVERIFY2(page.contains(key), key);
  }

  void quitKeysWorkInTheSongWindow_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Ctrl+Q") << QKeySequence("Ctrl+Q");
    QTest::newRow("F4") << QKeySequence("F4");
  }
  void quitKeysWorkInTheSongWindow() {
    QFETCH(QKeySequence, key);
    OpenOn(60);
    ActivateSongWindow();
    QTest::keySequence(Events(), key);
    // The main window closes (nothing unsaved: no question), the song window with it.
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(!Song()->isVisible());
  }

  void escapeAndCtrlWCloseTheSongWindow_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeySequence("Ctrl+W");
  }
  void escapeAndCtrlWCloseTheSongWindow() {
    QFETCH(QKeySequence, key);
    OpenOn(60);
    ActivateSongWindow();
    QTest::keySequence(Events(), key);
    QTRY_VERIFY(!Song()->isVisible());
    QVERIFY(form->isVisible());  // only the song window closes
    // In the main window the keys close nothing.
    form->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form.get()));
    QTest::keySequence(List(), key);
    QVERIFY(form->isVisible());
  }

  void aBinInsertShowsTheSongWithoutAReport() {
    Open();
    InsertBinOf(9, 3);
    QTRY_VERIFY(Song()->isVisible());
    QCOMPARE(Song()->SongId(), 9);
    QVERIFY(!Song()->HasImport());
    QVERIFY(Song()->InfoText().startsWith("Replaced"));
    QVERIFY(!In<QLabel>(form.get(), "DetailsLink")->isVisible());
    // A song that cannot be read says why.
    form->State().bank.slots[9].data = ByteBuffer{0xFF, 0xFF, 0xFF, 0x7F, 0x10, 0, 0, 0};
    form->State().bank.slots[9].size = 8;
    form->RefreshSongList();
    List()->setCurrentRow(8);
    List()->setCurrentRow(9);
    QCOMPARE(Song()->CurrentSong(), nullptr);
    QCOMPARE(Song()->InfoText(), QString("This song cannot be shown: Error decompressing data!"));
    QCOMPARE(Song()->Events()->rowCount(), 0);
  }
};

TARROW_GUI_TEST(SongFormTest);
#include "song_form_test.moc"
