// The Tarrow MIDI Tool window. One optional argument: a library to open at start.
#include <QApplication>
#include <QTimer>
#include <string>

#include "gui/app_icon.h"
#include "gui/main_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(kProgramTitle);
  QApplication::setDesktopFileName("tarrow-midi-tool");
  QApplication::setWindowIcon(ProgramIcon());

  MainForm form;
  form.show();
  // QApplication has taken its own options out of argv.
  if (argc == 2) {
    const std::string path = argv[1];
    QTimer::singleShot(0, &form, [&form, path] { form.OpenLibraryPath(path); });
  }
  return QApplication::exec();
}
