#pragma once
// BIN records for the tests: short builders, and the printer GoogleTest uses, so
// that a failed comparison shows records as "{+96 Channel 90 3C 64}" instead of
// their raw bytes.
#include <cstdint>
#include <ostream>
#include <vector>

#include "sequence/bin_sequence.h"

namespace bin {
void PrintTo(RecordType type, std::ostream* os);
void PrintTo(const Record& record, std::ostream* os);
}  // namespace bin

namespace rec {

using bin::Record;
using Records = std::vector<Record>;

// A Channel record of its three event bytes.
Record Ch(std::int32_t delta, int e0, int e1, int e2);
// Note on, velocity 100 unless given.
Record On(std::int32_t delta, int note, int channel = 0, int velocity = 100);
// Note off (0x8n), release velocity 64 unless given.
Record Off(std::int32_t delta, int note, int channel = 0, int velocity = 64);
// Note on with velocity 0, which ends a note too.
Record OnZero(std::int32_t delta, int note, int channel = 0);
Record Mark(std::int32_t delta);
Record Tmp(std::int32_t delta, std::uint32_t microsPerQuarter = 500000);
// A placeholder: only its delta time counts.
Record Hold(std::int32_t delta);
// The record with another delta time.
Record At(Record r, std::int32_t delta);

}  // namespace rec
