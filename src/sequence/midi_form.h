#pragma once
// The MIDI side of BIN records, for the export, the import and the song model
// alike: which records have a MIDI form and how many bytes it takes, the status
// bytes, meta event types and loop controller of a Standard MIDI File, and a
// tempo in beats per minute.
//
// A Channel record is a MIDI channel message when its status byte lies in
// 0x80..0xEF and its data bytes are below 0x80: program change (0xCn) and channel
// pressure (0xDn) take one data byte (e2 is not part of the message), the others
// two. A data byte of 0x80 or more would read as a status byte and garble the rest
// of a track, so such a record has no MIDI form; neither has a record of a type
// other than Channel, Tempo and LoopMarker. Tempo records become tempo meta events
// (FF 51 03 and the microseconds big-endian), loop markers marker texts or
// controller-111 events.
#include <cstddef>
#include <cstdint>

#include "sequence/bin_sequence.h"

// Status bytes of a Standard MIDI File beyond the channel messages.
inline constexpr std::uint8_t kSysExStatus = 0xF0;
inline constexpr std::uint8_t kMetaStatus = 0xFF;

// Meta event types.
inline constexpr std::uint8_t kMetaSequenceNumber = 0x00;  // written empty, it does nothing: a filler event
inline constexpr std::uint8_t kMetaMarker = 0x06;
inline constexpr std::uint8_t kMetaChannelPrefix = 0x20;
inline constexpr std::uint8_t kMetaPort = 0x21;
inline constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr std::uint8_t kMetaTempo = 0x51;
inline constexpr std::uint8_t kMetaTimeSignature = 0x58;
inline constexpr std::uint8_t kTempoDataLength = 3;  // the microseconds per quarter note, big-endian

// Controller messages (0xBn), and the controller whose events mark the loop (any
// channel, any value: the first starts the loop, the next ends it).
inline constexpr std::uint8_t kControllerStatus = 0xB0;
inline constexpr std::uint8_t kLoopController = 111;

// A channel message's status byte: 0x80..0xEF.
constexpr bool IsChannelStatus(std::uint8_t status) { return status >= 0x80 && status < kSysExStatus; }
// Data bytes of a channel message by its status (0x80..0xEF): one for program
// change and channel pressure, two for the others.
constexpr std::size_t ChannelDataLength(std::uint8_t status) { return (status & 0xE0) == 0xC0 ? 1 : 2; }

namespace bin {

// The bytes a channel message of each status byte takes (status and data): 3, 2,
// or 0 for a status byte that is none. A table, for the export's loop.
struct ChannelMessageLengths {
  std::uint8_t length[256];
  constexpr ChannelMessageLengths() : length() {
    for (int s = 0x80; s < kSysExStatus; ++s)
      length[s] = static_cast<std::uint8_t>(1 + ChannelDataLength(static_cast<std::uint8_t>(s)));
  }
};
inline constexpr ChannelMessageLengths kChannelMessageLengths;

// The bytes of the MIDI channel message a record is: 2 or 3; 0 when it is none
// (not a Channel record, a status byte outside 0x80..0xEF, or a data byte of the
// message at 0x80 or above).
constexpr std::uint8_t ChannelMessageLength(RecordView r) {
  if (!r.Is(RecordType::Channel)) return 0;
  const std::uint8_t length = kChannelMessageLengths.length[r.Status()];
  const auto data = static_cast<std::uint8_t>(r.Data1() | (length == 3 ? r.Data2() : 0));
  return (data & 0x80) != 0 ? 0 : length;
}

// Quarter notes per minute at a tempo of `microsPerQuarter` µs per quarter note;
// 0 for a tempo of 0 µs.
inline constexpr std::uint32_t kMicrosPerMinute = 60'000'000;
constexpr double TempoBpm(std::uint32_t microsPerQuarter) {
  return microsPerQuarter == 0 ? 0.0 : static_cast<double>(kMicrosPerMinute) / microsPerQuarter;
}
// The tempo of `bpm` quarter notes per minute (above 0), in whole µs per quarter note.
constexpr std::uint32_t TempoOfBpm(std::uint32_t bpm) { return kMicrosPerMinute / bpm; }

}  // namespace bin
