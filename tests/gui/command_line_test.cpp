// The window program's command line, run as a user runs it: --help and --version
// answer without starting the window system, and two files are a usage error.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "common/version.h"
#include "gui_test_support.h"

// Each row of the data function starts the built program as a separate process and checks its exit
// code and both output streams.
class CommandLineTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test pairs this with the slot of the same name without _data, and QFETCH looks columns up
  // by name, so the names here and there must match.
  void answersWithoutAWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");  // a platform that cannot start proves that none was started
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << "no-such-platform" << 0 << "--version" << "";
    QTest::newRow("-h after a file") << QStringList{"MIDIOUT.DLL", "-h"} << "no-such-platform" << 0 << "[LIBRARY]"
                                     << "";
    // This text ends in a newline, which makes the test compare the whole output; the help rows
    // give only a fragment to be found.
    QTest::newRow("--version") << QStringList{"--version"} << "no-such-platform" << 0
                               << QString("Tarrow MIDI Tool %1\n").arg(kProgramVersion) << "";
    QTest::newRow("two files") << QStringList{"a.dll", "b.dll"} << "offscreen" << 2 << ""
                               << "one library at a time";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "offscreen" << 2 << ""
                                    << "Unknown option 'frobnicate'";
  }
  void answersWithoutAWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    // Starts from the inherited environment, because setProcessEnvironment replaces all of it and
    // the program would otherwise lose variables such as its search paths.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", platform);
    program.setProcessEnvironment(environment);
    // Text: a line ends in CR LF on Windows.
    program.start(TARROW_WINDOW_PATH, arguments, QIODevice::ReadWrite | QIODevice::Text);
    // Also false when the program could not be started at all.
    QVERIFY(program.waitForFinished(20000));
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exitCode, qPrintable(stdErr));
    if (exitCode == 0) {
      QVERIFY2(out.endsWith('\n') ? stdOut == out : stdOut.contains(out), qPrintable(stdOut));
      QVERIFY(stdErr.isEmpty());
    } else {
      // An error has to name its cause and show the usage on the error stream, leaving standard
      // output empty.
      QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
      QVERIFY(stdErr.contains("Usage:"));
      QVERIFY(stdOut.isEmpty());
    }
  }
};

TARROW_GUI_TEST(CommandLineTest);
#include "command_line_test.moc"
