#pragma once
// Which SoundFont a song is played with.
//
// Each song of the library comes in one of two renderings, and each is heard
// through a SoundFont of its own kind: the FM renderings through one that
// imitates an FM chip, the GM renderings through a General MIDI one. The user
// may choose either file; without a choice the usual system folders are searched
// for the Debian packages' files, in the order of the candidate lists below.
// A choice that is not there, or no candidate in any folder, gives a message that
// says what to do (for a missing default: which Debian package to install).
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"

enum class SongKind { FM, GM };

// The system's default SoundFont for one kind of song: the file names tried, in
// order, and the Debian package that installs the first of them.
struct SoundFontDefault {
  std::vector<std::string_view> fileNames;
  std::string_view package;
  std::string_view kindName;  // "FM" or "GM", for the messages
};
const SoundFontDefault& DefaultSoundFont(SongKind kind);

// The folders searched, in order: the user's own data folders ($XDG_DATA_HOME,
// or ~/.local/share, with soundfonts/ and sounds/sf2/ below it), then
// /usr/local/share and /usr/share, each with soundfonts/, sounds/sf2/ and sounds/sf3/.
std::vector<std::string> DefaultSoundFontFolders();

// The environment's SoundFont for every song: TARROW_SOUNDFONT, when set and not
// empty (the tests and the demo use it to hear everything through one small file).
// An explicit choice still wins over it.
std::string SoundFontFromEnvironment();

struct SoundFontFound {
  std::string path;   // empty when none was found
  Messages messages;  // why, when none was found
  bool ok() const { return !path.empty(); }
};

// The SoundFont for a song of `kind`: the user's `chosen` file when given (which
// must exist), otherwise the first default candidate found in `folders`.
SoundFontFound FindSoundFont(SongKind kind, const std::string& chosen, const std::vector<std::string>& folders);

// What the front ends use: the user's choice, else the environment's, else the
// default of the kind in the system folders.
SoundFontFound SoundFontFor(SongKind kind, const std::string& chosen);

// True when the file begins as a SoundFont does (a RIFF file of form "sfbk": SF2,
// and SF3 with compressed samples); only such files reach FluidSynth's loader.
bool IsSoundFontFile(const std::string& path);
// The message for a file that is not one.
Message NotASoundFontMessage(const std::string& path);
