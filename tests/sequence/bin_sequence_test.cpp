/*
 * Checks the binary sequence format byte by byte: a 16-byte header of four little-endian 32-bit
 * fields, then 8-byte records made of a 32-bit delta time, three event bytes and a type byte. The
 * tests build sequences with MakeSequence, then read, change, validate or compact them. Many
 * results are compared as whole buffers, so a stray write shows up as well as a wrong value. The
 * validity and compaction cases come from table functions that feed parameterized tests.
 */
#include "sequence/bin_sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "support/records.h"

namespace {

using enum bin::RecordType;

using rec::Hold;
using rec::Mark;
using rec::Record;
// A Channel record: status, key, velocity.
constexpr auto& Note = rec::Ch;

TEST(BinSequenceTest, FieldsSitAtTheirOffsetsLittleEndian) {
  ByteBuffer seq = bin::MakeSequence(480, {bin::TempoRecord(0, 0x07A120), Note(96, 0x99, 36, 100)}, 1, 1);
  ASSERT_EQ(seq.size(), 32u);
  // 480 is 0x01E0, stored as E0 01 00 00. The record count 2, loop flag 1 and loop start 1 follow
  // in the same form.
  const ByteBuffer header = {0xE0, 0x01, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(ByteBuffer(seq.begin(), seq.begin() + 16), header);
  // The event bytes hold the tempo lowest byte first, so 0x07A120 becomes 20 A1 07, ahead of type
  // byte 1.
  const ByteBuffer tempo = {0, 0, 0, 0, 0x20, 0xA1, 0x07, 1};
  EXPECT_EQ(ByteBuffer(seq.begin() + 16, seq.begin() + 24), tempo);
  const ByteBuffer note = {96, 0, 0, 0, 0x99, 0x24, 0x64, 0};
  EXPECT_EQ(ByteBuffer(seq.begin() + 24, seq.end()), note);
  EXPECT_EQ(bin::TempoValue(bin::ReadRecords(seq)[0]), 0x07A120u);

  EXPECT_EQ(bin::Division(seq), 480);
  EXPECT_EQ(bin::RecordCount(seq), 2);
  EXPECT_EQ(bin::LoopFlag(seq), 1);
  EXPECT_EQ(bin::LoopStart(seq), 1);
  EXPECT_EQ(bin::DeltaTime(seq, 1), 96);
  EXPECT_EQ(bin::EventByte(seq, 1, 0), 0x99);
  EXPECT_EQ(bin::EventByte(seq, 1, 2), 0x64);
  EXPECT_EQ(bin::Type(seq, 0), Tempo);

  ASSERT_TRUE(bin::SetDeltaTime(seq, 0, -7));
  ASSERT_TRUE(bin::SetEventBytes(seq, 0, 0xC5, 0x10, 0));
  ASSERT_TRUE(bin::SetType(seq, 0, Channel));
  // Division16 must drop the upper half 0xFFFF and return 0x60, which is 96.
  ASSERT_TRUE(bin::SetDivision(seq, static_cast<std::int32_t>(0xFFFF0060u)));
  EXPECT_EQ(bin::ReadRecords(seq)[0], (Record{-7, 0xC5, 0x10, 0, Channel}));
  EXPECT_EQ(bin::Division16(seq), 96);
}

TEST(BinSequenceTest, AccessorsStayInsideTheBuffer) {
  ByteBuffer seq = bin::MakeSequence(96, {Note(5, 0x90, 60, 64)});
  seq.pop_back();  // record 0 now lacks its type byte
  EXPECT_FALSE(bin::HasRecord(seq, 0));
  EXPECT_FALSE(bin::HasRecord(seq, -1));
  // The offset 16 + 8 * index would not fit in 64 bits here, yet the index must still be refused.
  EXPECT_FALSE(bin::HasRecord(seq, std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(bin::DeltaTime(seq, 0), 0);
  EXPECT_EQ(bin::Type(seq, 0), Channel);
  EXPECT_EQ(bin::EventByte(seq, 0, 0), 0);
  // These values differ from the stored note, so the comparison below proves that a failed read
  // leaves the caller's record alone.
  Record r{1, 2, 3, 4, static_cast<bin::RecordType>(5)};
  EXPECT_FALSE(bin::ReadRecord(seq, 0, r));
  EXPECT_EQ(r, (Record{1, 2, 3, 4, static_cast<bin::RecordType>(5)}));
  const ByteBuffer before = seq;
  EXPECT_FALSE(bin::SetDeltaTime(seq, 0, 1));
  EXPECT_FALSE(bin::SetEventBytes(seq, 0, 1, 2, 3));
  EXPECT_FALSE(bin::WriteRecord(seq, 1, r));
  EXPECT_EQ(seq, before);
  // The header still counts one record, but an incomplete record is not returned.
  EXPECT_TRUE(bin::ReadRecords(seq).empty());

  ByteBuffer tiny(3, 0xFF);
  // The count field starts at byte 4, past the end, so the answer is 0 and not a number made of
  // 0xFF bytes.
  EXPECT_EQ(bin::RecordCount(tiny), 0);
  EXPECT_FALSE(bin::SetLoopFlag(tiny, 1));
  EXPECT_EQ(tiny, ByteBuffer(3, 0xFF));
}

struct ValidityCase {
  const char* name;
  ByteBuffer seq;
  std::int64_t length;  // -1: the buffer's size
  bool valid;
};

// Works on its own copy, so the caller's sequence stays intact. Only the header changes, which
// lets the count disagree with the records present.
ByteBuffer WithHeader(ByteBuffer seq, std::int32_t division, std::int32_t count) {
  bin::SetDivision(seq, division);
  bin::SetRecordCount(seq, count);
  return seq;
}

std::vector<ValidityCase> ValidityCases() {
  const ByteBuffer two = bin::MakeSequence(96, {Note(0, 0x90, 60, 100), Note(96, 0x80, 60, 0)});
  ByteBuffer trailing = two;
  trailing.insert(trailing.end(), {1, 2, 3});
  ByteBuffer negative = two;
  bin::SetDeltaTime(negative, 1, -1);
  // Lowering the count to 1 turns the second record, with its delta of -5, into trailing bytes.
  ByteBuffer negativeBeyond = bin::MakeSequence(96, {Note(0, 0x90, 60, 100), Note(-5, 0x80, 60, 0)});
  bin::SetRecordCount(negativeBeyond, 1);
  return {
      {"no records, 16 bytes", bin::MakeSequence(96, {}), -1, true},
      {"two records", two, -1, true},
      {"bytes after the last record are ignored", trailing, -1, true},
      {"a negative delta beyond recordCount is ignored", negativeBeyond, -1, true},
      {"division with high bits set uses the low 16", WithHeader(two, static_cast<std::int32_t>(0xABCD0060u), 2), -1,
       true},
      {"shorter than the header", ByteBuffer(15, 0), -1, false},
      {"one byte short of its records", ByteBuffer(two.begin(), two.end() - 1), -1, false},
      {"length shorter than the buffer counts", two, 31, false},
      {"length beyond the buffer is clipped", ByteBuffer(two.begin(), two.end() - 8), 32, false},
      {"negative length", two, -2, false},
      {"negative recordCount", WithHeader(two, 96, -1), -1, false},
      {"recordCount 2^31 - 1 does not overflow", WithHeader(two, 96, std::numeric_limits<std::int32_t>::max()), -1,
       false},
      {"division 0", WithHeader(two, 0, 2), -1, false},
      {"division low 16 bits negative", WithHeader(two, 0x8000, 2), -1, false},
      {"division 65536 has low 16 bits 0", WithHeader(two, 0x10000, 2), -1, false},
      {"a negative delta", negative, -1, false},
  };
}

class ValidityTest : public testing::TestWithParam<ValidityCase> {};

TEST_P(ValidityTest, MatchesTheReadersCheck) {
  const ValidityCase& c = GetParam();
  // Since -1 selects the whole buffer, it cannot serve as a negative length itself; that case
  // passes -2.
  const std::int64_t length = c.length == -1 ? static_cast<std::int64_t>(c.seq.size()) : c.length;
  EXPECT_EQ(IsValidBinSequence(c.seq, length), c.valid) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, ValidityTest, testing::ValuesIn(ValidityCases()));

struct CompactCase {
  const char* name;
  std::vector<Record> records;
  std::vector<Record> kept;
};

// In the second case the first note gets 5 + 10 = 15 and the second 3 + 4 + 20 = 27. The last two
// cases mark where placeholders end: one nonzero value among the event bytes and the type is
// enough to keep a record.
std::vector<CompactCase> CompactCases() {
  const Record a = Note(10, 0x90, 60, 100);
  const Record b = Note(20, 0x80, 60, 0);
  return {
      {"nothing to remove", {a, Mark(0), b}, {a, Mark(0), b}},
      {"placeholders carry their time to the next kept record",
       {Hold(5), a, Hold(3), Hold(4), b},
       {Note(15, 0x90, 60, 100), Note(27, 0x80, 60, 0)}},
      {"time after the last kept record is lost", {a, Hold(7), Hold(8)}, {a}},
      {"only placeholders", {Hold(1), Hold(2)}, {}},
      {"empty", {}, {}},
      {"a record with zero type but an event byte stays", {Record{4, 0, 0, 1, Channel}}, {Record{4, 0, 0, 1, Channel}}},
      {"a tempo of zero microseconds is not a placeholder", {Record{4, 0, 0, 0, Tempo}}, {Record{4, 0, 0, 0, Tempo}}},
  };
}

class CompactTest : public testing::TestWithParam<CompactCase> {};

TEST_P(CompactTest, DropsPlaceholdersAndTrims) {
  const CompactCase& c = GetParam();
  ByteBuffer seq = bin::MakeSequence(96, c.records, 1, 0);
  auto length = static_cast<std::int32_t>(seq.size());
  ASSERT_TRUE(CompactRecords(seq, length));
  EXPECT_EQ(length, 16 + 8 * static_cast<std::int32_t>(c.kept.size()));
  // Comparing with a freshly built sequence also checks that the header's record count was updated
  // and that loop flag 1 survived.
  EXPECT_EQ(seq, bin::MakeSequence(96, c.kept, 1, 0));
}

INSTANTIATE_TEST_SUITE_P(Lists, CompactTest, testing::ValuesIn(CompactCases()));

TEST(CompactTest, WalksByPositionNotByRecordCount) {
  ByteBuffer seq = bin::MakeSequence(96, {Hold(1), Note(2, 0x90, 60, 1), Note(3, 0x80, 60, 0)});
  bin::SetRecordCount(seq, 1);       // stale count from an earlier step
  seq.insert(seq.end(), {9, 9, 9});  // a partial record at the end is dropped
  // The length is 16 + 3 * 8 + 3 = 43, so three whole records are walked despite the count of 1.
  // The placeholder's 1 is added to the first note's 2, giving 3.
  auto length = static_cast<std::int32_t>(seq.size());
  ASSERT_TRUE(CompactRecords(seq, length));
  EXPECT_EQ(seq, bin::MakeSequence(96, {Note(3, 0x90, 60, 1), Note(3, 0x80, 60, 0)}));
  EXPECT_EQ(length, 32);
}

TEST(CompactTest, WorksOnTheValidLengthOnly) {
  ByteBuffer seq = bin::MakeSequence(96, {Note(2, 0x90, 60, 1), Note(3, 0x80, 60, 0)});
  seq.resize(seq.size() + 64, 0xAB);  // spare room of a working list
  // The header and both notes fill these 32 bytes. Walking the whole buffer instead would take the
  // 0xAB filler for eight more records.
  std::int32_t length = 32;
  ASSERT_TRUE(CompactRecords(seq, length));
  EXPECT_EQ(seq, bin::MakeSequence(96, {Note(2, 0x90, 60, 1), Note(3, 0x80, 60, 0)}));
}

TEST(CompactTest, RefusesWithTheSequenceUnchanged) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  struct Refusal {
    const char* name;
    ByteBuffer seq;
    std::int32_t length;
  };
  // Carrying 2^31 - 1 onto the last note's 1 gives 2^31, one more than a signed 32-bit delta can
  // hold. In the list below, 2^31 - 2 plus 1 just fits.
  const ByteBuffer overflow = bin::MakeSequence(96, {Note(1, 0x90, 60, 1), Hold(big), Note(1, 0x80, 60, 0)});
  const ByteBuffer exact = bin::MakeSequence(96, {Hold(big - 1), Note(1, 0x80, 60, 0)});
  const std::vector<Refusal> refusals = {
      {"carried time above 2^31 - 1", overflow, static_cast<std::int32_t>(overflow.size())},
      {"length below the header", bin::MakeSequence(96, {}), 15},
      {"length beyond the buffer", bin::MakeSequence(96, {}), 24},
  };
  for (const Refusal& r : refusals) {
    ByteBuffer seq = r.seq;
    std::int32_t length = r.length;
    EXPECT_FALSE(CompactRecords(seq, length)) << r.name;
    EXPECT_EQ(seq, r.seq) << r.name;
    EXPECT_EQ(length, r.length) << r.name;
  }
  ByteBuffer seq = exact;
  auto length = static_cast<std::int32_t>(seq.size());
  ASSERT_TRUE(CompactRecords(seq, length)) << "a carried time of exactly 2^31 - 1 fits";
  EXPECT_EQ(bin::DeltaTime(seq, 0), big);
}

}  // namespace
