#include "gui/platform.h"

// An INI file in the user's configuration folder
// ($XDG_CONFIG_HOME/tarrow-midi-tool/tarrow-midi-tool.ini on Linux).
QSettings::Format NativeSettingsFormat() { return QSettings::IniFormat; }

// The program's standard output is its console's already.
void ReachStartingConsole() {}
