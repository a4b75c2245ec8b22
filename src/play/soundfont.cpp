/*
 * Settles which SoundFont file a song gets by checking paths on disk, and gives a message when
 * there is none. SoundFontFor picks between the caller's choice and the environment's;
 * FindSoundFont then takes that path or tries the default names across the folders. The search
 * does not look into the files; IsSoundFontFile checks the content separately.
 */
#include "play/soundfont.h"

#include <cstdlib>

#include "common/file_io.h"

namespace {

std::string Joined(const std::string& folder, std::string_view name) {
  // An empty folder gives the bare name; adding a slash would point at the root.
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// Unset and empty come out the same, so callers test only for empty.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

const SoundFontDefault& DefaultSoundFont(SongKind kind) {
  // The GM list ends with the Debian alternative of the system's GM SoundFont and
  // the small one, so any General MIDI SoundFont Debian installs is found.
  static const SoundFontDefault gm{
      {"FluidR3_GM.sf2", "FluidR3_GM.sf3", "default-GM.sf2", "default-GM.sf3", "TimGM6mb.sf2"},
      "fluid-soundfont-gm",
      "GM"};
  static const SoundFontDefault fm{{"OPL-3_FM_128M.sf2"}, "opl3-soundfont", "FM"};
  return kind == SongKind::FM ? fm : gm;
}

std::vector<std::string> DefaultSoundFontFolders() {
  std::vector<std::string> roots;
  std::string dataHome = Environment("XDG_DATA_HOME");
  if (dataHome.empty()) {
    std::string home = Environment("HOME");
    if (!home.empty()) dataHome = Joined(home, ".local/share");
  }
  std::vector<std::string> folders;
  if (!dataHome.empty()) {
    folders.push_back(Joined(dataHome, "soundfonts"));
    folders.push_back(Joined(dataHome, "sounds/sf2"));
  }
  for (const char* root : {"/usr/local/share", "/usr/share"}) {
    for (const char* below : {"soundfonts", "sounds/sf2", "sounds/sf3"}) folders.push_back(Joined(root, below));
  }
  return folders;
}

std::string SoundFontFromEnvironment() { return Environment("TARROW_SOUNDFONT"); }

SoundFontFound FindSoundFont(SongKind kind, const std::string& chosen, const std::vector<std::string>& folders) {
  SoundFontFound found;
  // A chosen path that does not exist ends the search here: no default stands in for it.
  if (!chosen.empty()) {
    if (FileExists(chosen)) {
      found.path = chosen;
    } else {
      found.messages.push_back(Message("SoundFont " + chosen + " not found!", Icon::Error, Buttons::Ok, chosen));
    }
    return found;
  }
  const SoundFontDefault& wanted = DefaultSoundFont(kind);
  // Names are the outer loop, so an earlier name in the last folder beats a later one in the
  // first: FluidR3_GM.sf2 in /usr/share wins over TimGM6mb.sf2 in the user's folder.
  for (std::string_view name : wanted.fileNames) {
    for (const std::string& folder : folders) {
      std::string path = Joined(folder, name);
      if (FileExists(path)) {
        found.path = path;
        return found;
      }
    }
  }
  found.messages.push_back(Message("No " + std::string(wanted.kindName) + " SoundFont found!" + kCrLf +
                                   "Install the Debian package " + std::string(wanted.package) +
                                   ", or choose a SoundFont file."));
  return found;
}

SoundFontFound SoundFontFor(SongKind kind, const std::string& chosen) {
  // The environment's path counts as a choice from here on, so a missing file there is an error
  // too.
  const std::string choice = chosen.empty() ? SoundFontFromEnvironment() : chosen;
  return FindSoundFont(kind, choice, DefaultSoundFontFolders());
}

bool IsSoundFontFile(const std::string& path) {
  ByteBuffer head;
  // Twelve bytes reach both marks, "RIFF" at 0 and "sfbk" at 8; the size field between them is not
  // checked.
  return ReadFileBytes(path, 0, 12, head) && BytesEqual(head, 0, "RIFF") && BytesEqual(head, 8, "sfbk");
}

Message NotASoundFontMessage(const std::string& path) {
  return Message("Cannot load the SoundFont " + path + "!" + kCrLf + "It is not a SoundFont (SF2 or SF3) file.",
                 Icon::Error, Buttons::Ok, path);
}
