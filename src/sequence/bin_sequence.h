#pragma once
// The game's BIN sequence: a 16-byte header and 8-byte records, little-endian.
//
// Header: division (i32, ticks per quarter; the low 16 bits, signed, are what
// counts), recordCount (i32, not negative), loopFlag (i32), loopStart (i32, index
// of the first LoopMarker record). Record k at 16 + 8k: deltaTime (i32), the event
// bytes e0 e1 e2, recordType (u8).
//
// The accessors below are bounds-checked: a getter whose field lies outside the
// buffer returns 0, a setter whose field lies outside the buffer changes nothing
// and returns false. Check a sequence with IsValidBinSequence before trusting it.
#include <cstdint>
#include <vector>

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

namespace bin {

// One record, unpacked. A placeholder has e0 = e1 = e2 = type = 0.
struct Record {
  std::int32_t deltaTime = 0;
  std::uint8_t e0 = 0;
  std::uint8_t e1 = 0;
  std::uint8_t e2 = 0;
  std::uint8_t type = Channel;
  bool operator==(const Record&) const = default;
};

// Byte offset of record `index` (64-bit, so no index overflows it).
constexpr std::int64_t RecordOffset(std::int64_t index) { return kHeaderSize + kRecordSize * index; }
// Length of a sequence of `recordCount` records: 16 + 8 * recordCount.
constexpr std::int64_t SequenceLength(std::int64_t recordCount) { return RecordOffset(recordCount); }

// Header fields.
std::int32_t Division(const ByteBuffer& seq);    // the whole 32-bit field
std::int16_t Division16(const ByteBuffer& seq);  // its low 16 bits, signed
std::int32_t RecordCount(const ByteBuffer& seq);
std::int32_t LoopFlag(const ByteBuffer& seq);
std::int32_t LoopStart(const ByteBuffer& seq);
bool SetDivision(ByteBuffer& seq, std::int32_t value);
bool SetRecordCount(ByteBuffer& seq, std::int32_t value);
bool SetLoopFlag(ByteBuffer& seq, std::int32_t value);
bool SetLoopStart(ByteBuffer& seq, std::int32_t value);

// Record fields. `which` of EventByte is 0, 1 or 2 (e0, e1, e2).
bool HasRecord(const ByteBuffer& seq, std::int64_t index);  // all 8 bytes inside the buffer
std::int32_t DeltaTime(const ByteBuffer& seq, std::int64_t index);
std::uint8_t EventByte(const ByteBuffer& seq, std::int64_t index, int which);
std::uint8_t Type(const ByteBuffer& seq, std::int64_t index);
bool SetDeltaTime(ByteBuffer& seq, std::int64_t index, std::int32_t value);
bool SetEventBytes(ByteBuffer& seq, std::int64_t index, std::uint8_t e0, std::uint8_t e1, std::uint8_t e2);
bool SetType(ByteBuffer& seq, std::int64_t index, std::uint8_t type);

// Whole records. ReadRecord gives false (and leaves `out`) when outside the buffer.
bool ReadRecord(const ByteBuffer& seq, std::int64_t index, Record& out);
bool WriteRecord(ByteBuffer& seq, std::int64_t index, const Record& record);
// True when the record lies inside the buffer and its four bytes from offset 4 are zero.
bool IsPlaceholder(const ByteBuffer& seq, std::int64_t index);
constexpr bool IsPlaceholder(const Record& r) { return r.e0 == 0 && r.e1 == 0 && r.e2 == 0 && r.type == 0; }

// A whole sequence from its header values and records (recordCount = records.size()).
ByteBuffer MakeSequence(std::int32_t division, const std::vector<Record>& records, std::int32_t loopFlag = 0,
                        std::int32_t loopStart = 0);
// All `RecordCount` records of a sequence, or as many as lie inside the buffer.
std::vector<Record> ReadRecords(const ByteBuffer& seq);

// Tempo records hold microseconds per quarter note as 24-bit little-endian in e0..e2.
constexpr std::uint32_t TempoValue(const Record& r) {
  return static_cast<std::uint32_t>(r.e0) | (static_cast<std::uint32_t>(r.e1) << 8) |
         (static_cast<std::uint32_t>(r.e2) << 16);
}
constexpr Record TempoRecord(std::int32_t deltaTime, std::uint32_t microsPerQuarter) {
  return Record{deltaTime, static_cast<std::uint8_t>(microsPerQuarter),
                static_cast<std::uint8_t>(microsPerQuarter >> 8), static_cast<std::uint8_t>(microsPerQuarter >> 16),
                Tempo};
}

}  // namespace bin

// The reader's check before converting: `length` (the valid bytes of `sequence`,
// clipped to its size) holds at least 16 + 8 * recordCount bytes, recordCount is not
// negative, the low 16 bits of division read as signed are above 0, and no deltaTime
// of the recordCount records is negative. Bytes beyond the last record are ignored.
bool IsValidBinSequence(const ByteBuffer& sequence, std::int64_t length);

// Removes the placeholder records (four zero bytes from offset 4), carrying their
// delta times to the next kept record; rewrites recordCount and trims the buffer
// and `length` to 16 + 8 * recordCount. Records are walked by position up to
// `length`; a partial record at the end is dropped. Time carried by placeholders
// after the last kept record is lost. False (sequence unchanged) when a carried
// time would leave the signed 32-bit range (above 2^31 - 1), or `length` is below
// 16 or beyond the buffer.
bool CompactRecords(ByteBuffer& sequence, std::int32_t& length);
