/*
 * Turns the songs in which two libraries differ into text or JSON. Both forms take the same list
 * of song pairs and ask ChangesOf what differs; the text then words each difference from the two
 * sides' facts, while the JSON gives the names of the changes and a summary of both sides. Nothing
 * is kept between calls, and whether the SysEx init-data differs arrives as a flag.
 */
#include "views/compare_views.h"

#include "bank/song_bank.h"
#include "views/event_text.h"

namespace song {

namespace {

std::string LoopText(const SongFacts& f) {
  return f.loop ? FormatBarBeat(f.loop->start) + " to " + FormatBarBeat(f.loop->end) : std::string("none");
}

// Channels are counted from 1 for people: indexes 0 and 9 give "1, 10". SideToJson writes the same
// channels as indexes from 0.
std::string ChannelsText(const SongFacts& f) {
  std::string text;
  for (const ChannelFacts& c : f.channels) text += (text.empty() ? "" : ", ") + std::to_string(c.channel + 1);
  return text.empty() ? "none" : text;
}

// "a -> b"
std::string Change(const std::string& a, const std::string& b) { return a + " -> " + b; }

// What changed, as the JSON names it.
std::vector<std::string> ChangedNames(const SongChanges& c) {
  // The names come in this fixed order and several can stand together. "events" is added when
  // OnlyEvents() holds, the case ComparisonText words as the same loop, length, records and
  // channels.
  std::vector<std::string> names;
  if (c.unreadable) names.emplace_back("unreadable");
  if (c.loop) names.emplace_back("loop");
  if (c.length) names.emplace_back("length");
  if (c.records) names.emplace_back("records");
  if (c.channels) names.emplace_back("channels");
  if (c.OnlyEvents()) names.emplace_back("events");
  return names;
}

Json SideToJson(const std::optional<SongFacts>& side) {
  // An absent side becomes null, so a script must test "a" and "b" before reading into them.
  if (!side) return nullptr;
  const SongFacts& f = *side;
  Json j;
  j["duration"] = {{"ticks", f.durationTicks}, {"seconds", JsonSeconds(f.durationSeconds)}};
  if (f.loop) {
    j["loop"] = {{"start", PositionToJson(f.loop->startTick, f.loop->startSeconds, f.division, f.beatsPerBar)},
                 {"end", PositionToJson(f.loop->endTick, f.loop->endSeconds, f.division, f.beatsPerBar)}};
  } else {
    j["loop"] = nullptr;
  }
  j["records"] = f.records.total;
  Json channels = Json::array();
  for (const ChannelFacts& c : f.channels) channels.push_back(c.channel);
  j["channels"] = std::move(channels);
  return j;
}

}  // namespace

std::string ComparisonText(const std::vector<SongSides>& songs, bool initData, bool longTitles) {
  std::string text;
  for (const SongSides& s : songs) {
    const SongChanges c = ChangesOf(s);
    std::vector<std::string> parts;
    if (c.unreadable) {
      parts.push_back(std::string("does not unpack, or is no song, in ") + (!s.a && !s.b ? "either library"
                                                                            : !s.a       ? "the first library"
                                                                                         : "the second library"));
    } else {
      // Both sides are read without a test, so this relies on ChangesOf marking a song unreadable
      // whenever either one is empty.
      const SongFacts& a = *s.a;
      const SongFacts& b = *s.b;
      if (c.loop) parts.push_back("loop " + Change(LoopText(a), LoopText(b)));
      if (c.length)
        parts.push_back("length " + Change(FormatSeconds(a.durationSeconds), FormatSeconds(b.durationSeconds)) + " (" +
                        Change(std::to_string(a.durationTicks), std::to_string(b.durationTicks)) + " ticks)");
      if (c.records)
        parts.push_back("records " + Change(std::to_string(a.records.total), std::to_string(b.records.total)));
      if (c.channels) parts.push_back("channels " + Change(ChannelsText(a), ChannelsText(b)));
      if (c.OnlyEvents()) parts.emplace_back("events differ (the same loop, length, records and channels)");
    }
    std::string line = SongName(s.id, longTitles) + ": ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "" : "; ") + parts[i];
    text += line + "\n";
  }
  if (initData) text += "SysEx init-data: differs\n";
  // Each song adds a line, so the text is still empty only when the list has no songs and the
  // init-data is the same.
  if (text.empty()) text = "The libraries hold the same songs and SysEx init-data.\n";
  return text;
}

Json ComparisonToJson(const std::vector<SongSides>& songs, bool initData, bool longTitles) {
  Json list = Json::array();
  for (const SongSides& s : songs) {
    Json song;
    song["id"] = s.id;
    song["name"] = SongName(s.id, longTitles);
    song["changed"] = ChangedNames(ChangesOf(s));
    song["a"] = SideToJson(s.a);
    song["b"] = SideToJson(s.b);
    list.push_back(std::move(song));
  }
  return Json{{"songs", std::move(list)}, {"initData", initData}};
}

}  // namespace song
