#pragma once
// The game's BIN sequence: a 16-byte header and 8-byte records, little-endian.
#include <cstdint>

#include "common/bytes.h"

namespace bin {
inline constexpr std::int32_t kHeaderSize = 16;
inline constexpr std::int32_t kRecordSize = 8;
inline constexpr std::int32_t kDivisionOffset = 0;
inline constexpr std::int32_t kRecordCountOffset = 4;
inline constexpr std::int32_t kLoopFlagOffset = 8;
inline constexpr std::int32_t kLoopStartOffset = 12;
inline constexpr std::int32_t kDeltaTimeField = 0;   // within a record
inline constexpr std::int32_t kEventBytesField = 4;  // e0, e1, e2
inline constexpr std::int32_t kRecordTypeField = 7;
}  // namespace bin

enum RecordType : std::uint8_t { Channel = 0, Tempo = 1, LoopMarker = 2 };

// Removes the placeholder records (four zero bytes from offset 4), carrying their
// delta times to the next kept record; rewrites recordCount and trims the buffer
// and `length` to 16 + 8 * recordCount. False (sequence unchanged) when a carried
// time would exceed 2^31 - 1 or the buffer is shorter than `length`.
bool CompactRecords(ByteBuffer& sequence, std::int32_t& length);
