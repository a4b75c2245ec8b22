/*
 * Prepares folders and file names that strain path handling: non-ASCII text, paths beyond 260
 * characters, and UNC names. AwkwardFolder creates the folder and returns it with a trailing
 * separator, or returns an empty string where such a folder cannot be had. AwkwardLibrary and
 * AwkwardMidi then take that folder, add a subfolder and return a full file name, without creating
 * the file. Names travel as UTF-8 strings and become paths only at the file system calls.
 */
#include "support/file_names.h"

#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Going through u8string marks the bytes as UTF-8; on Windows a path built from a plain string
// would be read in the system code page.
fs::path Utf8Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

bool MakeFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(Utf8Path(folder), ec);
  // create_directories returns false for a folder that already exists, so its result is ignored
  // and the folder itself is checked.
  return fs::is_directory(Utf8Path(folder), ec);
}

std::string UncFolder(const std::string& base) {
#ifdef _WIN32
  // The process id keeps test runs that overlap apart on the common share.
  const std::string unique = "tarrow-test-" + std::to_string(_getpid());
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && prefix[0] == '/') {
    // Wine reaches \\SERVER\SHARE\... as the folder dosdevices\unc\SERVER\SHARE of its prefix.
    std::string share = std::string("Z:") + prefix + "/dosdevices/unc/tarrow-tests/share/" + unique;
    for (char& c : share)
      if (c == '/') c = '\\';
    if (!MakeFolder(share)) return {};
    // This folder is built from the Wine prefix instead of base, so it is registered for removal
    // separately.
    RemoveAtExit(share);
    return "\\\\tarrow-tests\\share\\" + unique + "\\";
  }
  // Windows itself: the drive's administrative share, where it is open.
  if (base.size() < 3 || base[1] != ':') return {};
  std::string unc = "\\\\localhost\\" + std::string(1, base[0]) + "$" + base.substr(2);
  for (char& c : unc)
    if (c == '/') c = '\\';
  if (unc.back() != '\\') unc += '\\';
  unc += "unc\\";
  return MakeFolder(unc) ? unc : std::string();
#else
  (void)base;
  return {};  // a name with two slashes in front is a plain path here
#endif
}

}  // namespace

const char* AwkwardName(Awkward place) {
  switch (place) {
    case Awkward::NonAscii: return "non-ASCII";
    case Awkward::PastMaxPath: return "past 260 characters";
    case Awkward::Unc: return "UNC";
  }
  return "";
}

// The base must end in a separator, since names are appended to it directly.
std::string AwkwardFolder(Awkward place, const std::string& base) {
  std::string folder;
  switch (place) {
    case Awkward::NonAscii: folder = base + "Lieder – Überfall, Çà et là, 音楽" + kSeparator; break;
    case Awkward::PastMaxPath:
      // Each pass adds 61 characters, so a base of 30 ends at 335. Single names stay at 60, well
      // below the usual limit of 255, so only the whole path is too long.
      folder = base;
      while (folder.size() < 280) folder += std::string(60, 'l') + kSeparator;
      break;
    case Awkward::Unc: return UncFolder(base);
  }
  return MakeFolder(folder) ? folder : std::string();
}

std::string AwkwardLibrary(const std::string& folder) {
  const std::string games = folder + "Spiele – Überfall" + kSeparator;
  MakeFolder(games);
  return games + "MIDIOUT.DLL";
}

std::string AwkwardMidi(const std::string& folder) {
  const std::string music = folder + "Musik" + kSeparator;
  MakeFolder(music);
  return music + "Überfall – Thema.mid";
}
