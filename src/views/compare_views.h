#pragma once
// `tarrow-midi diff` for people and for scripts: the songs in which two libraries
// differ, each with what changed, and whether the SysEx init-data differs.
// docs/json.md gives the JSON's shape.
#include <string>
#include <vector>

#include "song/compare.h"
#include "views/song_json.h"

namespace song {

// One line per song that differs ("FM 04 Desert Stage: loop 1:1 to 9:1 -> 2:1 to
// 10:1; records 220 -> 240"), then a line for the SysEx init-data when it
// differs; a line that says so when nothing does. Songs named with the long
// titles when `longTitles`.
std::string ComparisonText(const std::vector<SongSides>& songs, bool initData, bool longTitles);

// {"songs": [{"id", "name", "changed", "a", "b"}], "initData"}.
Json ComparisonToJson(const std::vector<SongSides>& songs, bool initData, bool longTitles);

}  // namespace song
