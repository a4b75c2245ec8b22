#pragma once
// Libraries the programs load when a command first needs them instead of linking
// them: FluidSynth and libsndfile bring dozens of libraries of their own (sound
// servers, windowing, codecs), which every other command would start with.
#include <span>
#include <string>

#include "common/messages.h"

// One library by its soname and the functions wanted from it.
struct SharedLibraryRequest {
  std::string title;    // for the message: "FluidSynth"
  std::string soname;   // "libfluidsynth.so.3"
  std::string package;  // the Debian package that installs it: "libfluidsynth3"
  std::span<const char* const> names;
  // Functions looked up after `names` that may be missing (null then), in the
  // library or in the libraries it loaded.
  std::span<const char* const> optionalNames = {};
};

// Opens the library (it stays loaded for the life of the program) and looks up
// every name, in order, into `symbols` (names, then optional names). False, with `failure`
// naming the package to install, when the library or any of the functions is
// missing; the library is then not kept open.
bool LoadSharedLibrary(const SharedLibraryRequest& request, std::span<void*> symbols, Message& failure);

// "Cannot load FluidSynth (libfluidsynth.so.3)!", what to install, and the
// loader's own reason when there is one.
Message MissingLibraryMessage(const SharedLibraryRequest& request, const std::string& detail);
