#pragma once
// What the window does differently on each system. One implementation is built:
// platform_windows.cpp for Windows, platform_other.cpp elsewhere (src/gui/CMakeLists.txt
// picks it).
#include <QSettings>

// Where the window's settings live when nothing else is asked: the registry on
// Windows (HKEY_CURRENT_USER\Software\tarrow-midi-tool), an INI file elsewhere.
QSettings::Format NativeSettingsFormat();

// Makes what the program prints (--help, --version, a usage error) reach the console
// it was started from. A Windows program with a window gets no console of its own:
// its output is lost unless it attaches to its parent's. Output already going to a
// pipe or a file is left alone.
void ReachStartingConsole();
