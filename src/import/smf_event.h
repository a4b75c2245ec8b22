#pragma once
// The shape of one track event of a Standard MIDI File, shared by the reader and
// the merge: which bytes it takes, where its data lie, and when it is refused.
// Every routine here reads only inside in[0 .. limit) and is inline: it runs once
// per event on the import's hot path.
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "sequence/midi_form.h"

// Results of reading one event; the numbers are those the import has always used.
enum class ReadResult : int {
  Ok = 0,
  Truncated = 254,    // the event runs past the end of the data, or is malformed
  Unsupported = 255,  // status 0xF1..0xFE other than 0xFF, or a data byte where a
                      // status is expected while there is no running status
};

// The bytes of `file` that may be read when `length` of them are valid: never
// more than the buffer holds, none for a length of 0 or less.
inline std::size_t UsableSize(const ByteBuffer& file, std::int64_t length) {
  if (length <= 0) return 0;
  return static_cast<std::uint64_t>(length) < file.size() ? static_cast<std::size_t>(length) : file.size();
}

// Decodes the variable-length quantity in p[0 .. available) into `value` and
// returns its byte count, or 0 when it is truncated, longer than 5 bytes or above
// 2^31 - 1.
inline int DecodeVarLen(const std::uint8_t* p, std::size_t available, std::uint32_t& value) {
  if (available > 0 && p[0] < 0x80) {  // the common one-byte case
    value = p[0];
    return 1;
  }
  if (available > 1 && p[1] < 0x80) {  // and two bytes
    value = (static_cast<std::uint32_t>(p[0] & 0x7Fu) << 7) | p[1];
    return 2;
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

// Where one event's bytes lie, its delta time already passed.
struct EventBody {
  std::uint8_t status = 0;       // the event's status: the byte read, or the running status
  bool explicitStatus = false;   // the status byte stands in the file
  std::size_t start = 0;         // first byte after the status: data bytes, meta type or SysEx length
  std::size_t dataStart = 0;     // SysEx and meta events: their first data byte; channel messages: start
  std::uint32_t dataLength = 0;  // SysEx and meta events: their data bytes; channel messages: 0
  std::size_t end = 0;           // first byte after the event
};

// The event whose status byte, or first data byte under running status, is at
// `p`. `runningStatus` is the last channel status of the track (0 for none).
// On any result but Ok, `body` says nothing.
[[gnu::always_inline]] inline ReadResult DecodeEventBody(const std::uint8_t* in, std::size_t limit, std::size_t p,
                                                         std::uint8_t runningStatus, EventBody& body) {
  if (p >= limit) return ReadResult::Truncated;
  std::uint8_t status = in[p];
  if (status & 0x80) {
    if (status > kSysExStatus && status != kMetaStatus) return ReadResult::Unsupported;
    body.explicitStatus = true;
    ++p;
  } else {
    if (runningStatus == 0) return ReadResult::Unsupported;
    status = runningStatus;
    body.explicitStatus = false;
  }
  body.status = status;
  body.start = p;
  if (status < kSysExStatus) {
    const std::size_t n = ChannelDataLength(status);
    if (limit - p < n) return ReadResult::Truncated;
    body.dataStart = p;
    body.dataLength = 0;
    body.end = p + n;
    return ReadResult::Ok;
  }
  // SysEx (0xF0): a length and its data. Meta (0xFF): the type, a length and its data.
  std::size_t q = p;
  if (status == kMetaStatus) {
    if (q >= limit) return ReadResult::Truncated;
    ++q;
  }
  std::uint32_t count = 0;
  const int countBytes = q < limit ? DecodeVarLen(in + q, limit - q, count) : 0;
  if (countBytes == 0) return ReadResult::Truncated;
  q += static_cast<std::size_t>(countBytes);
  if (count > limit - q) return ReadResult::Truncated;
  body.dataStart = q;
  body.dataLength = count;
  body.end = q + count;
  return ReadResult::Ok;
}
