// The Play menu and the play bar of the main window, on a silent output kept to a
// clock the test moves on (so a minute of a song takes no time): Play/Stop, the
// loop seam, switching songs, A/B between a replaced song and the library's
// original, inserted and reset songs, a loop set in the song window heard before
// it is applied, the SoundFont choices (through the built-in synth on the same
// clock), Space in the song list, and a missing audio device.
#ifdef TARROW_HAVE_PLAYBACK
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <memory>

#include "app/window/playback.h"
#include "codec/lzss.h"
#include "gui/main_form.h"
#include "gui/playback_control.h"
#include "gui/song_form.h"
#include "gui/transport.h"
#include "gui/window_settings.h"
#include "gui_test_support.h"
#include "play/midi_out.h"
#include "play/synth_player.h"
#include "sequence/bin_sequence.h"
#include "song/facts.h"
#include "support/test_support.h"

namespace {

song::Song ModelOf(const SongSlot& slot) {
  song::SongResult result = song::BuildSong(Unpacked(slot));
  return result.song;
}

}  // namespace

class TransportTest : public WindowTest {
  Q_OBJECT

  QString Place() { return form->findChild<QLabel*>("PlayPlace")->text(); }
  QString Lengths() { return form->findChild<QLabel*>("PlayLengths")->text(); }
  Transport& Play() { return form->Playback().PlayTransport(); }
  double Seconds() { return Play().Position().seconds; }

  // Once the player has the song: moves the clock on by `seconds`, and waits
  // until the play bar has followed. False when nothing plays.
  bool Run(double seconds) {
    if (!QTest::qWaitFor([&] { return !Play().Starting(); }, 5000) || !Play().Playing()) return false;
    const std::int64_t before = Play().Position().frame;
    clock->Advance(seconds);
    return QTest::qWaitFor([&] { return !Play().Playing() || Play().Position().frame != before; }, 5000);
  }
  // Plays on past `seconds` of the song it is on (within one pass).
  bool PlaysPast(double seconds) { return Run(std::max(seconds - Seconds(), 0.0) + 0.05) && Seconds() > seconds; }

 private Q_SLOTS:
  void initTestCase() {
    // Every song through the small SoundFont, so that a start takes no time.
    if (!TestSoundFont().empty()) qputenv("TARROW_SOUNDFONT", TestSoundFont().c_str());
  }
  void playMenuComesAfterOptionsAndWaitsForALibrary() {
    const QList<QAction*> top = form->menuBar()->actions();
    const qsizetype options = top.indexOf(form->findChild<QMenu*>("MenuOption")->menuAction());
    QCOMPARE(top.at(options + 1), form->findChild<QMenu*>("MenuPlay")->menuAction());
    QCOMPARE(top.last(), form->findChild<QMenu*>("MenuHelp")->menuAction());
    QCOMPARE(form->findChild<QMenu*>("MenuPlay")->title(), QString("&Play"));
    // Every menu title fits the window: none hides behind the extension button.
    QVERIFY(form->menuBar()->sizeHint().width() <= form->menuBar()->width());
    QCOMPARE(Action("PlayStop")->shortcut(), QKeySequence(Qt::Key_Space));
    QCOMPARE(Action("PlaySeam")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Space));
    QCOMPARE(Action("PlaySeam")->text(), QString("Play the loop s&eam"));
    QCOMPARE(Action("HearOriginal")->shortcut(), QKeySequence("Ctrl+B"));
    for (const char* id : {"PlayStop", "PlaySeam", "HearOriginal"}) QVERIFY(!Action(id)->isEnabled());
    for (const char* id : {"FmSoundFont", "GmSoundFont", "DefaultSoundFonts"}) QVERIFY(Action(id)->isEnabled());
    QCOMPARE(Place(), QString());
    Open();
    QVERIFY(Action("PlayStop")->isEnabled() && Action("PlaySeam")->isEnabled());
    QVERIFY(!Action("HearOriginal")->isEnabled());  // no replaced song to compare yet
    // The help page lists the entries with their keys, and says how Space is shared.
    form->findChild<QAction*>("Help")->trigger();
    const QString page = form->findChild<QTextBrowser*>("HelpPage")->toPlainText();
    for (const char* expected : {"Hearing songs", "Play the loop seam", "Shift+Space", "A/B: Hear the Original",
                                 "Ctrl+B", "while you type a song's name", "Hear seam"})
      QVERIFY2(page.contains(expected), expected);
  }

  void playAndStopShowThePosition() {
    Open();
    List()->setCurrentRow(4);
    const song::Song model = ModelOf(State().bank.slots[4]);
    QVERIFY(model.loop.has_value());
    // Stopped, the bar shows the selected song and its lengths.
    QCOMPARE(Place(), QString::fromStdString("\u25A0 00:00.0 / " + song::ClockText(model.loop->endSeconds)));
    QCOMPARE(Lengths(), QString::fromStdString(LengthsText(model)));

    Action("PlayStop")->trigger();
    QVERIFY(Play().Playing());
    QCOMPARE(Action("PlayStop")->text(), QString("&Stop"));
    QCOMPARE(Play().SongId(), 4);
    QVERIFY(PlaysPast(0.4));
    // The bar follows the player.
    // The bar says what the transport holds, which the player's position updates.
    QCOMPARE(Place(), QString::fromStdString("\u25B6 " + PlaceText(model, Play().Position())));
    QVERIFY(!Place().startsWith("\u25B6 00:00.0 "));
    const double shown = Seconds();
    QVERIFY(Run(0.3));
    QCOMPARE(Seconds(), shown + 0.3);  // it keeps to the clock

    Action("PlayStop")->trigger();
    QVERIFY(!Play().Playing());
    QCOMPARE(Action("PlayStop")->text(), QString("&Play"));
    QVERIFY(Place().startsWith("\u25A0 00:00.0"));
    // Played again: from the start.
    Action("PlayStop")->trigger();
    QVERIFY(PlaysPast(0.05));
    QVERIFY(Seconds() < 1.0);
  }

  void seamStartsBeforeTheLoopEndAndJumps() {
    Open();
    List()->setCurrentRow(61);
    const song::Song model = ModelOf(State().bank.slots[61]);
    QVERIFY(model.loop.has_value() && model.loop->endSeconds > kSeamLeadSeconds);
    Action("PlaySeam")->trigger();
    QVERIFY(Play().Playing());
    QVERIFY(Run(0.1));
    QCOMPARE(Play().Position().pass, 1);
    QVERIFY(Seconds() >= model.loop->endSeconds - kSeamLeadSeconds - 0.01);
    // Within the lead time the play jumps back to the loop start.
    QVERIFY(Run(kSeamLeadSeconds));
    QCOMPARE(Play().Position().pass, 2);
    QVERIFY(Seconds() < model.loop->startSeconds + 1.0);
    QVERIFY(Place().contains(", pass 2"));

    // Another song while the seam plays: its seam.
    List()->setCurrentRow(60);
    QCOMPARE(Play().SongId(), 60);
    const song::Song next = ModelOf(State().bank.slots[60]);
    QVERIFY(next.loop.has_value());
    QVERIFY(Run(0.1));
    QCOMPARE(Play().Position().pass, 1);

    // A song without a loop has no seam: the status line says so.
    Play().Stop();
    List()->setCurrentRow(7);
    QVERIFY(!ModelOf(State().bank.slots[7]).loop.has_value());
    script.ClearLog();
    Action("PlaySeam")->trigger();
    QVERIFY(!Play().Playing());
    QCOMPARE(script.log, (std::vector<std::string>{std::string("status: ") + kNoLoopStatus, "beep"}));
    QCOMPARE(Lengths(), QString("no loop"));
  }

  void selectingAnotherSongSwitchesToIt() {
    Open();
    List()->setCurrentRow(4);
    Action("PlayStop")->trigger();
    QVERIFY(PlaysPast(1.0));
    List()->setCurrentRow(70);
    QCOMPARE(Play().SongId(), 70);
    QVERIFY(Play().Playing());
    QVERIFY(Seconds() < 0.5);  // from its start
    QVERIFY(PlaysPast(0.1));
    QCOMPARE(*Play().Song(), ModelOf(State().bank.slots[70]));
    // Stopped, a selection only shows the song.
    Action("PlayStop")->trigger();
    List()->setCurrentRow(5);
    QVERIFY(!Play().Playing());
    QCOMPARE(Play().SongId(), 5);
    QCOMPARE(Lengths(), QString::fromStdString(LengthsText(ModelOf(State().bank.slots[5]))));
  }

  void abSwitchesBetweenTheOriginalAndTheReplacedSong() {
    Open();
    const SongSlot original = State().bank.slots[4];
    InsertBin(4, Unpacked(State().bank.slots[10]));
    const song::Song replaced = ModelOf(State().bank.slots[4]);
    QVERIFY(Action("HearOriginal")->isEnabled());
    QVERIFY(!Action("HearOriginal")->isChecked());

    Action("PlayStop")->trigger();
    QVERIFY(PlaysPast(1.2));
    QCOMPARE(*Play().Song(), replaced);
    Action("HearOriginal")->trigger();  // A/B: the library's original, at the same place
    const double at = Seconds();
    QCOMPARE(Play().Version(), SongVersion::Original);
    QCOMPARE(*Play().Song(), ModelOf(original));
    QVERIFY(Action("HearOriginal")->isChecked());
    QVERIFY(at > 1.1);
    QVERIFY(Run(0.5));
    QVERIFY(Seconds() > at && Seconds() < at + 0.6);
    QCOMPARE(script.LastStatus(), std::string("A/B: the library's original."));
    Action("HearOriginal")->trigger();  // and back
    QCOMPARE(script.LastStatus(), std::string("A/B: the replaced song."));
    QCOMPARE(Play().Version(), SongVersion::Current);
    QCOMPARE(*Play().Song(), replaced);
    QVERIFY(!Action("HearOriginal")->isChecked());

    // A song that is not replaced has nothing to compare.
    List()->setCurrentRow(5);
    QVERIFY(!Action("HearOriginal")->isEnabled());
    script.ClearLog();
    Play().ToggleOriginal();
    QCOMPARE(script.log, std::vector<std::string>{"beep"});
    QCOMPARE(Play().Version(), SongVersion::Current);
  }

  void insertedSongPlaysItsNewContentResetItsOriginal() {
    Open();
    const SongSlot original = State().bank.slots[4];
    List()->setCurrentRow(4);
    Action("PlayStop")->trigger();
    QVERIFY(PlaysPast(1.0));
    InsertBin(4, Unpacked(State().bank.slots[12]));
    QCOMPARE(*Play().Song(), ModelOf(State().bank.slots[12]));
    QVERIFY(Play().Playing());
    QVERIFY(Seconds() < 0.5);  // the new song from its start
    QVERIFY(PlaysPast(0.1));

    // The original, heard by A/B, goes on through Reset Track: the same bytes.
    Action("HearOriginal")->trigger();
    QVERIFY(PlaysPast(0.3));
    const double at = Seconds();
    Button(2)->click();
    QVERIFY(!State().bank.slots[4].modified);
    QCOMPARE(*Play().Song(), ModelOf(original));
    QCOMPARE(Play().Version(), SongVersion::Current);
    QVERIFY(Seconds() >= at);  // not started again
    QVERIFY(!Action("HearOriginal")->isEnabled() && !Action("HearOriginal")->isChecked());

    // Reset while the replacement plays: the original from its start.
    InsertBin(4, Unpacked(State().bank.slots[12]));
    QVERIFY(PlaysPast(0.5));
    Button(2)->click();
    QCOMPARE(*Play().Song(), ModelOf(original));
    QVERIFY(Seconds() < 0.5);
  }

  // The Play menu's keys in the song window, on the same actions: Space,
  // Shift+Space and Ctrl+B pressed in its event list. A button there with the
  // focus keeps Space, as in the main window.
  void playKeysWorkInTheSongWindow() {
    Open();
    InsertBin(4, Unpacked(State().bank.slots[12]));  // a replaced song, so A/B has an original
    SongForm* window = form->SongWindow();
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->SongId(), 4);
    ActivateSongWindow();
    QTableView* events = window->EventView();
    events->setFocus();

    QTest::keyClick(events, Qt::Key_Space);
    QVERIFY(Play().Playing());
    QCOMPARE(Play().SongId(), 4);
    QCOMPARE(Action("PlayStop")->text(), QString("&Stop"));
    QTest::keyClick(events, Qt::Key_Space);
    QVERIFY(!Play().Playing());

    QTest::keyClick(events, Qt::Key_Space, Qt::ShiftModifier);
    QVERIFY(Play().Playing());
    QCOMPARE(Seconds(), *SeamStartSeconds(*Play().Song()));
    QTest::keySequence(events, QKeySequence("Ctrl+B"));
    QCOMPARE(Play().Version(), SongVersion::Original);
    QVERIFY(Action("HearOriginal")->isChecked());
    QTest::keyClick(events, Qt::Key_Space);
    QVERIFY(!Play().Playing());

    const std::uint16_t used = song::ChannelsUsed(*window->CurrentSong());
    QVERIFY(used != 0);
    int channel = 0;
    while (((used >> channel) & 1) == 0) ++channel;
    auto* mute = window->findChild<QToolButton*>(QString("MuteButton%1").arg(channel));
    mute->setFocus();
    QTest::keyClick(mute, Qt::Key_Space);
    QVERIFY(mute->isChecked());
    QVERIFY(!Play().Playing());
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window));
  }

  void pendingLoopIsHeardBeforeItIsApplied() {
    Open();
    List()->setCurrentRow(60);
    form->findChild<QAction*>("SongWindow")->trigger();
    SongForm* window = form->SongWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* hearSeam = window->findChild<QPushButton*>("HearSeamButton");
    QVERIFY(hearSeam != nullptr && hearSeam->isEnabled());  // the song's own loop has a seam too
    const SongSlot slot = State().bank.slots[60];
    const song::Song own = ModelOf(slot);
    QVERIFY(own.loop.has_value());
    const std::int64_t beat = own.division;
    const std::int64_t start = own.loop->startTick + beat, end = start + 8 * beat;
    QVERIFY(song::TicksToSeconds(own.tempo, end) > kSeamLeadSeconds + 1);
    // What the transport holds loops at `from` to `to` and comes from the slot as it is.
    const auto heard = [&](std::int64_t from, std::int64_t to) {
      const std::shared_ptr<const song::Song> song = Play().Song();
      return Play().SongId() == 60 && song && song->loop && song->loop->startTick == from && song->loop->endTick == to;
    };
    const auto bankUnchanged = [&] {
      const SongSlot& now = State().bank.slots[60];
      return now.data == slot.data && !now.modified && !List()->item(60)->text().endsWith('*') &&
             !window->windowTitle().contains('*');
    };

    // Play with a loop set and not applied: the song with that loop.
    window->SetEditedLoop(start, end);
    QVERIFY(Play().Pending().has_value());
    Action("PlayStop")->trigger();
    QVERIFY(Play().Playing());
    QVERIFY(heard(start, end));
    QVERIFY(PlaysPast(0.2));
    QVERIFY(bankUnchanged());

    // Another loop while it plays takes over at once, at the same place.
    const double at = Seconds();
    window->SetEditedLoop(start, end + 4 * beat);
    QVERIFY(Play().Playing());
    QVERIFY(heard(start, end + 4 * beat));
    QVERIFY(Seconds() >= at);
    QVERIFY(PlaysPast(at + 0.1));
    Action("PlayStop")->trigger();  // stop

    // The seam (Shift+Space's entry) of the loop being set: from shortly before
    // its end, and the jump lands on its start.
    window->SetEditedLoop(start, end);
    const double endSeconds = song::TicksToSeconds(own.tempo, end);
    const double startSeconds = song::TicksToSeconds(own.tempo, start);
    Action("PlaySeam")->trigger();
    QVERIFY(heard(start, end));
    QCOMPARE(Seconds(), endSeconds - kSeamLeadSeconds);
    QVERIFY(Run(kSeamLeadSeconds + 0.1));
    QCOMPARE(Play().Position().pass, 2);
    QVERIFY(Seconds() >= startSeconds && Seconds() < startSeconds + 1.0);
    Play().Stop();

    // Hear seam in the loop row: the same, and another loop set while the seam
    // plays is heard at its own seam.
    QTest::mouseClick(hearSeam, Qt::LeftButton);
    QVERIFY(Play().Playing());
    QVERIFY(heard(start, end));
    QCOMPARE(Seconds(), endSeconds - kSeamLeadSeconds);
    window->SetEditedLoop(start, end + 4 * beat);
    QVERIFY(heard(start, end + 4 * beat));
    QCOMPARE(Seconds(), song::TicksToSeconds(own.tempo, end + 4 * beat) - kSeamLeadSeconds);
    QVERIFY(bankUnchanged());

    // Revert: the slot's own song again, while playing and after.
    window->findChild<QPushButton*>("RevertLoopButton")->click();
    QVERIFY(!Play().Pending().has_value());
    QVERIFY(Play().Playing());
    QCOMPARE(*Play().Song(), own);
    Play().Stop();
    Action("PlayStop")->trigger();
    QCOMPARE(*Play().Song(), own);
    Play().Stop();

    // A loop set in a window that is closed is not heard.
    window->SetEditedLoop(start, end);
    window->close();
    QVERIFY(!Play().Pending().has_value());
    Action("PlayStop")->trigger();
    QCOMPARE(*Play().Song(), own);
    Play().Stop();
    form->findChild<QAction*>("SongWindow")->trigger();
    QVERIFY(window->LoopEdited());
    QVERIFY(Play().Pending().has_value());

    // Applied while it plays: what was heard goes on, now from the bank.
    Action("PlayStop")->trigger();
    QVERIFY(PlaysPast(0.5));
    const std::shared_ptr<const song::Song> before = Play().Song();
    window->findChild<QPushButton*>("ApplyLoopButton")->click();
    QVERIFY(State().bank.slots[60].modified);
    QVERIFY(!Play().Pending().has_value());
    QCOMPARE(*Play().Song(), ModelOf(State().bank.slots[60]));
    QCOMPARE(Play().Song(), before);  // not started again
    QVERIFY(PlaysPast(0.5));
    Play().Stop();

    // A suggestion taken from the box: a song without a loop gets a seam to hear.
    const std::string mid = dir + "repeats.mid";
    WriteBytes(mid, RepeatingMidi());
    List()->setCurrentRow(7);
    form->findChild<QRadioButton*>("FormatOption1")->click();
    script.paths.push_back(mid);
    Button(1)->click();
    QTRY_COMPARE(window->SongId(), 7);
    QVERIFY(!window->CurrentSong()->loop.has_value());
    QVERIFY(!hearSeam->isEnabled());
    const ByteBuffer inserted = State().bank.slots[7].data;
    Q_EMIT window->findChild<QComboBox*>("LoopSuggestions")->activated(1);  // bars 2 to 4
    QVERIFY(hearSeam->isEnabled());
    QTest::mouseClick(hearSeam, Qt::LeftButton);
    QCOMPARE(Play().SongId(), 7);
    QVERIFY(Play().Song()->loop.has_value());
    QCOMPARE(Play().Song()->loop->startTick, std::int64_t{384});
    QCOMPARE(Play().Song()->loop->endTick, std::int64_t{1152});
    QCOMPARE(Seconds(), 6.0 - kSeamLeadSeconds);
    QCOMPARE(State().bank.slots[7].data, inserted);
  }

  void songWithoutLoopEndsByItself() {
    Open();
    // Two short notes, no loop.
    InsertBin(20, bin::MakeSequence(96, {bin::Record{0, 0x90, 60, 100, bin::RecordType::Channel},
                                         bin::Record{24, 0x80, 60, 64, bin::RecordType::Channel}}));
    Action("PlayStop")->trigger();
    QVERIFY(Play().Playing());
    QVERIFY(Run(2));
    QTRY_VERIFY(!Play().Playing());
    QCOMPARE(Action("PlayStop")->text(), QString("&Play"));
    QVERIFY(Place().startsWith("\u25A0 "));
  }

  void spaceIsPlayUnlessTheListOrAButtonTakesIt() {
    Open();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    List()->setFocus();
    List()->setCurrentRow(4);
    QTest::keyClick(List(), Qt::Key_Space);
    QVERIFY(Play().Playing());
    QCOMPARE(Play().SongId(), 4);
    QTest::keyClick(List(), Qt::Key_Space);
    QVERIFY(!Play().Playing());

    // Typing a song's name: the space is part of it, as the list's own search takes it.
    QTest::keyClicks(List(), "GM 0");
    QCOMPARE(List()->currentRow(), 56);
    QVERIFY(!Play().Playing());
    // Once the typing has paused, Space plays again.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClick(List(), Qt::Key_Space);
    QVERIFY(Play().Playing());
    QCOMPARE(Play().SongId(), 56);
    QTest::keyClick(List(), Qt::Key_Space);

    // Ctrl+Space stays the list's: it takes the selection off the current row.
    // Space then selects it again, as the list's Space does, and plays it.
    QTest::keyClick(List(), Qt::Key_Down);
    QTest::keyClick(List(), Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(List()->currentRow(), 57);
    QVERIFY(!List()->item(57)->isSelected());
    QVERIFY(!Play().Playing());
    QTest::keyClick(List(), Qt::Key_Space, Qt::ShiftModifier);  // the seam
    QVERIFY(List()->item(57)->isSelected());
    QCOMPARE(Play().SongId(), 57);
    QVERIFY(Play().Playing());
    QVERIFY(Seconds() > 0);
    QTest::keyClick(List(), Qt::Key_Space);
    QVERIFY(!Play().Playing());

    // A button with the focus is clicked by Space, as buttons are.
    Button(0)->setFocus();
    script.ClearLog();
    script.paths.push_back("");  // Dump File's chooser, cancelled
    QTest::keyClick(Button(0), Qt::Key_Space);
    QVERIFY(!Play().Playing());
    QCOMPARE(script.log.size(), std::size_t{1});
    QVERIFY(script.log[0].rfind("save: ", 0) == 0);
  }

  void soundFontChoicesAreKeptAndHeard() {
    if (TestSoundFont().empty()) QSKIP("no test SoundFont");
    Play().UsePlayerSettings(Paced(true));
    Open();
    const std::string font = TestSoundFont();
    QVERIFY(Action("FmSoundFont")->text().startsWith("&FM SoundFont: default, "));
    script.paths.push_back(font);
    Action("FmSoundFont")->trigger();
    QCOMPARE(script.log.back(), std::string("open: ") + kFilterSoundFont);
    QCOMPARE(Play().SoundFont(SongKind::FM), font);
    QCOMPARE(Play().SoundFont(SongKind::GM), std::string());
    QCOMPARE(Action("FmSoundFont")->text(), QString("&FM SoundFont: TimGM6mb.sf2 ..."));
    QCOMPARE(KeptSoundFont("FM"), QString::fromStdString(font));

    // A file that is no SoundFont is refused, and the choice stays.
    const std::string text = dir + "notes.sf2";
    WriteBytes(text, ByteBuffer(64, 'x'));
    script.paths.push_back(text);
    Action("GmSoundFont")->trigger();
    QCOMPARE(script.MessageTexts(), (std::vector<std::string>{NotASoundFontMessage(text).text}));
    QCOMPARE(Play().SoundFont(SongKind::GM), std::string());

    // The next start of the window takes the kept choice.
    StartWindow();
    Play().UsePlayerSettings(Paced(true));
    QCOMPARE(Play().SoundFont(SongKind::FM), font);
    Open();

    // A kept SoundFont that has gone since: its message, and nothing plays.
    const std::string gone = dir + "gone.sf2";
    Play().SetSoundFont(SongKind::GM, gone);
    script.ClearLog();
    List()->setCurrentRow(60);
    Action("PlayStop")->trigger();
    QCOMPARE(script.MessageTexts(), (std::vector<std::string>{"SoundFont " + gone + " not found!"}));
    QVERIFY(!Play().Playing());
    // An FM song still plays, through its own choice.
    List()->setCurrentRow(2);
    Action("PlayStop")->trigger();
    QVERIFY(PlaysPast(0.1));

    Action("DefaultSoundFonts")->trigger();  // the defaults again
    QCOMPARE(Play().SoundFont(SongKind::FM), std::string());
    QCOMPARE(KeptSoundFont("GM"), QString());
    QVERIFY(Play().Playing());  // the FM song goes on through the default
  }

  // The names a submenu of the Play menu lists when it opens, and the one checked.
  std::pair<QStringList, QString> Listed(const char* menuName) {
    auto* menu = form->findChild<QMenu*>(menuName);
    if (!menu) return {};
    Q_EMIT menu->aboutToShow();
    QStringList names;
    QString checked;
    for (QAction* a : menu->actions()) {
      names << a->objectName();
      if (a->isChecked()) checked = a->objectName();
    }
    return {names, checked};
  }

  void outputChoicesListTheSystemsAndAreKept() {
    QCOMPARE(Action("MidiOutput")->text(), QString("&MIDI Output"));
    QCOMPARE(Action("AudioOutput")->text(), QString("A&udio Output"));
    // The built-in synth and each MIDI port of the system (none here: said so),
    // the system's default chosen: the built-in synth, or on Windows the first
    // MIDI device (marked as not there when there is none, as under Wine).
    Messages unused;
    const std::vector<MidiPort> ports = MidiOutputPorts(unused);
    const QString byDefault =
        DefaultMidiPort().empty() ? "MidiOutputSynth" : QString::fromStdString("MidiOutput:" + DefaultMidiPort());
    QStringList midi{"MidiOutputSynth"};
    for (const MidiPort& port : ports) midi << QString::fromStdString("MidiOutput:" + port.id);
    if (!midi.contains(byDefault)) midi << byDefault;
    if (ports.empty()) midi << "MidiOutputNone";
    QCOMPARE(Listed("MenuMidiOutput"), std::make_pair(midi, byDefault));
    form->findChild<QAction*>("MidiOutputSynth")->trigger();  // the built-in synth's audio output next
    // The default and each of FluidSynth's drivers but "file".
    QStringList audio{"AudioOutputDefault"};
    for (const AudioOutput& output : AudioOutputs(unused)) {
      audio << QString::fromStdString("AudioOutput:" + output.driver);
      for (const std::string& device : output.devices)
        audio << QString::fromStdString("AudioOutput:" + output.driver + ":" + device);
    }
    QVERIFY(!audio.contains("AudioOutput:file"));
    QCOMPARE(Listed("MenuAudioOutput"), std::make_pair(audio, QString("AudioOutputDefault")));

    // A choice is kept, and the next start of the window hears through it.
    if (!SynthAvailable(unused)) QSKIP("no FluidSynth: no audio driver to choose");
    QVERIFY(audio.size() > 1);
    const QString driver = audio.last();
    const auto shown = [&] {
      const PlayerSettings& output = Play().Output();
      return QString::fromStdString("AudioOutput:" + output.driver +
                                    (output.device.empty() ? "" : ":" + output.device));
    };
    form->findChild<QAction*>(driver)->trigger();
    QCOMPARE(shown(), driver);
    StartWindow();
    QCOMPARE(shown(), driver);
    QCOMPARE(Listed("MenuAudioOutput").second, driver);

    // A MIDI port kept from a run when it was there stays chosen, and the built-in
    // synth's audio output waits meanwhile.
    KeepPlayOutput("midiPort", "128:0");
    StartWindow();
    QCOMPARE(Play().Output().midiPort, std::string("128:0"));
    const auto [names, checked] = Listed("MenuMidiOutput");
    QCOMPARE(checked, QString("MidiOutput:128:0"));
    for (QAction* a : form->findChild<QMenu*>("MenuAudioOutput")->actions()) QVERIFY(!a->isEnabled());
    form->findChild<QAction*>("MidiOutputSynth")->trigger();
    QCOMPARE(Play().Output().midiPort, std::string());
    QCOMPARE(KeptPlayOutput("midiPort"), QString());
    QCOMPARE(Listed("MenuMidiOutput").second, QString("MidiOutputSynth"));
    Listed("MenuAudioOutput");
    QVERIFY(form->findChild<QAction*>("AudioOutputDefault")->isEnabled());
  }

  void noOutputGivesOneMessageOnceAndTheToolWorksOn() {
    Open();
    InsertBin(4, Unpacked(State().bank.slots[10]));  // something for A/B
    struct Case {
      const char* name;
      PlayerSettings settings;
      Message message;
    };
    PlayerSettings noAudio;
    noAudio.driver = "no-such-driver";
    PlayerSettings noMidi;
    noMidi.midiPort = "no-such-port";
    // The system's default output where it is a MIDI device (Windows; under Wine there is none).
    PlayerSettings systemDefault;
    systemDefault.midiPort = DefaultMidiPort();
    std::vector<Case> cases = {{"MIDI", noMidi, Message{}}};
    Messages unused;
    if (!systemDefault.midiPort.empty() && MidiOutputPorts(unused).empty())
      cases.push_back({"the system's default", systemDefault, NoMidiOutputMessage()});
    if (SynthAvailable(unused)) cases.push_back({"audio", noAudio, NoAudioDeviceMessage()});
    for (const Case& c : cases) {
      qInfo() << c.name;
      Play().UsePlayerSettings(c.settings);
      script.ClearLog();
      List()->setCurrentRow(4);
      Action("PlayStop")->trigger();  // the window does not wait for the output
      QTRY_COMPARE(script.messages.size(), std::size_t{1});
      if (!c.message.text.empty()) QCOMPARE(script.messages[0], c.message);
      QVERIFY(script.messages[0].text.find("Play > ") != std::string::npos);  // what to do
      QTRY_VERIFY(!Play().Playing());
      QCOMPARE(Action("PlayStop")->text(), QString("&Play"));
      // Browsing on brings no further box; neither do Play, the seam and A/B
      // again: each says so in the status line. A failed A/B leaves its switch.
      List()->setCurrentRow(5);
      List()->setCurrentRow(4);
      for (const char* entry : {"PlayStop", "PlaySeam", "HearOriginal"}) {
        script.ClearLog();
        Action(entry)->trigger();
        QTRY_VERIFY(!Play().Playing());
        QVERIFY(script.messages.empty());
        QVERIFY(script.log.size() >= 2);
        QCOMPARE(script.LastStatus(), std::string(kNoOutputStatus));
        QCOMPARE(script.log.back(), std::string("beep"));
        QVERIFY(!Action("HearOriginal")->isChecked());
        QCOMPARE(Play().Version(), SongVersion::Current);
      }
    }
    // The commands work as before.
    script.paths.push_back(dir + "song.mid");
    form->findChild<QRadioButton*>("FormatOption1")->click();
    Button(0)->click();
    QCOMPARE(script.LastStatus(), std::string("Song dumped."));
  }
};

TARROW_GUI_TEST(TransportTest);
#include "transport_test.moc"
#endif  // TARROW_HAVE_PLAYBACK
