#pragma once
// Reading side of the MIDI import: header check, track events, byte routines.
// Every read is bounds-checked against the buffer's size.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/messages.h"
#include "import/import_texts.h"
#include "import/smf_event.h"

struct MidiFileHeader {
  std::int32_t headerLength = 0;
  std::int16_t format = 0;
  std::uint16_t trackCount = 0;  // unsigned: up to 65,535 tracks
  std::int16_t division = 0;
  std::int32_t firstChunk = 0;  // 8 + headerLength
  bool merge = false;           // format 1, or format 0 claiming several tracks
};

struct TrackEvent {
  std::int32_t delta = 0;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::int32_t dataLength = 0;
  ByteBuffer metaData;
  std::uint8_t runningStatus = 0;  // reader state carried from event to event
};

// The header check, with its messages appended to `messages` (the format-0
// warning too). Nothing on failure.
std::optional<MidiFileHeader> ReadMidiHeader(const ByteBuffer& file, std::int32_t length, Messages& messages);

// Decodes the event at `position` (its delta time) and moves `position` past it.
// Never reads at or beyond `end` (end <= file.size()). On any result other than
// ReadResult::Ok, `position` and `event` are left as they were.
ReadResult ReadTrackEvent(const ByteBuffer& file, std::int32_t end, std::int32_t& position, TrackEvent& event);

// Big-endian readers; the caller has checked the range (out of range gives 0).
std::uint32_t ReadBigEndian32(const ByteBuffer& buffer, std::int32_t offset);
std::int16_t ReadBigEndian16(const ByteBuffer& buffer, std::int32_t offset);
std::uint32_t ByteSwap32(std::uint32_t value);
std::uint16_t ByteSwap16(std::uint16_t value);

struct VarLen {
  std::int32_t value = 0;
  std::int32_t byteCount = 0;  // 0 when the quantity is truncated or too long
};
// The variable-length quantity at `offset`, reading no byte at or past `end`.
// At most 5 bytes, value at most 2^31 - 1; otherwise byteCount 0.
VarLen ReadVarLen(const ByteBuffer& buffer, std::int32_t offset, std::int32_t end);

