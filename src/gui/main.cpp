// The Tarrow MIDI Tool window. One optional argument: a library to open at start.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "common/messages.h"
#include "common/version.h"
#include "gui/app_icon.h"
#include "gui/main_form.h"
#include "gui/platform.h"
#include "gui/window_arguments.h"

namespace {

int Print(const QString& text, std::FILE* stream, int exitCode) {
  ReachStartingConsole();
  std::fputs(text.toLocal8Bit().constData(), stream);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(kProgramTitle);
  QCoreApplication::setApplicationVersion(kProgramVersion);

  // --help and --version answer without a window, and without a display.
  if (AsksForHelpOrVersion(argc, argv)) {
    const QCoreApplication core(argc, argv);
    const WindowArguments arguments = ParseWindowArguments(QCoreApplication::arguments());
    if (arguments.action == WindowArguments::Action::ShowHelp ||
        arguments.action == WindowArguments::Action::ShowVersion)
      return Print(arguments.text, stdout, 0);
  }

  QApplication app(argc, argv);
  QApplication::setDesktopFileName("tarrow-midi-tool");
  QApplication::setWindowIcon(ProgramIcon());
  // QApplication has taken its own options out of the arguments.
  const WindowArguments arguments = ParseWindowArguments(QCoreApplication::arguments());
  switch (arguments.action) {
    case WindowArguments::Action::ShowHelp:
    case WindowArguments::Action::ShowVersion: return Print(arguments.text, stdout, 0);
    case WindowArguments::Action::UsageError: return Print(arguments.text, stderr, 2);
    case WindowArguments::Action::Run: break;
  }

  MainForm form;
  form.show();
  // The full path: the title, Save DLL and the boxes name the library by it.
  if (!arguments.library.isEmpty())
    form.OpenLibraryWhenShown(QDir::toNativeSeparators(QFileInfo(arguments.library).absoluteFilePath()).toStdString());
  return QApplication::exec();
}
