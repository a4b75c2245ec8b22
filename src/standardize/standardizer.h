#pragma once
// Optional rewrite of an imported song's controllers, drum bank select and lead-in.
#include <array>
#include <cstdint>

#include "common/bytes.h"

// The standardizer's switches, and the controllers it keeps when it removes the
// uncommon ones (standardize/settings.h maps the dialog's boxes onto the table).
struct StandardizeOptions {
  bool xgDrums = false;
  bool noUncommonCtrls = false;
  bool noBankSelectCh10 = false;
  std::array<bool, 128> ControllerKeepTable = DefaultControllerKeepTable();

  static constexpr std::array<bool, 128> DefaultControllerKeepTable() {
    std::array<bool, 128> t{};
    for (int c : {0, 1, 7, 10, 11, 32, 64, 65, 66, 67, 91, 93, 100}) t[static_cast<std::size_t>(c)] = true;
    return t;
  }
  bool operator==(const StandardizeOptions&) const = default;
};

// What one run of StandardizeSong did (part of the import report).
struct StandardizeReport {
  bool applied = false;
  std::array<std::int64_t, 128> removed{};    // controller records removed, by controller number (a
                                              // number above 127, a damaged data byte, by its low 7 bits)
  std::int64_t drumBankSelectsRewritten = 0;  // channel-10 bank selects given the XG or zero value
  std::array<std::int64_t, 128> inserted{};   // start values inserted, by controller number (a bend
                                              // range counts its 101, 100 and 6)
  std::int64_t insertedPrograms = 0;          // program changes inserted, one per channel
  std::int64_t insertedBendRanges = 0;        // channels given a bend range of 2 semitones
  // The lead-in: from the start to the first note-on or loop marker (or to the
  // last record when there is none), before and after its re-timing, in BIN
  // ticks and in seconds by the sequence's tempo records.
  std::int64_t leadInTicksBefore = 0;
  double leadInSecondsBefore = 0;
  std::int64_t leadInTicksAfter = 0;
  double leadInSecondsAfter = 0;

  std::int64_t InsertedRecords() const;  // every record inserted
  std::int64_t RemovedRecords() const;   // every record removed
};

// Works in place on a compacted BIN sequence of `length` bytes; updates `length`.
// False (nothing usable) only when a carried delta time would overflow. Fills
// `report`, when given, with what it changed.
bool StandardizeSong(ByteBuffer& sequence, std::int32_t& length, const StandardizeOptions& options,
                     StandardizeReport* report = nullptr);
