/*
 * Turns the filter texts of file choosers into pattern lists, default extensions and the key of a
 * remembered folder. ParseFilter cuts the text into pairs and QtNameFilters builds on its result,
 * while the two default-extension functions search the raw text themselves. SuffixToApply reduces
 * such an extension to the letters and digits that can be added to a name. No state is kept
 * between calls.
 */
#include "gui/chooser_rules.h"

#include <algorithm>
#include <cctype>

#include "app/commands.h"

namespace {

// Empty parts are kept, so descriptions and patterns stay at even and odd positions: "a||b" gives
// "a", "" and "b". An empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace

std::vector<FilterPair> ParseFilter(const std::string& filter) {
  std::vector<FilterPair> pairs;
  const std::vector<std::string> parts = Split(filter, '|');
  // Stepping by two with this bound drops a last part that has no partner, such as the empty one
  // after a single trailing "|".
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) continue;  // a trailing "|"
    FilterPair pair;
    pair.description = parts[i];
    for (const std::string& pattern : Split(parts[i + 1], ';')) {
      const std::string p = Trim(pattern);
      if (!p.empty()) pair.patterns.push_back(p);
    }
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

std::string OpenDefaultExtension(const std::string& filter) {
  // The last dot of the whole text counts, so with several pairs the last one normally decides:
  // "Song|*.mid|All|*.*" gives "*".
  const std::size_t dot = filter.rfind('.');
  if (dot == std::string::npos) return {};
  const std::size_t end = filter.find('|', dot);
  return filter.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

std::string SaveDefaultExtension(const std::string& filter) {
  // A trailing "|" is the filter's end, as the double NUL is for the dialog.
  std::string text = filter;
  while (!text.empty() && text.back() == '|') text.pop_back();
  const std::size_t bar = text.rfind('|');
  const std::string last = bar == std::string::npos ? text : text.substr(bar + 1);
  // A list of patterns stays whole here: "*.cmp; *.bin" gives ".cmp; *.bin". A last part of one
  // character or none gives "".
  return last.size() > 1 ? last.substr(1) : std::string();
}

// Leading dots and stars are skipped, so ".*" leaves nothing to add and gives "".
std::string SuffixToApply(const std::string& defaultExtension) {
  std::size_t i = 0;
  while (i < defaultExtension.size() && (defaultExtension[i] == '.' || defaultExtension[i] == '*')) ++i;
  std::string suffix;
  while (i < defaultExtension.size() && std::isalnum(static_cast<unsigned char>(defaultExtension[i])))
    suffix += defaultExtension[i++];
  // Anything but a plain extension up to the end of its pattern ("*)", "c?d") gives none.
  if (i < defaultExtension.size() && defaultExtension[i] != ';' && defaultExtension[i] != ' ') return {};
  return suffix;
}

std::vector<std::string> QtNameFilters(const std::string& filter) {
  auto mapped = [](std::string text, int (*change)(int)) {
    for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::string> filters;
  for (const FilterPair& pair : ParseFilter(filter)) {
    // The find below drops forms that are already listed: "*.dll" gives "*.dll *.DLL", not three
    // patterns.
    std::vector<std::string> patterns;
    for (const std::string& p : pair.patterns)
      for (const std::string& form : {p, mapped(p, ::toupper), mapped(p, ::tolower)})
        if (std::find(patterns.begin(), patterns.end(), form) == patterns.end()) patterns.push_back(form);
    std::string joined;
    for (const std::string& p : patterns) joined += (joined.empty() ? "" : " ") + p;
    filters.push_back(pair.description + " (" + joined + ")");
  }
  return filters;
}

// The whole text must equal one of the known filters; any other wording counts as Other.
FileKind FileKindOfFilter(const std::string& filter) {
  if (filter == kFilterLibraryOpen || filter == kFilterLibrarySave) return FileKind::Library;
  if (filter == kFilterMid) return FileKind::Mid;
  if (filter == kFilterBin) return FileKind::Bin;
  if (filter == kFilterPacked) return FileKind::Packed;
  if (filter == kFilterSysEx) return FileKind::SysEx;
  if (filter == kFilterSoundFont) return FileKind::SoundFont;
  return FileKind::Other;
}

const char* FileKindKey(FileKind kind) {
  switch (kind) {
    case FileKind::Library: return "library";
    case FileKind::Mid: return "mid";
    case FileKind::Bin: return "bin";
    case FileKind::Packed: return "packed";
    case FileKind::SysEx: return "sysex";
    case FileKind::SoundFont: return "soundfont";
    case FileKind::Other: break;
  }
  return "other";
}
