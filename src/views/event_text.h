#pragma once
// The event list as text: one line per event for `events`, and the pieces of a line
// (channel label, kind, values) for any view that lays them out in columns.
#include <cstdint>
#include <string>
#include <string_view>

#include "song/facts.h"
#include "song/song.h"

namespace song {

// "Ch 1" to "Ch 16" for channel index 0 to 15.
std::string ChannelLabel(int channel);
// The kind as a person reads it: "Note on", "Controller", "Loop marker", ...
std::string_view EventKindText(EventKind kind);
// What the event does, by kind:
//   note-on, note-off   "C4 (60) velocity 100"; on the drum channel the percussion
//                       name where the key has one: "Bass Drum 1 (36) velocity 110"
//   key-pressure        "C4 (60) pressure 20"
//   controller          "7 Volume = 90" (the name left out where there is none)
//   program             "48 String Ensemble 1" ("0 Standard Kit" on the drum channel)
//   channel-pressure    "pressure 30"
//   pitch-bend          "8192 (+0)": the 14-bit value and its distance from the centre
//   tempo               "500000 us/quarter (120.000 bpm)"
//   loop-marker         "loop start", "loop end", "after the loop end", or for the
//                       one marker of a song without a loop "loop start without a loop end"
//   other               "bytes 3C 3C 64, type 0"
std::string EventValuesText(const Song& song, const Event& event);

// One line, without a line break, in columns: record index, bar:beat:tick, time,
// tick, channel (blank for tempo, loop and other records), kind, values:
//      5  1:2:00    0:00.500      96  Ch 1   Note on           C4 (60) velocity 100
std::string EventLine(const Song& song, const Event& event, std::int32_t beatsPerBar = kDefaultBeatsPerBar);
// Every event's line, each ended by "\n".
std::string EventsToText(const Song& song, std::int32_t beatsPerBar = kDefaultBeatsPerBar);

}  // namespace song
