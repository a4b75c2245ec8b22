#include "import/loops.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "sequence/bin_sequence.h"

namespace {

// Tested in this order: "LOOPSTART" must win over "START", "LOOPEND" over "END".
constexpr MarkerKeywordEntry kKeywords[] = {
    {"LOOPSTART", MarkerKeyword::LoopBegin}, {"LOOPEND", MarkerKeyword::LoopEnd},
    {"START", MarkerKeyword::LoopBegin},     {"END", MarkerKeyword::LoopEnd},
    {"LOOPFROM", MarkerKeyword::LoopBegin},  {"LOOPTO", MarkerKeyword::LoopEnd},
};
constexpr std::size_t kLongestKeyword = 9;

// Records are reached through unchecked views (bin::RecordAt) once the caller has
// made sure that every index used lies inside the buffer.
using bin::RecordAt;
using bin::RecordType;

// recordCount as far as the records lie inside both `length` and the buffer.
std::int32_t UsableRecordCount(const ByteBuffer& seq, std::int32_t length) {
  const std::int64_t bytes = std::min<std::int64_t>(length, static_cast<std::int64_t>(seq.size()));
  if (bytes < bin::kHeaderSize) return 0;
  const std::int64_t fit = (bytes - bin::kHeaderSize) / bin::kRecordSize;
  const std::int64_t count = std::clamp<std::int64_t>(bin::RecordCount(seq), 0, fit);
  return static_cast<std::int32_t>(count);
}

void CutAfter(ByteBuffer& seq, std::int32_t& length, std::int32_t recordCount) {
  bin::SetRecordCount(seq, recordCount);
  length = static_cast<std::int32_t>(bin::SequenceLength(recordCount));
  seq.resize(static_cast<std::size_t>(length));
}

// The tick group around the record `marker`: [first, end).
void TickGroupAround(ByteBuffer& seq, std::int32_t recordCount, std::int32_t marker, std::int32_t& first,
                     std::int32_t& end) {
  first = marker;
  while (first > 0 && RecordAt(seq, first).Delta() == 0) --first;
  end = marker + 1;
  while (end < recordCount && RecordAt(seq, end).Delta() == 0) ++end;
}

// Class 1 to 5 of a record in the group, in the order the records are put back.
int ReorderClass(bin::RecordView r, bool beforeMarker, bool isMarker, int whichMarker) {
  if (isMarker) return 3;
  if (beforeMarker) {
    const bool staysAhead = whichMarker == 0 ? bin::IsNoteOff(r) : !bin::IsSoundingNoteOn(r);
    return staysAhead ? 1 : 4;
  }
  return bin::IsNoteOff(r) ? 2 : 5;
}

// The (channel, note) slot of a key; keys that are not note keys share slots,
// which only costs a search.
std::size_t SlotOf(std::uint32_t key) { return ((key >> 4) & 0xFF0u) | (key & 0x0Fu); }

std::uint32_t NoteKey(std::uint8_t noteOnStatus, std::uint8_t note) {
  return static_cast<std::uint32_t>(noteOnStatus) + 256u * note;
}

// Adds the records [from, to), about to be cut after the loop end, to the
// report's cut: their number, their note-ons and their time, by the tempo in
// effect at the loop end and the tempo records among them.
void TallyCut(const ByteBuffer& seq, std::int32_t from, std::int32_t to, ImportReport& report) {
  ImportReport::Cut& cut = report.cut;
  bin::TempoMap tempo = bin::StartTempoMap(bin::Division16(seq), 0, 0.0, report.loop.end.microsPerQuarter);
  std::int64_t ticks = 0;
  for (std::int32_t k = from; k < to; ++k) {
    const bin::RecordView r = RecordAt(seq, k);
    ++cut.records;
    if (bin::IsSoundingNoteOn(r)) ++cut.notes;
    ticks += r.Delta();
    if (r.Is(RecordType::Tempo)) bin::AddTempoChange(tempo, ticks, bin::TempoValue(r.Read()));
  }
  cut.ticks += ticks;
  cut.seconds += bin::TicksToSeconds(tempo, ticks);
}

}  // namespace

std::span<const MarkerKeywordEntry> MarkerKeywords() { return kKeywords; }

MarkerKeyword ClassifyMarker(std::string_view text) {
  // Only the first characters that are not spaces can decide a match.
  char folded[kLongestKeyword];
  std::size_t n = 0;
  for (char ch : text) {
    if (ch == ' ') continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    folded[n++] = ch;
    if (n == kLongestKeyword) break;
  }
  const std::string_view head(folded, n);
  for (const MarkerKeywordEntry& k : kKeywords)
    if (head.starts_with(k.text)) return k.result;
  return MarkerKeyword::None;
}

void AddHeldNote(HeldNoteList& list, std::uint32_t key) {
  if (list.count >= HeldNoteList::kCapacity) {
    for (std::int32_t k = 0; k < HeldNoteList::kDroppedWhenFull; ++k)
      --list.perSlot[SlotOf(list.keys[static_cast<std::size_t>(k)])];
    std::copy(list.keys.begin() + HeldNoteList::kDroppedWhenFull, list.keys.end(), list.keys.begin());
    list.count = HeldNoteList::kCapacity - HeldNoteList::kDroppedWhenFull;
  }
  list.keys[static_cast<std::size_t>(list.count++)] = key;
  ++list.perSlot[SlotOf(key)];
}

void ReleaseHeldNote(HeldNoteList& list, std::uint32_t key) {
  if (list.perSlot[SlotOf(key)] == 0) return;
  auto begin = list.keys.begin();
  auto end = begin + list.count;
  auto found = std::find(begin, end, key);
  if (found == end) return;
  std::copy(found + 1, end, found);
  --list.count;
  --list.perSlot[SlotOf(key)];
}

void RemoveNotesHeldAtStart(const HeldNoteList& snapshot, HeldNoteList& held) {
  auto snapBegin = snapshot.keys.begin();
  auto snapEnd = snapBegin + snapshot.count;
  auto heldBegin = held.keys.begin();
  auto kept = std::remove_if(heldBegin, heldBegin + held.count, [&](std::uint32_t key) {
    if (snapshot.perSlot[SlotOf(key)] == 0 || std::find(snapBegin, snapEnd, key) == snapEnd) return false;
    --held.perSlot[SlotOf(key)];
    return true;
  });
  held.count = static_cast<std::int32_t>(kept - heldBegin);
}

LoopTickMoves ReorderLoopTick(ByteBuffer& sequence, std::int32_t first, std::int32_t count, int whichMarker) {
  LoopTickMoves moves;
  if (first < 0 || count <= 0 ||
      !InBounds(sequence.size(), bin::RecordOffset(first), static_cast<std::int64_t>(bin::kRecordSize) * count))
    return moves;
  std::int32_t marker = -1;
  for (std::int32_t k = 0; k < count; ++k) {
    if (RecordAt(sequence, first + k).Is(RecordType::LoopMarker)) {
      marker = k;
      break;
    }
  }
  if (marker < 0) return moves;

  // A stable partition into the five classes: copy the event bytes out in class
  // order, then write them back over the group's places.
  const auto n = static_cast<std::size_t>(count);
  std::vector<std::uint8_t> classes(n);
  for (std::int32_t k = 0; k < count; ++k) {
    const int cls = ReorderClass(RecordAt(sequence, first + k), k < marker, k == marker, whichMarker);
    classes[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(cls);
    if (cls == 2) ++moves.noteOffsMovedAhead;
    if (cls == 4) ++moves.movedAfter;
  }
  std::vector<std::uint32_t> events;
  events.reserve(n);
  for (std::uint8_t cls = 1; cls <= 5; ++cls)
    for (std::int32_t k = 0; k < count; ++k)
      if (classes[static_cast<std::size_t>(k)] == cls)
        events.push_back(RecordAt(sequence, first + k).Event());
  for (std::int32_t k = 0; k < count; ++k) RecordAt(sequence, first + k).SetEvent(events[static_cast<std::size_t>(k)]);
  return moves;
}

void FixLoopPoints(ByteBuffer& sequence, std::int32_t& length, ImportReport* report) {
  std::int32_t recordCount = UsableRecordCount(sequence, length);
  if (length < bin::kHeaderSize) return;
  if (report != nullptr) report->loopFix.applied = true;

  // First half: the loop-start tick and the loop-end tick.
  int markersSeen = 0;
  for (std::int32_t i = 0; i < recordCount;) {
    if (!RecordAt(sequence, i).Is(RecordType::LoopMarker)) {
      ++i;
      continue;
    }
    std::int32_t groupFirst = 0;
    std::int32_t groupEnd = 0;
    TickGroupAround(sequence, recordCount, i, groupFirst, groupEnd);
    const LoopTickMoves moves = ReorderLoopTick(sequence, groupFirst, groupEnd - groupFirst, markersSeen);
    if (report != nullptr) {
      ImportReport::LoopFix& fix = report->loopFix;
      (markersSeen == 0 ? fix.startNoteOffsMovedAhead : fix.endNoteOffsMovedAhead) += moves.noteOffsMovedAhead;
      (markersSeen == 0 ? fix.startEventsMovedAfter : fix.endNoteOnsDropped) += moves.movedAfter;
      if (markersSeen == 1) {
        // Everything after the loop-end marker goes: the rest of its tick here or below, and the rest.
        std::int32_t marker = groupFirst;
        while (!RecordAt(sequence, marker).Is(RecordType::LoopMarker)) ++marker;
        TallyCut(sequence, marker + 1, recordCount, *report);
      }
    }
    i = groupEnd;
    if (++markersSeen == 1) {
      // Loop start and end on one tick: this group holds the end too, and what
      // follows its second marker is cut.
      std::int32_t second = -1;
      for (std::int32_t k = groupFirst, seen = 0; k < groupEnd && second < 0; ++k)
        if (RecordAt(sequence, k).Is(RecordType::LoopMarker) && ++seen == 2) second = k;
      if (second >= 0) {
        if (report != nullptr) TallyCut(sequence, second + 1, recordCount, *report);
        recordCount = groupEnd;
        break;
      }
    }
    if (markersSeen == 2) {
      recordCount = groupEnd;
      break;
    }
  }
  CutAfter(sequence, length, recordCount);

  // Second half: notes that start inside the loop and still sound at its end get
  // a note-off on the loop-end tick, before the marker.
  HeldNoteList held;
  HeldNoteList snapshot;
  bool startSeen = false;
  for (std::int32_t i = 0; i < recordCount; ++i) {
    const bin::RecordView r = RecordAt(std::as_const(sequence), i);
    if (r.Is(RecordType::Channel)) {
      if (bin::IsSoundingNoteOn(r))
        AddHeldNote(held, NoteKey(r.Status(), r.Data1()));
      else if (bin::IsNoteOff(r))
        ReleaseHeldNote(held, NoteKey(static_cast<std::uint8_t>(r.Status() | 0x10), r.Data1()));
      continue;
    }
    if (!r.Is(RecordType::LoopMarker)) continue;
    if (!startSeen) {
      snapshot = held;
      startSeen = true;
      continue;
    }
    RemoveNotesHeldAtStart(snapshot, held);
    const std::int32_t added = held.count;
    if (report != nullptr) {
      for (std::int32_t k = 0; k < added; ++k) {
        const std::uint32_t key = held.keys[static_cast<std::size_t>(k)];
        report->loopFix.closedNotes.push_back(
            {static_cast<std::uint8_t>(key & 0x0F), static_cast<std::uint8_t>((key >> 8) & 0xFF)});
      }
    }
    const std::int32_t newCount = i + added + 1;
    const bin::Record marker = r.Read();
    // Everything after the marker goes anyway, so the buffer is sized to end with it.
    sequence.resize(static_cast<std::size_t>(bin::SequenceLength(newCount)));
    for (std::int32_t k = 0; k < added; ++k) {
      const bin::MutableRecordView out = RecordAt(sequence, i + k);
      const std::uint32_t key = held.keys[static_cast<std::size_t>(k)];
      out.SetDelta(k == 0 ? marker.deltaTime : 0);
      out.SetEvent(static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>((key >> 8) & 0xFF), 0,
                   RecordType::Channel);
    }
    const bin::MutableRecordView markerRecord = RecordAt(sequence, i + added);
    markerRecord.Write(marker);
    if (added > 0) markerRecord.SetDelta(0);
    recordCount = newCount;
    break;
  }
  CutAfter(sequence, length, recordCount);
}

void SettleLoop(ByteBuffer& sequence, std::int32_t& length, bool fixLoopPoints, ImportReport* report) {
  if (length < bin::kHeaderSize || static_cast<std::uint64_t>(length) > sequence.size()) return;
  if (bin::LoopFlag(sequence) == 0) return;
  if (fixLoopPoints) FixLoopPoints(sequence, length, report);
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
