// Setting a song's loop in the window: the ends dragged on the song window's ruler
// (snapped to beats, Shift for ticks) and a new region drawn across it, the
// suggestions, Apply loop as one undo step with the song's "*", and the loop
// dialog Insert File shows when its option is on.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUndoStack>
#include <memory>

#include "app/song_queries.h"
#include "gui/loop_choice_form.h"
#include "gui/main_form.h"
#include "gui/piano_roll.h"
#include "gui/song_form.h"
#include "gui_test_support.h"
#include "import/loop_choice.h"
#include "import/mid_to_bin.h"
#include "support/test_support.h"

namespace {

// The song a MIDI file imports as, with `loop`.
ByteBuffer Imported(const ByteBuffer& mid, const char* loop) {
  ConversionOptions options;
  options.loop = ParseLoopChoice(loop).choice;
  ByteBuffer bin;
  Messages messages;
  const std::int32_t n = ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, bin, options, messages);
  bin.resize(static_cast<std::size_t>(n));
  return bin;
}

}  // namespace

class SongLoopTest : public WindowTest {
  Q_OBJECT

  BarRuler* Ruler() { return Song()->Roll()->Ruler(); }
  QPushButton* Apply() { return Song()->findChild<QPushButton*>("ApplyLoopButton"); }
  QAction* Undo() { return Action("Undo"); }
  QAction* Redo() { return Action("Redo"); }

  void OpenOn(int id) {
    Open();
    List()->setCurrentRow(id);
    form->findChild<QAction*>("SongWindow")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(Song()));
    QCOMPARE(Song()->SongId(), id);
  }
  // A point of the ruler's loop band at `tick`.
  QPoint BandAt(double tick) {
    const double x = Song()->Roll()->Geometry().XOfTick(tick);
    return {static_cast<int>(std::lround(x)), Ruler()->LoopBand().center().y()};
  }
  void Drag(double fromTick, double toTick, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(Ruler(), Qt::LeftButton, modifiers, BandAt(fromTick));
    QTest::mouseMove(Ruler(), BandAt((fromTick + toTick) / 2));
    QTest::mouseRelease(Ruler(), Qt::LeftButton, modifiers, BandAt(toTick));
  }
  // Inserts a MIDI file into the selected song from the Insert File button.
  void InsertMidi(const std::string& path) {
    form->findChild<QRadioButton*>("FormatOption1")->click();
    script.paths.push_back(path);
    QTest::mouseClick(form->findChild<QPushButton*>("DumpRplButton1"), Qt::LeftButton);
  }

 private Q_SLOTS:
  void init() {
    WindowTest::init();
    form->resize(900, 600);
  }

  void dragsTheLoopAndAppliesItAsOneUndoStep() {
    OpenOn(60);
    Song()->resize(1400, 700);
    Song()->Roll()->FitToWindow();
    const song::Song* model = Song()->CurrentSong();
    QVERIFY(model != nullptr && model->loop.has_value());
    const std::int64_t beat = model->division;
    const double beats = static_cast<double>(beat);
    const std::int64_t start = model->loop->startTick, end = model->loop->endTick;
    QVERIFY2(end - start >= 4 * beat, "the drags below need a loop of a bar or more");
    const SongSlot originalSlot = form->State().bank.slots[60];
    const ByteBuffer original = originalSlot.data;
    QVERIFY(!Apply()->isEnabled());

    // The end dragged a beat and a bit earlier: it snaps to the beat.
    Drag(static_cast<double>(end), static_cast<double>(end - beat) - beats * 0.3);
    QVERIFY(Song()->LoopEdited());
    QCOMPARE(Song()->EditedLoopStart(), start);
    QCOMPARE(Song()->EditedLoopEnd(), end - beat);
    QCOMPARE(Song()->Roll()->Scene().loopEndTick, end - beat);
    QVERIFY(Song()->LoopText().startsWith("New loop:"));
    QVERIFY(Apply()->isEnabled());
    // With Shift the start goes where the pointer is, to the tick.
    const double fine = static_cast<double>(start) + beats * 1.37;
    Drag(static_cast<double>(start), fine, Qt::ShiftModifier);
    const std::int64_t fineTick = std::llround(Song()->Roll()->Geometry().TickAtX(BandAt(fine).x()));
    QCOMPARE(Song()->EditedLoopStart(), fineTick);
    QVERIFY(fineTick % beat != 0);
    // Revert gives the song's own loop back; a drag across the band away from
    // the ends draws a new region, whichever way it runs.
    Song()->findChild<QPushButton*>("RevertLoopButton")->click();
    QVERIFY(!Song()->LoopEdited());
    QCOMPARE(Song()->Roll()->Scene().loopStartTick, start);
    Drag(static_cast<double>(start + 3 * beat), static_cast<double>(start + beat));
    QCOMPARE(Song()->EditedLoopStart(), start + beat);
    QCOMPARE(Song()->EditedLoopEnd(), start + 3 * beat);

    // Apply: one step on the undo stack, the song marked modified, the window on
    // the song with its new loop.
    const int steps = form->UndoStack()->count();
    Apply()->click();
    QCOMPARE(form->UndoStack()->count(), steps + 1);
    QCOMPARE(Undo()->text(), "&Undo Apply Loop " + QString::fromStdString(SongCode(60)));
    QVERIFY(form->State().bank.slots[60].modified);
    QVERIFY(List()->item(60)->text().endsWith('*'));
    QVERIFY(Song()->windowTitle().contains('*'));
    QVERIFY(!Song()->LoopEdited());
    const song::Song* looped = Song()->CurrentSong();
    QVERIFY(looped != nullptr && looped->loop.has_value());
    QCOMPARE(looped->loop->startTick, start + beat);
    QCOMPARE(looped->loop->endTick, start + 3 * beat);
    // The slot holds what set-loop makes of the song.
    ByteBuffer expected = Unpacked(originalSlot);
    auto length = static_cast<std::int32_t>(expected.size());
    const LoopChoice ticks =
        ParseLoopChoice("t" + std::to_string(start + beat) + "-t" + std::to_string(start + 3 * beat)).choice;
    QCOMPARE(SetSongLoop(expected, length, ticks, bin::FixedBarMap(model->division, 4), true), std::string());
    QCOMPARE(Unpacked(form->State().bank.slots[60]), expected);

    Undo()->trigger();
    QCOMPARE(form->State().bank.slots[60].data, original);
    QVERIFY(!form->State().bank.slots[60].modified);
    QVERIFY(!List()->item(60)->text().endsWith('*'));
    QCOMPARE(Song()->CurrentSong()->loop->endTick, end);
    Redo()->trigger();
    QVERIFY(List()->item(60)->text().endsWith('*'));
    QCOMPARE(Song()->CurrentSong()->loop->endTick, start + 3 * beat);
  }

  void suggestionsOfASongWithoutALoop() {
    OpenOn(7);
    const std::string mid = dir + "repeats.mid";
    WriteBytes(mid, RepeatingMidi());
    InsertMidi(mid);
    QTRY_COMPARE(Song()->SongId(), 7);
    QVERIFY(!Song()->CurrentSong()->loop.has_value());
    QVERIFY(Song()->LoopText().startsWith("Loop: none"));
    QCOMPARE(Song()->Suggestions().size(), std::size_t{1});
    auto* box = Song()->findChild<QComboBox*>("LoopSuggestions");
    QCOMPARE(box->count(), 2);
    QVERIFY(box->itemText(1).startsWith("Bars 2 to 4: 2 bars"));
    Song()->TakeSuggestion(0);
    QCOMPARE(Song()->EditedLoopStart(), std::int64_t{384});
    QCOMPARE(Song()->EditedLoopEnd(), std::int64_t{1152});
    Apply()->click();
    QCOMPARE(Unpacked(form->State().bank.slots[7]), Imported(RepeatingMidi(), "2-4"));
  }

  // Showing a song looks for no repeats: the box offers to, and looks when it is
  // opened or takes the focus, once per song.
  void suggestionsAreLookedForWhenTheBoxIsUsed() {
    OpenOn(7);
    auto* box = Song()->findChild<QComboBox*>("LoopSuggestions");
    const std::string mid = dir + "repeats.mid";
    WriteBytes(mid, RepeatingMidi());
    InsertMidi(mid);
    QTRY_COMPARE(Song()->SongId(), 7);
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemText(0), QString::fromUtf8("Suggest loops\u2026"));
    QVERIFY(box->isEnabled());
    box->showPopup();
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QString::fromUtf8("Suggested loops\u2026"));
    QVERIFY(box->itemText(1).startsWith("Bars 2 to 4: 2 bars"));
    box->hidePopup();
    // Another song: asked again, by the focus this time. The demo song repeats nothing
    // the box would offer, or offers it.
    List()->setCurrentRow(8);
    QCOMPARE(Song()->SongId(), 8);
    QCOMPARE(box->count(), 1);
    Song()->activateWindow();
    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus() || !box->isEnabled());
    QCOMPARE(box->count(), static_cast<int>(Song()->Suggestions().size()) + 1);
    QCOMPARE(box->itemText(0), Song()->Suggestions().empty() ? QString("No repeats to suggest")
                                                             : QString::fromUtf8("Suggested loops\u2026"));
  }

  void insertAsksForTheLoopWhenTheOptionIsOn() {
    OpenOn(7);
    const std::string mid = dir + "repeats.mid";
    WriteBytes(mid, RepeatingMidi());
    auto* ask = form->findChild<QAction*>("AskImportLoop");
    QVERIFY(ask->isCheckable() && !ask->isChecked());
    ask->trigger();

    // The dialog offers the file's repeat; the range chosen is what the song gets.
    bool offered = false;
    OnNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<LoopChoiceForm*>(modal);
      QVERIFY(dialog != nullptr);
      QVERIFY(dialog->findChild<QRadioButton*>("LoopAuto")->isChecked());
      auto* list = dialog->findChild<QListWidget*>("LoopChoiceSuggestions");
      offered = list->count() == 1 && list->item(0)->text().startsWith("2-4: 2 bars");
      dialog->SetRangeText("2.3-5");
      dialog->accept();
    });
    InsertMidi(mid);
    QVERIFY(offered);
    QCOMPARE(Unpacked(form->State().bank.slots[7]), Imported(RepeatingMidi(), "2.3-5"));
    QCOMPARE(form->State().options.loop.kind, LoopChoice::Kind::Auto);  // for that insert only

    // A loop that does not read keeps OK off; Cancel imports nothing.
    const ByteBuffer before = form->State().bank.slots[7].data;
    OnNextModal([](QWidget* modal) {
      auto* dialog = qobject_cast<LoopChoiceForm*>(modal);
      QVERIFY(dialog != nullptr);
      dialog->SetRangeText("5-");
      QVERIFY(dialog->findChild<QLabel*>("LoopChoiceProblem")->isVisibleTo(dialog));
      dialog->findChild<QRadioButton*>("LoopNone")->click();
      QVERIFY(!dialog->findChild<QLabel*>("LoopChoiceProblem")->isVisibleTo(dialog));
      dialog->reject();
    });
    InsertMidi(mid);
    QCOMPARE(form->State().bank.slots[7].data, before);

    // Off again: Insert File asks nothing.
    ask->trigger();
    InsertMidi(mid);
    QCOMPARE(Unpacked(form->State().bank.slots[7]), Imported(RepeatingMidi(), "auto"));
  }
};

TARROW_GUI_TEST(SongLoopTest);
#include "song_loop_test.moc"
