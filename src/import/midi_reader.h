#pragma once
// Reading side of the MIDI import: header check, track events, byte routines.
// Every read is bounds-checked against the buffer's size.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/messages.h"

struct MidiFileHeader {
  std::int32_t headerLength = 0;
  std::int16_t format = 0;
  std::int16_t trackCount = 0;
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

// Reader result codes.
inline constexpr int kReadOk = 0;
// Status 0xF1..0xFE other than 0xFF, or a data byte where a status is expected
// while `runningStatus` is still 0: nothing consumed.
inline constexpr int kReadUnsupported = 255;
inline constexpr int kReadTruncated = 254;  // the event runs past the end of the data, or is malformed

// Message texts of the reader.
inline constexpr const char* kNoMidiFileText = "This is no MIDI-File!";
inline constexpr const char* kMidiFileErrorText = "Error in MIDI-File!";
// A file, chunk or event that ends before its own lengths say it does, or a
// variable-length quantity longer than 5 bytes or above 2^31 - 1.
inline constexpr const char* kMidiTruncatedText = "The MIDI-File is truncated or damaged!";

// The header check, with its messages appended to `messages` (the format-0
// warning too). Nothing on failure.
std::optional<MidiFileHeader> ReadMidiHeader(const ByteBuffer& file, std::int32_t length, Messages& messages);

// Decodes the event at `position` (its delta time) and moves `position` past it.
// Never reads at or beyond `end` (end <= file.size()). On any result other than
// kReadOk, `position` and `event` are left as they were.
int ReadTrackEvent(const ByteBuffer& file, std::int32_t end, std::int32_t& position, TrackEvent& event);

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

// The same on raw bytes: decodes the quantity in p[0 .. available) into `value`
// and returns its byte count, or 0 when it is truncated, longer than 5 bytes or
// above 2^31 - 1.
inline int DecodeVarLen(const std::uint8_t* p, std::size_t available, std::uint32_t& value) {
  if (available > 0 && p[0] < 0x80) {  // the common one-byte case
    value = p[0];
    return 1;
  }
  const std::size_t limit = available < 5 ? available : 5;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < limit; ++i) {
    v = (v << 7) | (p[i] & 0x7Fu);
    if ((p[i] & 0x80u) == 0) {
      if (v > 0x7FFFFFFFu) return 0;
      value = static_cast<std::uint32_t>(v);
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}
