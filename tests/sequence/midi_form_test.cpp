/*
 * Checks which packed records hold a channel message, how many bytes that message has, and how a
 * tempo in microseconds per quarter note turns into beats per minute and back. Records are written
 * into bytes and measured through a view of them, so the layout takes part in each length.
 */
#include "sequence/midi_form.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/records.h"

namespace {

std::uint8_t LengthOf(const bin::Record& record) {
  std::uint8_t bytes[bin::kRecordSize] = {};
  bin::MutableRecordView(bytes).Write(record);
  return bin::ChannelMessageLength(bin::RecordView(bytes));
}

TEST(MidiFormTest, ChannelRecordsWithAMessageAndThoseWithout) {
  struct Case {
    const char* what;
    bin::Record record;
    int length;
  };
  // A length of 0 means no message: the status lies outside 0x80 to 0xEF, a data byte the message
  // uses is 0x80 or more, or the record is of another type.
  const Case cases[] = {
      {"note on", rec::Ch(0, 0x90, 60, 100), 3},
      {"note off", rec::Ch(0, 0x8F, 60, 0), 3},
      {"controller", rec::Ch(0, 0xB3, 7, 127), 3},
      {"pitch bend", rec::Ch(0, 0xEF, 0x7F, 0x7F), 3},
      {"program: one data byte", rec::Ch(0, 0xC0, 48, 0), 2},
      {"channel pressure: one data byte", rec::Ch(0, 0xD9, 30, 0), 2},
      {"program: e2 is no part of it", rec::Ch(0, 0xC0, 48, 0xFF), 2},
      {"channel pressure: e2 is no part of it", rec::Ch(0, 0xD0, 30, 0x80), 2},
      {"a first data byte at 0x80", rec::Ch(0, 0x90, 0x80, 100), 0},
      {"a second data byte at 0x80", rec::Ch(0, 0xB0, 7, 0x80), 0},
      {"a program's data byte at 0xFF", rec::Ch(0, 0xC0, 0xFF, 0), 0},
      {"a data byte as status", rec::Ch(0, 0x7F, 1, 1), 0},
      {"a status below 0x80", rec::Ch(0, 0x00, 0, 0), 0},
      {"SysEx status", rec::Ch(0, 0xF0, 1, 1), 0},
      {"meta status", rec::Ch(0, 0xFF, 0x51, 3), 0},
      {"a tempo record", rec::Tmp(0, 500'000), 0},
      {"a loop marker", rec::Mark(0), 0},
      {"an unknown record type", bin::Record{0, 0x90, 60, 100, static_cast<bin::RecordType>(7)}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LengthOf(c.record), c.length) << c.what;
}

TEST(MidiFormTest, TempoInBeatsPerMinuteAndBack) {
  EXPECT_DOUBLE_EQ(bin::TempoBpm(500'000), 120.0);
  EXPECT_DOUBLE_EQ(bin::TempoBpm(400'000), 150.0);
  EXPECT_DOUBLE_EQ(bin::TempoBpm(1), 60e6);
  EXPECT_DOUBLE_EQ(bin::TempoBpm(0), 0.0);  // a stopped clock, not a division by zero
  EXPECT_EQ(bin::TempoOfBpm(120), 500'000u);
  // 60,000,000 / 7 is 8,571,428.57; rounding would give 8,571,429.
  EXPECT_EQ(bin::TempoOfBpm(7), 8'571'428u);  // whole microseconds, cut
}

}  // namespace
