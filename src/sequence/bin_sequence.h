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
#include <string>
#include <type_traits>
#include <vector>

#include "common/bytes.h"
#include "sequence/tempo_map.h"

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

// The record types. A record may hold any other byte there; it has no MIDI form.
enum class RecordType : std::uint8_t { Channel = 0, Tempo = 1, LoopMarker = 2 };

// One record, unpacked. A placeholder has e0 = e1 = e2 = type = 0.
struct Record {
  std::int32_t deltaTime = 0;
  std::uint8_t e0 = 0;
  std::uint8_t e1 = 0;
  std::uint8_t e2 = 0;
  RecordType type = RecordType::Channel;
  bool operator==(const Record&) const = default;
};

// The record's four event bytes (e0, e1, e2, type) as one little-endian word, as
// they lie at offset 4 of the record; 0 is a placeholder.
constexpr std::uint32_t EventWord(std::uint8_t e0, std::uint8_t e1, std::uint8_t e2, RecordType type) {
  return static_cast<std::uint32_t>(e0) | (static_cast<std::uint32_t>(e1) << 8) |
         (static_cast<std::uint32_t>(e2) << 16) | (static_cast<std::uint32_t>(type) << 24);
}

// A view of one record's eight bytes in place. Unchecked: whoever makes one has made
// sure that the eight bytes lie inside the buffer (RecordAt below checks nothing
// either). RecordView reads, MutableRecordView reads and writes.
template <typename Byte>
class BasicRecordView {
 public:
  static constexpr bool kMutable = !std::is_const_v<Byte>;

  constexpr explicit BasicRecordView(Byte* bytes) : bytes_(bytes) {}
  // A writable view reads as a read-only one.
  template <typename Other>
  requires(!kMutable && std::is_same_v<Other, std::uint8_t>) constexpr BasicRecordView(BasicRecordView<Other> other)
      : bytes_(other.Bytes()) {}

  constexpr Byte* Bytes() const { return bytes_; }
  std::int32_t Delta() const { return static_cast<std::int32_t>(GetU32LE(bytes_ + kDeltaTimeField)); }
  // e0: for a Channel record the status byte (kind in the high nibble, channel in the low).
  constexpr std::uint8_t Status() const { return bytes_[kEventBytesField]; }
  constexpr std::uint8_t Data1() const { return bytes_[kEventBytesField + 1]; }  // e1
  constexpr std::uint8_t Data2() const { return bytes_[kEventBytesField + 2]; }  // e2
  constexpr RecordType Type() const { return static_cast<RecordType>(bytes_[kRecordTypeField]); }
  constexpr bool Is(RecordType type) const { return Type() == type; }
  std::uint32_t Event() const { return GetU32LE(bytes_ + kEventBytesField); }  // as EventWord
  bool IsPlaceholder() const { return Event() == 0; }
  Record Read() const { return Record{Delta(), Status(), Data1(), Data2(), Type()}; }

  void SetDelta(std::int32_t delta) const requires kMutable {
    PutU32LE(bytes_ + kDeltaTimeField, static_cast<std::uint32_t>(delta));
  }
  void SetData2(std::uint8_t e2) const requires kMutable { bytes_[kEventBytesField + 2] = e2; }
  void SetEvent(std::uint32_t eventWord) const requires kMutable { PutU32LE(bytes_ + kEventBytesField, eventWord); }
  void SetEvent(std::uint8_t e0, std::uint8_t e1, std::uint8_t e2, RecordType type) const requires kMutable {
    SetEvent(EventWord(e0, e1, e2, type));
  }
  // Keeps only the delta time: the record becomes a placeholder.
  void Clear() const requires kMutable { SetEvent(0); }
  void Write(const Record& r) const requires kMutable {
    SetDelta(r.deltaTime);
    SetEvent(r.e0, r.e1, r.e2, r.type);
  }

 private:
  Byte* bytes_;
};
using RecordView = BasicRecordView<const std::uint8_t>;
using MutableRecordView = BasicRecordView<std::uint8_t>;

// Note messages of Channel records. A note-on message with velocity 0 ends a note,
// so the two note-on tests differ in that one case.
// Status 0x9n whatever the velocity: a channel that has one plays notes.
constexpr bool IsNoteOnMessage(RecordView r) { return r.Is(RecordType::Channel) && (r.Status() & 0xF0) == 0x90; }
// Status 0x9n with a velocity above 0: a note starts.
constexpr bool IsSoundingNoteOn(RecordView r) { return IsNoteOnMessage(r) && r.Data2() != 0; }
// Status 0x8n (any velocity), or 0x9n with velocity 0: a note ends.
constexpr bool IsNoteOff(RecordView r) {
  if (!r.Is(RecordType::Channel)) return false;
  const int kind = r.Status() & 0xF0;
  return kind == 0x80 || (kind == 0x90 && r.Data2() == 0);
}

// Byte offset of record `index` (64-bit, so no index overflows it).
constexpr std::int64_t RecordOffset(std::int64_t index) { return kHeaderSize + kRecordSize * index; }
// Length of a sequence of `recordCount` records: 16 + 8 * recordCount.
constexpr std::int64_t SequenceLength(std::int64_t recordCount) { return RecordOffset(recordCount); }

// Record `index` in place, unchecked: the caller has made sure that it lies inside
// the buffer (HasRecord, or a count checked against the buffer's length).
inline RecordView RecordAt(const ByteBuffer& seq, std::int64_t index) {
  return RecordView(seq.data() + RecordOffset(index));
}
inline MutableRecordView RecordAt(ByteBuffer& seq, std::int64_t index) {
  return MutableRecordView(seq.data() + RecordOffset(index));
}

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
RecordType Type(const ByteBuffer& seq, std::int64_t index);
bool SetDeltaTime(ByteBuffer& seq, std::int64_t index, std::int32_t value);
bool SetEventBytes(ByteBuffer& seq, std::int64_t index, std::uint8_t e0, std::uint8_t e1, std::uint8_t e2);
bool SetType(ByteBuffer& seq, std::int64_t index, RecordType type);

// Whole records. ReadRecord gives false (and leaves `out`) when outside the buffer.
bool ReadRecord(const ByteBuffer& seq, std::int64_t index, Record& out);
bool WriteRecord(ByteBuffer& seq, std::int64_t index, const Record& record);
// True when the record lies inside the buffer and its four bytes from offset 4 are zero.
bool IsPlaceholder(const ByteBuffer& seq, std::int64_t index);
constexpr bool IsPlaceholder(const Record& r) { return EventWord(r.e0, r.e1, r.e2, r.type) == 0; }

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
                RecordType::Tempo};
}

// The validity rule, in two halves so that a single pass over the records (the
// export's) can apply it as it reads them; IsValidBinSequence applies both.
// Header half: `length` (the valid bytes of `seq`, clipped to its size) holds the
// header and recordCount records, recordCount is not negative and the low 16 bits
// of division read as signed are above 0. Gives recordCount, or -1 when the header
// fails. Bytes beyond the last record are ignored.
std::int32_t ValidRecordCount(const ByteBuffer& seq, std::int64_t length);
// Record half: no deltaTime of the recordCount records is negative.
constexpr bool IsValidDeltaTime(std::int32_t deltaTime) { return deltaTime >= 0; }

}  // namespace bin

// A sequence that the export converts and the game can play: both halves of the
// validity rule above. Anything else (a BIN file given to insert, a damaged song)
// is no sequence of this format.
bool IsValidBinSequence(const ByteBuffer& sequence, std::int64_t length);
// The same rule, telling which part of it the sequence breaks: "" when it is
// valid, else a short reason in lower case ("record 7 has a negative delta time").
std::string BinSequenceFault(const ByteBuffer& sequence, std::int64_t length);

// Removes the placeholder records (four zero bytes from offset 4), carrying their
// delta times to the next kept record; rewrites recordCount and trims the buffer
// and `length` to 16 + 8 * recordCount. Records are walked by position up to
// `length`; a partial record at the end is dropped. Time carried by placeholders
// after the last kept record is lost. False (sequence unchanged) when a carried
// time would leave the signed 32-bit range (above 2^31 - 1), or `length` is below
// 16 or beyond the buffer.
bool CompactRecords(ByteBuffer& sequence, std::int32_t& length);
