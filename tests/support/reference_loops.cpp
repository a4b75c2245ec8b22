/*
 * Rewrites a BIN sequence in its own buffer so that it ends at its second loop marker, with the
 * notes begun inside the loop closed there. ReferenceFixLoopPoints first reorders the ticks of the
 * two markers, then walks the remaining records to find the notes still held. ReferenceSettleLoop
 * runs it on request, stores the start marker's index in the header and cuts behind the second
 * marker. CutAfter keeps the header's record count, the length and the buffer size in step. A
 * non-null report collects what was cut, moved and closed.
 */
#include "support/reference_loops.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "import/loops.h"
#include "sequence/bin_sequence.h"

namespace {

using bin::RecordAt;
using bin::RecordType;

// The header's count is clamped to the whole records that fit in the smaller of length and buffer:
// a count of 12 where 10 fit gives 10, a negative one 0.
std::int32_t UsableRecordCount(const ByteBuffer& seq, std::int32_t length) {
  const std::int64_t bytes = std::min<std::int64_t>(length, static_cast<std::int64_t>(seq.size()));
  if (bytes < bin::kHeaderSize) return 0;
  const std::int64_t fit = (bytes - bin::kHeaderSize) / bin::kRecordSize;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(bin::RecordCount(seq), 0, fit));
}

void CutAfter(ByteBuffer& seq, std::int32_t& length, std::int32_t recordCount) {
  bin::SetRecordCount(seq, recordCount);
  length = static_cast<std::int32_t>(bin::SequenceLength(recordCount));
  seq.resize(static_cast<std::size_t>(length));
}

// A delta counts from the record before, so a tick starts at a non-zero delta (or record 0) and
// takes in the zero deltas after it. With deltas 96, 0, 0, 48 and the marker at 1, first is 0 and
// end is 3.
void TickGroupAround(const ByteBuffer& seq, std::int32_t recordCount, std::int32_t marker, std::int32_t& first,
                     std::int32_t& end) {
  first = marker;
  while (first > 0 && RecordAt(seq, first).Delta() == 0) --first;
  end = marker + 1;
  while (end < recordCount && RecordAt(seq, end).Delta() == 0) ++end;
}

// Adds to the totals already in the report. The tempo at the cut is read from report.loop.end,
// which must be filled in before the call for the seconds to be right.
void TallyCut(const ByteBuffer& seq, std::int32_t from, std::int32_t to, ImportReport& report) {
  ImportReport::Cut& cut = report.cut;
  bin::TempoMap tempo = bin::StartTempoMap(bin::Division16(seq), 0, 0.0, report.loop.end.microsPerQuarter);
  std::int64_t ticks = 0;
  for (std::int32_t k = from; k < to; ++k) {
    const bin::RecordView r = RecordAt(seq, k);
    ++cut.records;
    if (bin::IsSoundingNoteOn(r)) ++cut.notes;
    // The delta comes before the tempo change, so the time leading up to a tempo record still runs
    // at the old tempo.
    ticks += r.Delta();
    if (r.Is(RecordType::Tempo)) bin::AddTempoChange(tempo, ticks, bin::TempoValue(r.Read()));
  }
  cut.ticks += ticks;
  cut.seconds += bin::TicksToSeconds(tempo, ticks);
}

// The held notes, oldest first: key = 0x9n + 256 * note.
void Add(std::vector<std::uint32_t>& held, std::uint32_t key) {
  // A full list drops its 192 oldest entries and keeps 64, so those dropped get no note-off at the
  // loop end.
  if (held.size() == 256) held.erase(held.begin(), held.begin() + 192);
  held.push_back(key);
}

// Takes out only the oldest entry of the key: a note struck twice needs two note-offs. A note-off
// without a match changes nothing.
void Release(std::vector<std::uint32_t>& held, std::uint32_t key) {
  const auto found = std::find(held.begin(), held.end(), key);
  if (found != held.end()) held.erase(found);
}

}  // namespace

void ReferenceFixLoopPoints(ByteBuffer& sequence, std::int32_t& length, ImportReport* report) {
  std::int32_t recordCount = UsableRecordCount(sequence, length);
  if (length < bin::kHeaderSize) return;
  if (report != nullptr) report->loopFix.applied = true;

  // The loop-start tick and the loop-end tick.
  int markersSeen = 0;
  // The index has no step of its own: behind a marker it jumps to the end of the whole tick, so a
  // second marker in that tick is not met here.
  for (std::int32_t i = 0; i < recordCount;) {
    if (!RecordAt(sequence, i).Is(RecordType::LoopMarker)) {
      ++i;
      continue;
    }
    std::int32_t first = 0;
    std::int32_t end = 0;
    TickGroupAround(sequence, recordCount, i, first, end);
    const LoopTickMoves moves = ReorderLoopTick(sequence, first, end - first, markersSeen);
    if (report != nullptr) {
      ImportReport::LoopFix& fix = report->loopFix;
      (markersSeen == 0 ? fix.startNoteOffsMovedAhead : fix.endNoteOffsMovedAhead) += moves.noteOffsMovedAhead;
      (markersSeen == 0 ? fix.startEventsMovedAfter : fix.endNoteOnsDropped) += moves.movedAfter;
      // The reordering may have moved the marker within its tick, so it is looked up again before
      // what follows it is tallied as cut.
      if (markersSeen == 1) {
        std::int32_t marker = first;
        while (!RecordAt(sequence, marker).Is(RecordType::LoopMarker)) ++marker;
        TallyCut(sequence, marker + 1, recordCount, *report);
      }
    }
    i = end;
    // Both markers can share one tick. The second then ends the loop, and the records behind it in
    // that tick stay until the walk below cuts them.
    if (++markersSeen == 1) {
      std::int32_t second = -1;
      for (std::int32_t k = first, seen = 0; k < end && second < 0; ++k)
        if (RecordAt(sequence, k).Is(RecordType::LoopMarker) && ++seen == 2) second = k;
      if (second >= 0) {
        if (report != nullptr) TallyCut(sequence, second + 1, recordCount, *report);
        recordCount = end;
        break;
      }
    }
    if (markersSeen == 2) {
      recordCount = end;
      break;
    }
  }
  CutAfter(sequence, length, recordCount);

  // The notes that start inside the loop and still sound at its end.
  std::vector<std::uint32_t> held;
  // The keys sounding at the start marker. They get no note-off at the end, even if struck again
  // inside the loop, because the comparison is by channel and note alone.
  std::vector<std::uint32_t> atStart;
  bool startSeen = false;
  for (std::int32_t i = 0; i < recordCount; ++i) {
    const bin::RecordView r = RecordAt(std::as_const(sequence), i);
    if (r.Is(RecordType::Channel)) {
      // Note-on and note-off must give the same key: 0x90 with note 60 is 0x3C90, and a note-off's
      // 0x80 becomes 0x90 by setting bit 0x10.
      if (bin::IsSoundingNoteOn(r))
        Add(held, r.Status() + 256u * r.Data1());
      else if (bin::IsNoteOff(r))
        Release(held, (r.Status() | 0x10u) + 256u * r.Data1());
      continue;
    }
    if (!r.Is(RecordType::LoopMarker)) continue;
    if (!startSeen) {
      atStart = held;
      startSeen = true;
      continue;
    }
    std::erase_if(held,
                  [&](std::uint32_t key) { return std::find(atStart.begin(), atStart.end(), key) != atStart.end(); });
    const auto added = static_cast<std::int32_t>(held.size());
    if (report != nullptr)
      for (std::uint32_t key : held)
        report->loopFix.closedNotes.push_back(
            {static_cast<std::uint8_t>(key & 0x0F), static_cast<std::uint8_t>((key >> 8) & 0xFF)});
    // Copied out first: the resize may move the buffer, and the first note-off is written over the
    // marker's place.
    const bin::Record marker = r.Read();
    sequence.resize(static_cast<std::size_t>(bin::SequenceLength(i + added + 1)));
    for (std::int32_t k = 0; k < added; ++k) {
      const std::uint32_t key = held[static_cast<std::size_t>(k)];
      const bin::MutableRecordView out = RecordAt(sequence, i + k);
      // The first note-off takes over the marker's delta and the rest get 0, so the end tick does
      // not move: a marker at delta 48 with two held notes gives 48, 0, 0. Each is written as a
      // note-on with velocity 0.
      out.SetDelta(k == 0 ? marker.deltaTime : 0);
      out.SetEvent(static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>(key >> 8), 0, RecordType::Channel);
    }
    const bin::MutableRecordView markerRecord = RecordAt(sequence, i + added);
    markerRecord.Write(marker);
    if (added > 0) markerRecord.SetDelta(0);
    recordCount = i + added + 1;
    break;
  }
  CutAfter(sequence, length, recordCount);
}

// Leaves the sequence alone when the length is out of range or the loop flag is 0. The start index
// is stored after the fixing, which can move the marker. With one marker, nothing is cut here;
// after a fix, the second marker is already last and the tally's range is empty.
void ReferenceSettleLoop(ByteBuffer& sequence, std::int32_t& length, bool fixLoopPoints, ImportReport* report) {
  if (length < bin::kHeaderSize || static_cast<std::uint64_t>(length) > sequence.size()) return;
  if (bin::LoopFlag(sequence) == 0) return;
  if (fixLoopPoints) ReferenceFixLoopPoints(sequence, length, report);
  const std::int32_t recordCount = UsableRecordCount(sequence, length);
  bool startFound = false;
  for (std::int32_t i = 0; i < recordCount; ++i) {
    if (!RecordAt(sequence, i).Is(RecordType::LoopMarker)) continue;
    if (!startFound) {
      bin::SetLoopStart(sequence, i);
      startFound = true;
      continue;
    }
    if (report != nullptr) TallyCut(sequence, i + 1, recordCount, *report);
    CutAfter(sequence, length, i + 1);
    return;
  }
}
