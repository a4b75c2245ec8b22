/*
 * Turns the command line into an action, a library path and a text, and leaves the printing and
 * exiting to the caller. ParseWindowArguments does the full parse, while AsksForHelpOrVersion is a
 * plain scan of argv that needs no Qt objects.
 */
#include "gui/window_arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstring>

#include "common/messages.h"
#include "common/version.h"

WindowArguments ParseWindowArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QString("%1: lists, exports and replaces the songs of the Tarrow music library MIDIOUT.DLL.\n"
              "Starts the window, with LIBRARY opened when one is given.")
          .arg(kProgramTitle));
  // Help of our own options only: Qt's (-platform, -style, ...) work but are not listed.
  const QCommandLineOption help({"h", "help", "?"}, "Displays help on commandline options.");
  parser.addOption(help);
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument("LIBRARY", "The music library to open (MIDIOUT.DLL).", "[LIBRARY]");

  WindowArguments result;
  // parse() only reports errors, where process() would print and exit by itself. Options it knows
  // are recorded even when it fails, so "--help --foo" still shows help; that is why `parsed` is
  // tested after both.
  const bool parsed = parser.parse(arguments);
  if (parser.isSet(help)) {
    result.action = WindowArguments::Action::ShowHelp;
    result.text = parser.helpText();
  } else if (parser.isSet(version)) {
    result.action = WindowArguments::Action::ShowVersion;
    result.text = QString("%1 %2\n").arg(kProgramTitle, kProgramVersion);
  } else if (!parsed) {
    result.action = WindowArguments::Action::UsageError;
    result.text = parser.errorText() + "\n\n" + parser.helpText();
  } else if (parser.positionalArguments().size() > 1) {
    result.action = WindowArguments::Action::UsageError;
    result.text = "The window opens one library at a time; " + QString::number(parser.positionalArguments().size()) +
                  " files were given.\n\n" + parser.helpText();
  } else if (!parser.positionalArguments().isEmpty()) {
    result.library = parser.positionalArguments().first();
  }
  return result;
}

bool AsksForHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Only these exact spellings count; a combined "-hv" is left to the parser.
    for (const char* option : {"-h", "--help", "-?", "-v", "--version"})
      if (std::strcmp(argv[i], option) == 0) return true;
    // What follows "--" is a file name, so "-- -h" does not ask for help.
    if (std::strcmp(argv[i], "--") == 0) break;
  }
  return false;
}
