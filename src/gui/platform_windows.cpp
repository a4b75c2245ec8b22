#include "gui/platform.h"

#include <windows.h>

#include <cstdio>

QSettings::Format NativeSettingsFormat() { return QSettings::NativeFormat; }

void ReachStartingConsole() {
  // A handle that is there already (a pipe, a file, a console) is kept.
  const auto missing = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
  };
  const bool out = missing(STD_OUTPUT_HANDLE), err = missing(STD_ERROR_HANDLE);
  if (!out && !err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: nowhere to print
  if (out) (void)std::freopen("CONOUT$", "w", stdout);
  if (err) (void)std::freopen("CONOUT$", "w", stderr);
}
