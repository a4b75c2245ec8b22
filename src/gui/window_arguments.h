#pragma once
// The window's command line: an optional library to open, --help and --version.
#include <QString>
#include <QStringList>

struct WindowArguments {
  enum class Action { Run, ShowHelp, ShowVersion, UsageError };
  Action action = Action::Run;
  QString library;  // the library to open at start; "" for none
  QString text;     // what to print for help, version and usage errors
};

// `arguments` as QCoreApplication::arguments() gives them, the program first (the
// window's own Qt options are already taken out by QApplication). Help and
// version win over every error, so that they also work before Qt's options are
// taken out.
WindowArguments ParseWindowArguments(const QStringList& arguments);

// True when the arguments ask for help or the version: those are answered
// without starting the window system at all.
bool AsksForHelpOrVersion(int argc, char** argv);
