// Render Song… and Render All Songs… of the Play menu: the options dialog, the
// files it writes (the command line's for the same options), and the progress
// dialog's Cancel.
#ifdef TARROW_HAVE_PLAYBACK
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "gui/main_form.h"
#include "gui/playback_control.h"
#include "gui/render_form.h"
#include "gui/transport.h"
#include "gui_test_support.h"
#include "support/test_support.h"

// Drives the render entries of a real MainForm with scripted answers and compares the written
// files byte for byte with those of the command line tool, run as a separate process. init gives
// every test and data row a fresh form, script and folder with the demo library already open. The
// rendering tests then queue the dialog's handler and the chooser's path before triggering the
// action, since both are asked for while trigger() is still running. What the action did is read
// back from the status label, the script's log and the files on disk.
class RenderTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MainForm> form;
  // The form's ui works on this very object: answers are pushed after the form is built, and the
  // log and ranDry are read back from here.
  ScriptedUi script;
  // File names are appended to dir without a separator, so it is expected to end in one.
  std::string dir, library;
  int run = 0;

  QAction* Action(const char* id) { return form->findChild<QAction*>(id); }
  AppState& State() { return form->State(); }

  // The render dialog's controls set as the command line's options would set them.
  struct Choice {
    int loops = 2;
    double fade = 10;
    int rate = 44100;
    int format = 0;  // the index among the formats: wav, flac, ogg
    bool loopTags = false;
    // Also decides where value goes: 1 puts it in RenderGain, 2 in RenderTarget, and 0 leaves it
    // unused.
    int loudness = 0;  // as rendered, gain, normalize
    double value = 0;  // the gain or the target
    bool album = false;
  };
  static void Fill(QWidget* modal, const Choice& c) {
    QVERIFY(modal->objectName() == "RenderForm");
    modal->findChild<QSpinBox*>("RenderLoops")->setValue(c.loops);
    modal->findChild<QDoubleSpinBox*>("RenderFade")->setValue(c.fade);
    auto* rate = modal->findChild<QComboBox*>("RenderRate");
    // findData gives -1 for a rate the box doesn't list, and setting that index would clear the
    // choice instead of failing.
    QVERIFY(rate->findData(c.rate) >= 0);
    rate->setCurrentIndex(rate->findData(c.rate));
    modal->findChild<QComboBox*>("RenderFormat")->setCurrentIndex(c.format);
    modal->findChild<QCheckBox*>("RenderLoopTags")->setChecked(c.loopTags);
    modal->findChild<QComboBox*>("RenderLoudness")->setCurrentIndex(c.loudness);
    if (c.loudness == 1) modal->findChild<QDoubleSpinBox*>("RenderGain")->setValue(c.value);
    if (c.loudness == 2) modal->findChild<QDoubleSpinBox*>("RenderTarget")->setValue(c.value);
    modal->findChild<QCheckBox*>("RenderAlbum")->setChecked(c.album);
    // Accepting ends the modal dialog and lets the triggered action go on, so it comes after every
    // control is set.
    qobject_cast<QDialog*>(modal)->accept();
  }
  // The command line's file `output`, written by the tool with `args`; empty
  // when the tool failed.
  static ByteBuffer CliFile(const std::vector<std::string>& args, const std::string& output) {
    // Each argument goes in single quotes so that the shell passes spaces and the like unchanged;
    // an argument must therefore contain no single quote.
    std::string command = std::string("'") + TARROW_CLI_PATH + "' -q";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return ReadBytes(output);
  }

 private Q_SLOTS:
  void initTestCase() {
    if (!TestSoundFont().empty()) qputenv("TARROW_SOUNDFONT", TestSoundFont().c_str());
  }
  void init() {
    if (TestSoundFont().empty()) QSKIP("no test SoundFont");
    ClearKeptSettings();
    // These options live outside the form, so without the reset a test would start from those of
    // the test before it.
    WindowRenderOptions() = RenderOptions{};
    dir = TempDir("gui-render-" + std::to_string(++run));
    script = ScriptedUi{};
    form = std::make_unique<MainForm>(std::make_unique<ScriptedQtUi>(script));
    form->Playback().PlayTransport().UsePlayerSettings(NullDeviceSettings(22050, 256));
    form->show();
    library = WriteDemoLibrary(dir);
    script.paths.push_back(library);
    Action("OpenDll")->trigger();
  }
  void cleanup() {
    QVERIFY2(!script.ranDry, "a chooser or question found no answer queued");
    // Destroys the form while script still exists; left to the destructor, script would go first,
    // as members are destroyed in reverse order.
    form.reset();
  }

  void theEntriesWaitForALibraryAndASong() {
    QCOMPARE(Action("RenderSong")->text(), QString("&Render Song…"));
    QCOMPARE(Action("RenderAllSongs")->text(), QString("Render &All Songs…"));
    QVERIFY(Action("RenderAllSongs")->isEnabled());
    // A second form on which OpenDll is never triggered, so it has no library.
    form = std::make_unique<MainForm>(std::make_unique<ScriptedQtUi>(script));
    QVERIFY(!Action("RenderSong")->isEnabled());
    QVERIFY(!Action("RenderAllSongs")->isEnabled());
  }

  // The same options give the same bytes as `render`, whatever they are.
  void aSongIsTheFileTheCommandLineWrites_data() {
    QTest::addColumn<int>("song");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("loopTags");
    QTest::addColumn<int>("loudness");
    QTest::addColumn<double>("value");
    QTest::addRow("WAV, normalized") << 60 << "a.wav" << 0 << false << 2 << -20.0;
    QTest::addRow("FLAC with loop tags") << 3 << "b.flac" << 1 << true << 0 << 0.0;
    QTest::addRow("Ogg, gain, the chooser's extension") << 60 << "c" << 2 << false << 1 << 6.5;
  }
  void aSongIsTheFileTheCommandLineWrites() {
    QFETCH(int, song);
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(bool, loopTags);
    QFETCH(int, loudness);
    QFETCH(double, value);
    form->findChild<QListWidget*>("SongList")->setCurrentRow(song);
    Choice c{.loops = 1,
             .fade = 1.5,
             .rate = 22050,
             .format = format,
             .loopTags = loopTags,
             .loudness = loudness,
             .value = value};
    // Queued before the trigger, because the dialog runs its own event loop inside it. The handler
    // refers to c, which lives until the test returns.
    OnNextModal([&c](QWidget* modal) { Fill(modal, c); });
    // A name without an extension gets the one of the format chosen, as the
    // real chooser gives it the first filter's.
    const char* extensions[] = {".wav", ".flac", ".ogg"};
    std::string path = dir + name.toStdString();
    if (name.indexOf('.') < 0) path += extensions[format];
    script.paths.push_back(path);
    Action("RenderSong")->trigger();
    QCOMPARE(form->findChild<QLabel*>("StatusLabel")->text(), QString("Song rendered."));
    // Loops, fade and rate repeat the values in c as text; change both together or the bytes will
    // differ.
    std::vector<std::string> args = {"render",
                                     library,
                                     std::to_string(song),
                                     dir + "cli" + extensions[format],
                                     "--loops",
                                     "1",
                                     "--fade",
                                     "1.5",
                                     "--rate",
                                     "22050",
                                     "--soundfont",
                                     TestSoundFont()};
    if (loopTags) args.push_back("--loop-tags");
    if (loudness == 1) args.insert(args.end(), {"--gain", std::to_string(value)});
    // The target stays in the same argument as the option: -20 becomes "--normalize=-20.000000".
    if (loudness == 2) args.push_back("--normalize=" + std::to_string(value));
    const ByteBuffer window = ReadBytes(path);
    // CliFile returns an empty buffer when the tool fails, so without this check two failed
    // renders would compare equal.
    QVERIFY(!window.empty());
    QVERIFY(window == CliFile(args, dir + "cli" + extensions[format]));
    // The chooser was offered the chosen format first.
    std::string offer;
    // Keeps the last "save: " entry, without its six-character prefix. If there is none, offer
    // stays empty and the comparison below fails.
    for (const std::string& entry : script.log)
      if (entry.rfind("save: ", 0) == 0) offer = entry.substr(6);
    const std::string offered[] = {"WAV", "FLAC", "Ogg"};
    QCOMPARE(offer.substr(0, offered[format].size()), offered[format]);
    // The dialog keeps the options for the next render.
    QCOMPARE(WindowRenderOptions().settings.loopTags, loopTags);
  }

  void allSongsAreTheFilesOfRenderAll() {
    Choice c{.loops = 1, .fade = 0, .rate = 8000, .format = 1, .loudness = 2, .value = -18, .album = true};
    OnNextModal([&c](QWidget* modal) { Fill(modal, c); });
    // Only the folder part of the chosen path counts: the files are expected in window/, whatever
    // the last component says.
    script.paths.push_back(dir + "window/ignored");
    QDir().mkpath(QString::fromStdString(dir + "window"));
    Action("RenderAllSongs")->trigger();
    QCOMPARE(form->findChild<QLabel*>("StatusLabel")->text(), QString("Done."));
    // render-all writes a folder, not a single file, so the library, known to have content, stands
    // as the output to read. An empty result then means that the tool failed.
    QVERIFY(!CliFile({"render-all", library, dir + "cli", "--loops", "1", "--fade", "0", "--rate", "8000", "--format",
                      "flac", "--normalize=-18", "--album", "--soundfont", TestSoundFont()},
                     library)
                 .empty());
    int files = 0;
    for (const QString& name : QDir(QString::fromStdString(dir + "cli")).entryList(QDir::Files)) {
      ++files;
      QVERIFY2(ReadBytes(dir + "window/" + name.toStdString()) == ReadBytes(dir + "cli/" + name.toStdString()),
               qPrintable(name));
    }
    // Without the count, an empty cli folder would pass, as the loop would have compared nothing.
    QCOMPARE(files, kSongCount);
  }

  // Cancel stops a batch after the file it is writing; the files before stay.
  void cancelStopsTheBatch() {
    Choice c{.loops = 1, .fade = 0, .rate = 8000};
    OnNextModal([&c](QWidget* modal) { Fill(modal, c); });
    script.paths.push_back(dir + "out/ignored");
    QDir().mkpath(QString::fromStdString(dir + "out"));
    int seen = 0;
    form->Ui().onProgress = [&](int done, int) {
      // Lets three songs finish first, so that there are earlier files whose survival can be
      // checked.
      if (done < 3) return;
      if (auto* progress = form->findChild<QProgressDialog*>("RenderProgress")) {
        ++seen;
        progress->cancel();
      }
    };
    Action("RenderAllSongs")->trigger();
    // Shows that the dialog was found and cancelled. Progress may be reported again after that, so
    // the exact count is left open.
    QVERIFY(seen > 0);
    const int written = static_cast<int>(QDir(QString::fromStdString(dir + "out")).entryList(QDir::Files).size());
    QVERIFY(written >= 3);
    // Fewer files than songs shows that the batch really ended early; how many beyond three were
    // written is not fixed.
    QVERIFY(written < kSongCount);
    QVERIFY(form->findChild<QLabel*>("StatusLabel")->text().startsWith("Stopped: "));
  }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and its
// meta-object code needs the full definition.
TARROW_GUI_TEST(RenderTest);
#include "render_test.moc"
#endif  // TARROW_HAVE_PLAYBACK
