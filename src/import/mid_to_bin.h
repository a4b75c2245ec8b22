#pragma once
// Standard MIDI File to finished BIN sequence.
#include <cstdint>

#include "common/bytes.h"
#include "common/messages.h"
#include "import/import_report.h"
#include "import/loop_choice.h"
#include "import/loops.h"
#include "import/midi_reader.h"
#include "standardize/standardizer.h"

// How a MIDI file becomes a BIN sequence: loop-point fixing, the standardizer
// (with its own switches) and where the loop goes.
struct ImportOptions : StandardizeOptions {
  bool fixLoopPoints = true;
  bool standardizeMidis = false;
  LoopChoice loop;  // where the MIDI import puts the loop
  bool operator==(const ImportOptions&) const = default;
};

// Returns the BIN sequence's length (16 + 8 * recordCount) with `output` holding it,
// or 0 after appending the reason to `messages`. Warnings (the format-0 header
// warning) are appended too, also on success.
std::int32_t ConvertMidToBin(std::int32_t inputLength, const ByteBuffer& mid, ByteBuffer& output,
                             const ImportOptions& options, Messages& messages);
// The same, and `report` says what the import did (import/import_report.h); on
// failure it holds what was known when the import stopped.
std::int32_t ConvertMidToBin(std::int32_t inputLength, const ByteBuffer& mid, ByteBuffer& output,
                             const ImportOptions& options, Messages& messages, ImportReport& report);

// Writes the four event bytes (e0, e1, e2, type) of the record for `event` at
// `writePosition` and moves it on by 4; updates the loop state for controller 111
// and keyword markers. Events without a BIN form give a placeholder (four zeros),
// and so does a tempo event with fewer than three data bytes. Nothing is written
// when the four bytes do not lie inside `list`.
void EventToRecord(ByteBuffer& list, std::int32_t& writePosition, LoopReadState& loop, const TrackEvent& event);

// The finishing pass over a list that may still hold placeholders: CompactRecords,
// StandardizeSong when `standardizeMidis` is on, then the loop step (SettleLoop).
// ConvertMidToBin leaves the placeholders out while it writes and runs the two
// later steps itself, with the same result. False, with a
// message appended, when a carried delta time would exceed 2^31 - 1.
bool FinishBinSequence(ByteBuffer& sequence, std::int32_t& length, const ImportOptions& options, Messages& messages);
