// Importing any bytes as a MIDI file, over the import options (which covers the
// reader, the merge, the loops and the standardizer). A finished sequence must
// be well formed, export without failure, and import again to the same records;
// the import report must change nothing and account for every record. With bit 7
// of the flags byte set, three more bytes choose the loop apart from the file's
// markers; a chosen loop must be the sequence's loop, ending it.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_to_mid.h"
#include "standardize/settings.h"

namespace {

std::int32_t RecordCount(const ByteBuffer& seq) { return static_cast<std::int32_t>(GetU32LE(seq.data() + 4)); }

void CheckFinished(const ByteBuffer& seq, std::int32_t length) {
  FUZZ_CHECK(length >= 16 && seq.size() >= static_cast<std::size_t>(length));
  std::int32_t count = RecordCount(seq);
  FUZZ_CHECK(count >= 0 && length == 16 + 8 * count);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint8_t* r = seq.data() + 16 + 8 * k;
    FUZZ_CHECK(static_cast<std::int32_t>(GetU32LE(r)) >= 0);
    FUZZ_CHECK(r[7] <= 2);
    FUZZ_CHECK(r[4] | r[5] | r[6] | r[7]);  // no placeholder survives
    if (r[7] == 0) FUZZ_CHECK(r[4] >= 0x80 && r[4] < 0xF0);
  }
}

struct Record {
  std::uint32_t delta;
  std::uint8_t bytes[4];
};

// The records as the export writes them: records with no MIDI form (a data byte
// with its top bit set, which would read as a status) are left out and their
// time goes to the next record written. False when a carried time overflows.
bool ExportedRecords(const ByteBuffer& seq, std::vector<Record>& out) {
  std::uint64_t carry = 0;
  for (std::int32_t k = 0; k < RecordCount(seq); ++k) {
    const std::uint8_t* r = seq.data() + 16 + 8 * k;
    carry += GetU32LE(r);
    if (carry > 0x7FFFFFFF) return false;
    bool writable = true;
    if (r[7] == 0) {
      const int kind = r[4] & 0xF0;
      const bool oneByte = kind == 0xC0 || kind == 0xD0;
      writable = r[5] < 0x80 && (oneByte || r[6] < 0x80);
    }
    if (!writable) continue;
    out.push_back({static_cast<std::uint32_t>(carry), {r[4], r[5], r[6], r[7]}});
    carry = 0;
  }
  return true;
}

// The size the export needs for one pass, to tell a bound failure from a fault.
std::uint64_t ExportSize(const std::vector<Record>& records) {
  std::uint64_t size = 22 + 4;
  int markers = 0;
  for (const Record& r : records) {
    const std::uint32_t delta = r.delta;
    size += delta < (1u << 7) ? 1u : delta < (1u << 14) ? 2u : delta < (1u << 21) ? 3u : delta < (1u << 28) ? 4u : 5u;
    if (r.bytes[3] == 1)
      size += 6;
    else if (r.bytes[3] == 2)
      size += markers++ >= 2 ? 3u : 12u;
    else
      size += (r.bytes[0] & 0xF0) == 0xC0 || (r.bytes[0] & 0xF0) == 0xD0 ? 2u : 3u;
  }
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  ImportOptions options;
  std::uint8_t flags = data[0];
  options.fixLoopPoints = (flags & 1) != 0;
  options.standardizeMidis = (flags & 2) != 0;
  options.xgDrums = (flags & 4) != 0;
  options.noUncommonCtrls = (flags & 8) != 0;
  options.noBankSelectCh10 = (flags & 16) != 0;
  int preset = (flags >> 5) & 3;
  if (preset < 3) WriteBoxesToTable(PresetBoxes(static_cast<ControllerPreset>(preset)), options.ControllerKeepTable);

  std::size_t skip = 1;
  if ((flags & 0x80) != 0) {
    if (size < 4) return 0;
    static constexpr LoopChoice::Kind kKinds[] = {LoopChoice::Kind::Auto, LoopChoice::Kind::None,
                                                  LoopChoice::Kind::Whole, LoopChoice::Kind::Range};
    options.loop.kind = kKinds[data[1] & 3];
    const auto position = [](std::uint8_t b, bool ticks) {
      LoopPosition p;
      if (ticks) {
        p.unit = LoopPosition::Unit::Tick;
        p.tick = 24 * b;
      } else {
        p.bar = 1 + (b >> 2);
        p.beat = 1 + (b & 3);
      }
      return p;
    };
    options.loop.from = position(data[2], (data[1] & 4) != 0);
    options.loop.to = position(data[3], (data[1] & 8) != 0);
    skip = 4;
  }
  ByteBuffer mid = ToBuffer(data + skip, size - skip);
  ByteBuffer seq;
  Messages messages;
  std::int32_t n = ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, seq, options, messages);

  // The report changes nothing, and its counts give the records.
  ByteBuffer reportedSeq;
  Messages reportedMessages;
  ImportReport report;
  const std::int32_t reported =
      ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, reportedSeq, options, reportedMessages, report);
  FUZZ_CHECK(reported == n && reportedMessages == messages);
  FUZZ_CHECK(report.kept.channel + report.kept.tempo + report.kept.loopMarkers + report.DroppedOnRead() ==
             report.events);
  if (n == 0) return 0;  // a bad track chunk in a merged file fails without a message of its own
  FUZZ_CHECK(reportedSeq == seq);
  FUZZ_CHECK(report.records == RecordCount(seq));
  FUZZ_CHECK(report.events - report.records ==
             report.DroppedOnRead() - report.AddedAfterReading() + report.RemovedAfterReading());
  CheckFinished(seq, n);
  if (options.loop.kind == LoopChoice::Kind::Whole || options.loop.kind == LoopChoice::Kind::Range) {
    FUZZ_CHECK(report.loop.chosen && GetU32LE(seq.data() + 8) == 1);
    std::int32_t markers = 0;
    for (std::int32_t k = 0; k < RecordCount(seq); ++k) markers += seq[16 + 8 * static_cast<std::size_t>(k) + 7] == 2;
    FUZZ_CHECK(markers == 2 && seq[static_cast<std::size_t>(n) - 1] == 2);
  }

  // Export with one pass, then import again with nothing that rewrites records.
  // Every song the import stores exports again (within the export's bound).
  std::int16_t division = static_cast<std::int16_t>(GetU32LE(seq.data()) & 0xFFFF);
  FUZZ_CHECK(division > 0);
  std::vector<Record> expected;
  const bool carried = ExportedRecords(seq, expected);
  ExportOptions once;
  once.exportLoopCount = 1;
  ByteBuffer exported;
  Messages exportMessages;
  std::int32_t m = ConvertBinToMid(n, seq, exported, once, exportMessages);
  if (m == 0) {
    FUZZ_CHECK(!carried || ExportSize(expected) > static_cast<std::uint64_t>(n) + 256);
    return 0;
  }
  FUZZ_CHECK(carried);
  ImportOptions plain;
  plain.fixLoopPoints = false;
  ByteBuffer again;
  Messages againMessages;
  std::int32_t r = ConvertMidToBin(m, exported, again, plain, againMessages);
  FUZZ_CHECK(r != 0);
  CheckFinished(again, r);
  const auto a = static_cast<std::int32_t>(expected.size());
  const std::int32_t b = RecordCount(again);
  const std::int32_t common = a < b ? a : b;
  bool hasMarker = false;
  for (std::int32_t k = 0; k < common; ++k) {
    const std::uint8_t* got = again.data() + 16 + 8 * k;
    const Record& want = expected[static_cast<std::size_t>(k)];
    FUZZ_CHECK(GetU32LE(got) == want.delta && std::memcmp(got + 4, want.bytes, 4) == 0);
  }
  for (const Record& rec : expected) hasMarker = hasMarker || rec.bytes[3] == 2;
  if (!hasMarker) FUZZ_CHECK(a == b);
  return 0;
}
