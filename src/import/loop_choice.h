#pragma once
// The loop a user chooses instead of the loop markers of a file: its text form,
// as the option --loop and the loop dialogs take it, where it lies in a song, and
// the sequence given that loop.
//
// Text. "auto", "none", "whole", or FROM-TO, each position either bar[.beat] as a
// sequencer shows it (1-based: "3" is the start of bar 3, "3.3" beat 3 of bar 3;
// "3:3" reads the same) or a tick written "t960". "3-5" loops from the start of
// bar 3 to the start of bar 5; "t960-t3840" from tick 960 to tick 3840.
//
// Resolving. Bars and beats follow a bar map (sequence/bar_map.h): a MIDI file's
// time signatures, or fixed bars for a song of the library. Whole runs from the
// first note to the bar line at or after the end of the last note. A loop point
// may lie anywhere up to the song's end, the bar line at or after its last event;
// a point past it, a beat the bar does not have, an empty loop and one that runs
// backwards are refused with a text that says so.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "sequence/bar_map.h"

// A point of a loop the user chose: a bar and beat as a sequencer shows them
// (1-based), or a tick.
struct LoopPosition {
  enum class Unit : std::uint8_t { Bar, Tick };
  Unit unit = Unit::Bar;
  std::int64_t bar = 1;
  std::int32_t beat = 1;
  std::int64_t tick = 0;  // for Unit::Tick
  bool operator==(const LoopPosition&) const = default;
};

// Where an imported song loops: Auto by the file's loop markers and controller
// 111, None without a loop whatever the file marks, Whole from the first note to
// the end of the last bar, Range from `from` to `to` (read and resolved below).
struct LoopChoice {
  enum class Kind : std::uint8_t { Auto, None, Whole, Range };
  Kind kind = Kind::Auto;
  LoopPosition from;
  LoopPosition to;
  bool operator==(const LoopChoice&) const = default;
};

struct LoopChoiceText {
  LoopChoice choice;
  std::string error;  // why the text is no loop; empty when it is one
  bool ok() const { return error.empty(); }
};
// Reads a loop as typed: surrounding spaces and the case of the words do not matter.
LoopChoiceText ParseLoopChoice(std::string_view text);
// The text ParseLoopChoice reads back to the same choice: "auto", "3.3-5", "t960-t3840".
std::string FormatLoopChoice(const LoopChoice& choice);
std::string FormatLoopPosition(const LoopPosition& position);

// Where a song lies, for resolving a loop in it.
struct LoopSpan {
  std::int64_t firstNoteTick = -1;  // the first note-on with a velocity; -1 for a song without notes
  std::int64_t notesEndTick = 0;    // where the last note ends (the song's end for a note never ended)
  std::int64_t endTick = 0;         // the song's last event
  bool operator==(const LoopSpan&) const = default;
};
// The span of the `RecordCount` records of a sequence, as far as they lie inside it.
LoopSpan SpanOfSequence(const ByteBuffer& sequence);

struct ResolvedLoop {
  bool loops = false;  // false for None
  std::int64_t startTick = 0;
  std::int64_t endTick = 0;
  std::string error;  // why the choice does not fit the song; empty when it does
  bool ok() const { return error.empty(); }
};
// Where `choice` loops in a song of `span` counted in `bars`. Auto has no ticks of
// its own (the markers decide): it resolves as no loop.
ResolvedLoop ResolveLoopChoice(const LoopChoice& choice, const bin::BarMap& bars, const LoopSpan& span);

// Gives a sequence without placeholders the loop `loop`: every LoopMarker record
// goes (its time carried to the next record), and for a loop a loop-start and a
// loop-end record go in: the loop start before every record of its tick, the loop
// end before every record of its tick but the note-offs that lead it (so that
// without loop-point fixing the notes that end there still end), each after the
// last record, with the time to reach it, for a tick beyond it; loopFlag 1 and
// loopStart the loop start's index; without one, loopFlag and loopStart are 0.
// The loop step (SettleLoop: fixing and the cut after the loop end) is the
// caller's. False, the sequence unchanged, when a delta time would pass 2^31 - 1.
bool SetLoopMarkers(ByteBuffer& sequence, std::int32_t& length, const ResolvedLoop& loop);

// The text SetSongLoop refuses Auto with: a song that is already a BIN sequence
// has no loop markers to read but its own.
inline constexpr const char* kAutoLoopOfSongText =
    "A song of the library already loops by its loop markers: give FROM-TO, whole or none.";
// The text SetSongLoop refuses a loop with whose delta time would pass 2^31 - 1.
inline constexpr const char* kLoopTicksTooLargeText = "The loop lies too far from the song's events.";

// A song given a loop anew: the loop markers of `choice` counted in `bars` put into
// the BIN sequence (SetLoopMarkers), then the loop step of an import (SettleLoop:
// the loop-point fixing when `fixLoopPoints` is on, and the cut after the loop
// end). Empty when it is done; otherwise why not (ResolveLoopChoice's text, or one
// of the two above), the sequence unchanged.
std::string SetSongLoop(ByteBuffer& sequence, std::int32_t& length, const LoopChoice& choice, const bin::BarMap& bars,
                        bool fixLoopPoints);
