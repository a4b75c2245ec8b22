#pragma once
// How the choosers read a filter text ("description|pattern|description|pattern"):
// the pairs, the default extension of each chooser, and the Qt form of the pairs.
#include <string>
#include <utility>
#include <vector>

struct FilterPair {
  std::string description;
  std::vector<std::string> patterns;  // "*.cmp; *.bin" gives "*.cmp" and "*.bin"
};

std::vector<FilterPair> ParseFilter(const std::string& filter);

// The default extension as the choosers are given it: for the open chooser the text
// after the last "." of the filter (up to the end of that pair's part), for the save
// chooser the last pattern less its first character ("*.dll" gives ".dll").
std::string OpenDefaultExtension(const std::string& filter);
std::string SaveDefaultExtension(const std::string& filter);

// What is added to a typed name without extension: the first plain extension of a
// default extension (".cmp; *.bin" gives "cmp"); "" when there is none.
std::string SuffixToApply(const std::string& defaultExtension);

// Qt's name filters: "description (pattern pattern)", in the filter's order. Each
// pattern comes in its upper- and lower-case form as well, so that dialogs that
// match case-sensitively (the desktop's own) still find "MIDIOUT.DLL" under "*.dll".
std::vector<std::string> QtNameFilters(const std::string& filter);

// The kinds of file the choosers remember a folder for.
enum class FileKind { Library, Mid, Bin, Packed, SysEx, SoundFont, Other };
// The kind a chooser with this filter asks for (Other for "All files").
FileKind FileKindOfFilter(const std::string& filter);
// The settings key of a kind's folder ("library", "mid", ...).
const char* FileKindKey(FileKind kind);
