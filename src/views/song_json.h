#pragma once
// JSON forms of the song facts, the event list and the loop suggestions, for
// `info --json`, `events --json` and `suggest-loops --json`. docs/json.md gives
// every shape, field by field. Keys keep the order written here, seconds are rounded
// to the microsecond, and the shapes only ever grow: a field, once there, keeps its
// name and meaning.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "sequence/bar_map.h"
#include "song/facts.h"
#include "song/song.h"
#include "song/suggest.h"

namespace song {

using Json = nlohmann::ordered_json;

// Seconds as every document gives them: rounded to the microsecond (0 for a time
// that is not finite).
double JsonSeconds(double seconds);

// A point of the song: {"tick", "seconds", "bar", "beat", "beatTick", "position"}
// with "position" as FormatBarBeatTick writes it.
Json PositionToJson(std::int64_t tick, double seconds, std::int32_t division, std::int32_t beatsPerBar);
// The same in the bars of a bar map.
Json PositionToJson(std::int64_t tick, double seconds, const bin::BarMap& bars);
// The meters of a bar map: [{"tick", "bar", "numerator", "denominator"}], where
// "bar" is the first bar of the meter.
Json MetersToJson(const bin::BarMap& bars);

Json FactsToJson(const SongFacts& facts);
// {"division", "beatsPerBar", "events": [one object per record]}.
Json EventsToJson(const Song& song, std::int32_t beatsPerBar = kDefaultBeatsPerBar);
// {"beatsPerBar", "suggestions": [best first], "meters"}: in the bars of a bar
// map (beatsPerBar then gives the beats of its first bar), or of beatsPerBar
// quarter notes.
Json SuggestionsToJson(const std::vector<LoopSuggestion>& suggestions, const bin::BarMap& bars);
Json SuggestionsToJson(const Song& song, const std::vector<LoopSuggestion>& suggestions,
                       std::int32_t beatsPerBar = kDefaultBeatsPerBar);

}  // namespace song
