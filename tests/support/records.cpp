/*
 * Builds and prints the sequence records the tests compare. The printers sit in namespace bin
 * beside the record types, where GoogleTest finds them by argument-dependent lookup, and most of
 * the builders reduce to Ch.
 */
#include "support/records.h"

#include <cstdio>

namespace bin {

// A value outside the enum leaves the switch and is printed as a number, so a corrupt type stays
// readable in a failure message.
void PrintTo(RecordType type, std::ostream* os) {
  switch (type) {
    case RecordType::Channel: *os << "Channel"; return;
    case RecordType::Tempo: *os << "Tempo"; return;
    case RecordType::LoopMarker: *os << "LoopMarker"; return;
  }
  *os << "type " << static_cast<int>(type);
}

void PrintTo(const Record& record, std::ostream* os) {
  char bytes[16];
  std::snprintf(bytes, sizeof bytes, "%02X %02X %02X", record.e0, record.e1, record.e2);
  *os << "{+" << record.deltaTime << ' ';
  PrintTo(record.type, os);
  *os << ' ' << bytes << '}';
}

}  // namespace bin

namespace rec {

// The int parameters allow calls like Ch(0, 0x90 | n, 60, 1) without casts; each is cut to its low
// 8 bits.
Record Ch(std::int32_t delta, int e0, int e1, int e2) {
  return Record{delta, static_cast<std::uint8_t>(e0), static_cast<std::uint8_t>(e1), static_cast<std::uint8_t>(e2),
                bin::RecordType::Channel};
}
Record On(std::int32_t delta, int note, int channel, int velocity) { return Ch(delta, 0x90 | channel, note, velocity); }
Record Off(std::int32_t delta, int note, int channel, int velocity) {
  return Ch(delta, 0x80 | channel, note, velocity);
}
Record OnZero(std::int32_t delta, int note, int channel) { return Ch(delta, 0x90 | channel, note, 0); }
Record Mark(std::int32_t delta) { return Record{delta, 0, 0, 0, bin::RecordType::LoopMarker}; }
Record Tmp(std::int32_t delta, std::uint32_t microsPerQuarter) { return bin::TempoRecord(delta, microsPerQuarter); }
Record Hold(std::int32_t delta) { return Ch(delta, 0, 0, 0); }
Record At(Record r, std::int32_t delta) {
  r.deltaTime = delta;
  return r;
}

}  // namespace rec
