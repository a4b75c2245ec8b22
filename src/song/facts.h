#pragma once
// Song facts: what `info` and the song window's side panel tell about a song,
// derived from the song model in one pass over its events.
//
// Bars. A song in the library keeps no time signature, so its bars are counted in
// a fixed number of beats (4 unless the caller says otherwise), a beat being a
// quarter note (`division` ticks).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequence/bar_map.h"
#include "song/song.h"

namespace song {

inline constexpr std::int32_t kDefaultBeatsPerBar = 4;

// A position as a sequencer shows it: bar and beat counted from 1, the tick inside
// the beat from 0 (sequence/bar_map.h). Tick 0 is 1:1:0.
using bin::BarBeat;

// Ticks in one bar. A division or a beatsPerBar below 1 counts as 1.
std::int64_t BarTicks(std::int32_t division, std::int32_t beatsPerBar);
// The bar, beat and tick of `tick` (a negative tick counts as 0).
BarBeat ToBarBeat(std::int64_t tick, std::int32_t division, std::int32_t beatsPerBar);
// "3:2" on a beat, "3:2:48" between beats.
std::string FormatBarBeat(const BarBeat& position);
// Always all three parts, the tick padded to the digits of division - 1 so that a
// column of them lines up: "3:2:048" at division 480.
std::string FormatBarBeatTick(const BarBeat& position, std::int32_t division);
// The two texts of a time. FormatSeconds gives a point of a song, rounded to the
// millisecond: "m:ss.sss" ("0:01.500", "12:03.250"); a negative time gets a "-".
// ClockText gives a running play clock: "mm:ss.s", minutes, seconds and tenths, the
// tenths cut (not rounded), so that it never shows a time not yet reached and keeps
// its width while it runs; negative times count as 0.
std::string FormatSeconds(double seconds);
std::string ClockText(double seconds);

struct TempoFact {
  std::int64_t tick = 0;
  double seconds = 0;
  std::uint32_t microsPerQuarter = 0;
  double bpm = 0;  // quarter notes per minute; 0 for a tempo of 0 µs
  std::int32_t recordIndex = 0;
};

struct ControllerUse {
  std::uint8_t controller = 0;
  std::int32_t count = 0;  // controller messages with this number on the channel
};

struct ChannelFacts {
  std::uint8_t channel = 0;   // 0 to 15; 9 is the drum channel
  std::int32_t messages = 0;  // channel messages of every kind
  std::int32_t notes = 0;
  std::uint8_t lowestKey = 0;  // lowest and highest key of its notes; 0 when it has none
  std::uint8_t highestKey = 0;
  std::int32_t maxPolyphony = 0;
  std::vector<std::uint8_t> programs;      // each program set on it, once, in the order first set
  std::vector<ControllerUse> controllers;  // by controller number
  std::int32_t pitchBends = 0;
  std::int32_t keyPressures = 0;
  std::int32_t channelPressures = 0;
};

struct LoopFacts {
  std::int64_t startTick = 0;
  std::int64_t endTick = 0;
  std::int64_t lengthTicks = 0;
  BarBeat start;
  BarBeat end;
  double lengthBars = 0;  // lengthTicks in bars, with the fraction
  double startSeconds = 0;
  double endSeconds = 0;
  double introSeconds = 0;
  double firstPassSeconds = 0;
  double passSeconds = 0;  // a later pass; see Loop
};

struct RecordCounts {
  std::int32_t total = 0;
  std::int32_t channel = 0;                            // recordType 0
  std::int32_t tempo = 0;                              // recordType 1
  std::int32_t loopMarker = 0;                         // recordType 2
  std::int32_t otherType = 0;                          // any other recordType
  std::array<std::int32_t, kEventKindCount> byKind{};  // indexed by EventKind
};

struct SongFacts {
  std::int32_t division = 1;
  std::int32_t beatsPerBar = kDefaultBeatsPerBar;
  std::int64_t durationTicks = 0;  // the tick of the last record
  double durationSeconds = 0;      // the timeline's length: intro, one pass and any records after it
  BarBeat end;
  std::optional<LoopFacts> loop;
  std::int32_t loopFlag = 0;  // the header as stored
  std::int32_t loopStart = 0;
  std::int32_t loopMarkers = 0;
  std::vector<TempoFact> tempoChanges;  // every Tempo record, in order
  std::vector<ChannelFacts> channels;   // channels with any channel message, by number
  std::int32_t notes = 0;
  std::int32_t notesClosedAtEnd = 0;
  std::int32_t strayNoteOffs = 0;
  // The most notes sounding at once, counted in record order (a note-off written
  // after a note-on of the same tick still overlaps it), and where first reached.
  std::int32_t maxPolyphony = 0;
  std::int64_t maxPolyphonyTick = 0;
  double maxPolyphonySeconds = 0;
  RecordCounts records;
};

// beatsPerBar below 1 counts as 1.
SongFacts ComputeFacts(const Song& song, std::int32_t beatsPerBar = kDefaultBeatsPerBar);

}  // namespace song
