/*
 * Reads, writes, checks and compacts BIN sequences held in a byte buffer. The field accessors test
 * bounds on each call, while the whole-sequence functions establish a record count once and then
 * walk the records through unchecked views. Validation works in two steps, header first and then
 * delta times, because the header's count is what keeps the record walk inside the buffer.
 */
#include "sequence/bin_sequence.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace bin {
namespace {

// A failed read gives 0, the same as a stored 0, so callers that must tell them apart check the
// bounds first.
std::int32_t GetI32(const ByteBuffer& seq, std::int64_t offset) {
  std::uint32_t v = 0;
  if (!ReadU32LE(seq, offset, v)) return 0;
  return static_cast<std::int32_t>(v);
}

bool PutI32(ByteBuffer& seq, std::int64_t offset, std::int32_t value) {
  return WriteU32LE(seq, offset, static_cast<std::uint32_t>(value));
}

std::uint8_t GetU8(const ByteBuffer& seq, std::int64_t offset) {
  if (!InBounds(seq.size(), offset, 1)) return 0;
  return seq[static_cast<std::size_t>(offset)];
}

}  // namespace

std::int32_t Division(const ByteBuffer& seq) { return GetI32(seq, kDivisionOffset); }
// The upper half of the field is dropped before the sign is taken: 0x000101E0 reads as 480, and
// 0x00008000 as -32768.
std::int16_t Division16(const ByteBuffer& seq) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(Division(seq)) & 0xFFFFu));
}
std::int32_t RecordCount(const ByteBuffer& seq) { return GetI32(seq, kRecordCountOffset); }
std::int32_t LoopFlag(const ByteBuffer& seq) { return GetI32(seq, kLoopFlagOffset); }
std::int32_t LoopStart(const ByteBuffer& seq) { return GetI32(seq, kLoopStartOffset); }
bool SetDivision(ByteBuffer& seq, std::int32_t value) { return PutI32(seq, kDivisionOffset, value); }
bool SetRecordCount(ByteBuffer& seq, std::int32_t value) { return PutI32(seq, kRecordCountOffset, value); }
bool SetLoopFlag(ByteBuffer& seq, std::int32_t value) { return PutI32(seq, kLoopFlagOffset, value); }
bool SetLoopStart(ByteBuffer& seq, std::int32_t value) { return PutI32(seq, kLoopStartOffset, value); }

bool HasRecord(const ByteBuffer& seq, std::int64_t index) {
  // The limit on the index comes first so that 16 + 8 * index cannot overflow before InBounds sees
  // it.
  return index >= 0 && index <= std::numeric_limits<std::int64_t>::max() / 16 &&
         InBounds(seq.size(), RecordOffset(index), kRecordSize);
}

std::int32_t DeltaTime(const ByteBuffer& seq, std::int64_t index) {
  if (!HasRecord(seq, index)) return 0;
  return GetI32(seq, RecordOffset(index) + kDeltaTimeField);
}

std::uint8_t EventByte(const ByteBuffer& seq, std::int64_t index, int which) {
  if (!HasRecord(seq, index) || which < 0 || which > 2) return 0;
  return GetU8(seq, RecordOffset(index) + kEventBytesField + which);
}

RecordType Type(const ByteBuffer& seq, std::int64_t index) {
  // Outside the buffer the answer is Channel, whose value is 0, in line with the other getters;
  // HasRecord tells it from a real channel record.
  if (!HasRecord(seq, index)) return RecordType::Channel;
  return RecordAt(seq, index).Type();
}

bool SetDeltaTime(ByteBuffer& seq, std::int64_t index, std::int32_t value) {
  if (!HasRecord(seq, index)) return false;
  return PutI32(seq, RecordOffset(index) + kDeltaTimeField, value);
}

bool SetEventBytes(ByteBuffer& seq, std::int64_t index, std::uint8_t e0, std::uint8_t e1, std::uint8_t e2) {
  // One check covers all three bytes, so either all of them change or none does. The type byte
  // stays as it is.
  if (!HasRecord(seq, index)) return false;
  const auto at = static_cast<std::size_t>(RecordOffset(index) + kEventBytesField);
  seq[at] = e0;
  seq[at + 1] = e1;
  seq[at + 2] = e2;
  return true;
}

bool SetType(ByteBuffer& seq, std::int64_t index, RecordType type) {
  if (!HasRecord(seq, index)) return false;
  seq[static_cast<std::size_t>(RecordOffset(index) + kRecordTypeField)] = static_cast<std::uint8_t>(type);
  return true;
}

bool ReadRecord(const ByteBuffer& seq, std::int64_t index, Record& out) {
  if (!HasRecord(seq, index)) return false;
  out = RecordAt(seq, index).Read();
  return true;
}

bool WriteRecord(ByteBuffer& seq, std::int64_t index, const Record& record) {
  if (!HasRecord(seq, index)) return false;
  RecordAt(seq, index).Write(record);
  return true;
}

bool IsPlaceholder(const ByteBuffer& seq, std::int64_t index) {
  return HasRecord(seq, index) && RecordAt(seq, index).IsPlaceholder();
}

ByteBuffer MakeSequence(std::int32_t division, const std::vector<Record>& records, std::int32_t loopFlag,
                        std::int32_t loopStart) {
  // The buffer gets its full length before anything is written, so the header setters and
  // WriteRecord below all find their fields in bounds.
  ByteBuffer seq(static_cast<std::size_t>(SequenceLength(static_cast<std::int64_t>(records.size()))), 0);
  SetDivision(seq, division);
  SetRecordCount(seq, static_cast<std::int32_t>(records.size()));
  SetLoopFlag(seq, loopFlag);
  SetLoopStart(seq, loopStart);
  for (std::size_t k = 0; k < records.size(); ++k) WriteRecord(seq, static_cast<std::int64_t>(k), records[k]);
  return seq;
}

std::vector<Record> ReadRecords(const ByteBuffer& seq) {
  std::vector<Record> out;
  const std::int32_t count = RecordCount(seq);
  for (std::int64_t k = 0; k < count; ++k) {
    Record r;
    // A count larger than the buffer can hold ends here, with the records read so far kept. A
    // negative count never enters the loop.
    if (!ReadRecord(seq, k, r)) break;
    out.push_back(r);
  }
  return out;
}

std::int32_t ValidRecordCount(const ByteBuffer& seq, std::int64_t length) {
  if (length < 0) return -1;
  // Clipping to the buffer's size lets callers pass a length that is too large, and the header
  // test must pass before the count is read.
  const std::int64_t valid = std::min<std::int64_t>(length, static_cast<std::int64_t>(seq.size()));
  if (valid < kHeaderSize) return -1;
  const std::int32_t count = RecordCount(seq);
  // The sign is tested before the size, as a negative count would give a small length that fits.
  // Two records need 16 + 16 = 32 bytes, so a length of 31 fails.
  if (count < 0 || SequenceLength(count) > valid) return -1;
  if (Division16(seq) <= 0) return -1;
  return count;
}

}  // namespace bin

bool IsValidBinSequence(const ByteBuffer& sequence, std::int64_t length) {
  // The count returned here has been checked against the buffer, which is what the unchecked
  // RecordAt below requires. A sequence of 0 records with a good header is valid.
  const std::int32_t count = bin::ValidRecordCount(sequence, length);
  if (count < 0) return false;
  for (std::int64_t k = 0; k < count; ++k)
    if (!bin::IsValidDeltaTime(bin::RecordAt(sequence, k).Delta())) return false;
  return true;
}

std::string BinSequenceFault(const ByteBuffer& sequence, std::int64_t length) {
  // The tests below must stay in step with ValidRecordCount and IsValidBinSequence, or the reason
  // given would not match the verdict.
  if (IsValidBinSequence(sequence, length)) return {};
  // The header half failed, or a record: say which, in the order the rule checks.
  const std::int64_t valid = std::clamp<std::int64_t>(length, 0, static_cast<std::int64_t>(sequence.size()));
  if (valid < bin::kHeaderSize) return "shorter than the 16-byte header";
  const std::int32_t count = bin::RecordCount(sequence);
  if (count < 0) return "a negative record count";
  // Only whole records count: 35 valid bytes hold (35 - 16) / 8 = 2.
  const std::int64_t held = (valid - bin::kHeaderSize) / bin::kRecordSize;
  if (count > held) {
    return "the header counts " + std::to_string(count) + " records, the file holds " + std::to_string(held);
  }
  if (bin::Division16(sequence) <= 0) return "a division of " + std::to_string(bin::Division16(sequence)) + " ticks";
  for (std::int64_t k = 0; k < count; ++k)
    if (!bin::IsValidDeltaTime(bin::RecordAt(sequence, k).Delta()))
      return "record " + std::to_string(k) + " has a negative delta time";
  return "not a BIN sequence";
}

bool CompactRecords(ByteBuffer& sequence, std::int32_t& length) {
  if (length < bin::kHeaderSize || static_cast<std::uint64_t>(length) > sequence.size()) return false;
  // The number of records comes from `length`, not from the header's count, which is rewritten at
  // the end.
  const std::int64_t records = (length - bin::kHeaderSize) / bin::kRecordSize;
  // First pass: only check that every carried time fits, so a refusal leaves the
  // sequence as it was.
  std::int64_t carried = 0;
  for (std::int64_t k = 0; k < records; ++k) {
    const bin::RecordView r = bin::RecordAt(std::as_const(sequence), k);
    carried += r.Delta();
    // The sum is 64-bit and tested after each addition, so it cannot overflow itself. Time on
    // trailing placeholders is tested too and can cause a refusal, although the second pass drops
    // it.
    if (carried > std::numeric_limits<std::int32_t>::max() || carried < std::numeric_limits<std::int32_t>::min())
      return false;
    if (!r.IsPlaceholder()) carried = 0;
  }
  // Second pass: move the kept records down; the write index never passes the read index.
  carried = 0;
  std::int64_t kept = 0;
  for (std::int64_t k = 0; k < records; ++k) {
    // The record is copied out before the write below, which may land on the same eight bytes when
    // nothing has been removed yet.
    const bin::Record r = bin::RecordAt(sequence, k).Read();
    carried += r.deltaTime;
    if (bin::IsPlaceholder(r)) continue;
    // The first pass has shown that this sum fits 32 bits, so the cast loses nothing. A
    // placeholder with delta 10 before a note with delta 5 leaves one record with delta 15.
    bin::RecordAt(sequence, kept).Write(bin::Record{static_cast<std::int32_t>(carried), r.e0, r.e1, r.e2, r.type});
    carried = 0;
    ++kept;
  }
  // The count is set while the header is surely in place; the new length is at least 16, so the
  // resize cuts only after the last kept record.
  bin::SetRecordCount(sequence, static_cast<std::int32_t>(kept));
  length = static_cast<std::int32_t>(bin::SequenceLength(kept));
  sequence.resize(static_cast<std::size_t>(length));
  return true;
}
