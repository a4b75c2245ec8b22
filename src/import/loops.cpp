#include "import/loops.h"

#include <algorithm>
#include <memory>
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

namespace {

// Takes `e` out of its slot's queue, where `olderInSlot` comes before it, and out of the list.
void Unlink(HeldNoteList& list, std::uint16_t e, std::uint16_t olderInSlot) {
  HeldNoteList::Entry& entry = list.entries[e];
  const std::size_t slot = SlotOf(entry.key);
  if (olderInSlot == HeldNoteList::kNone)
    list.slotOldest[slot] = entry.nextInSlot;
  else
    list.entries[olderInSlot].nextInSlot = entry.nextInSlot;
  if (list.slotNewest[slot] == e) list.slotNewest[slot] = olderInSlot;
  if (entry.older == HeldNoteList::kNone)
    list.oldest = entry.newer;
  else
    list.entries[entry.older].newer = entry.newer;
  if (entry.newer == HeldNoteList::kNone)
    list.newest = entry.older;
  else
    list.entries[entry.newer].older = entry.older;
  entry.newer = list.firstFree;
  list.firstFree = e;
  --list.count;
}

}  // namespace

void AddHeldNote(HeldNoteList& list, std::uint32_t key) {
  if (list.count >= HeldNoteList::kCapacity) {
    // The oldest entries leave their slots, where each is the oldest too, and go
    // to the free entries as they are linked: the list starts after them.
    std::uint16_t last = list.oldest;
    for (std::int32_t k = 0;; ++k) {
      const HeldNoteList::Entry& entry = list.entries[last];
      const std::size_t slot = SlotOf(entry.key);
      list.slotOldest[slot] = entry.nextInSlot;
      if (entry.nextInSlot == HeldNoteList::kNone) list.slotNewest[slot] = HeldNoteList::kNone;
      if (k + 1 == HeldNoteList::kDroppedWhenFull) break;
      last = entry.newer;
    }
    const std::uint16_t kept = list.entries[last].newer;  // a full list keeps 64
    list.entries[last].newer = list.firstFree;
    list.firstFree = list.oldest;
    list.oldest = kept;
    list.entries[kept].older = HeldNoteList::kNone;
    list.count -= HeldNoteList::kDroppedWhenFull;
  }
  std::uint16_t e = list.firstFree;
  if (e != HeldNoteList::kNone)
    list.firstFree = list.entries[e].newer;
  else
    e = list.unused++;
  HeldNoteList::Entry& entry = list.entries[e];
  entry.key = key;
  entry.older = list.newest;
  entry.newer = HeldNoteList::kNone;
  entry.nextInSlot = HeldNoteList::kNone;
  if (list.newest == HeldNoteList::kNone)
    list.oldest = e;
  else
    list.entries[list.newest].newer = e;
  list.newest = e;
  const std::size_t slot = SlotOf(key);
  if (list.slotNewest[slot] == HeldNoteList::kNone)
    list.slotOldest[slot] = e;
  else
    list.entries[list.slotNewest[slot]].nextInSlot = e;
  list.slotNewest[slot] = e;
  ++list.count;
}

void ReleaseHeldNote(HeldNoteList& list, std::uint32_t key) {
  std::uint16_t older = HeldNoteList::kNone;
  std::uint16_t e = list.slotOldest[SlotOf(key)];
  while (e != HeldNoteList::kNone && list.entries[e].key != key) {
    older = e;
    e = list.entries[e].nextInSlot;
  }
  if (e != HeldNoteList::kNone) Unlink(list, e, older);
}

bool HoldsNote(const HeldNoteList& list, std::uint32_t key) {
  for (std::uint16_t e = list.slotOldest[SlotOf(key)]; e != HeldNoteList::kNone; e = list.entries[e].nextInSlot)
    if (list.entries[e].key == key) return true;
  return false;
}

std::vector<std::uint32_t> HeldKeys(const HeldNoteList& list) {
  std::vector<std::uint32_t> keys;
  keys.reserve(static_cast<std::size_t>(list.count));
  for (std::uint16_t e = list.oldest; e != HeldNoteList::kNone; e = list.entries[e].newer)
    keys.push_back(list.entries[e].key);
  return keys;
}

void RemoveNotesHeldAtStart(const HeldNoteList& snapshot, HeldNoteList& held) {
  // Oldest first, so that each entry removed is the oldest left of its key.
  for (std::uint16_t e = held.oldest; e != HeldNoteList::kNone;) {
    const std::uint16_t newer = held.entries[e].newer;
    const std::uint32_t key = held.entries[e].key;
    if (HoldsNote(snapshot, key)) ReleaseHeldNote(held, key);
    e = newer;
  }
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
      if (classes[static_cast<std::size_t>(k)] == cls) events.push_back(RecordAt(sequence, first + k).Event());
  for (std::int32_t k = 0; k < count; ++k) RecordAt(sequence, first + k).SetEvent(events[static_cast<std::size_t>(k)]);
  return moves;
}

namespace {

// The loop-point fixing of one list, given its tick groups one after another from
// the first record on (a group: a record with a time step, or the first record,
// and the records after it without one). The first tick with a LoopMarker record
// is the loop-start tick and is reordered as such, the next one after it the
// loop-end tick. The notes of the records up to the loop end are followed as a
// HeldNoteList holds them, in list order: a note-on adds its key, a note-off
// releases the oldest entry of its key, the first marker takes note of the keys
// held, and the second ends the walk; the notes struck inside the loop and still
// held there are the ones the loop end closes.
//
// Following them costs a few steps per note: per (channel, note) slot a count of
// its entries and the index of its last note-on. A release takes the oldest
// entry of its key and a full list drops the oldest entries, so the entries a
// slot holds are always its newest note-ons: at the loop end, the count and the
// last note-on give them (a slot holding several, found going back from the end,
// was not held at the loop start, so they all lie inside the loop). Only a list
// that fills up (256 notes at once) needs the age of every entry: then it is
// built once, going back from there, and followed as a HeldNoteList from then on.
class LoopPointFixing {
 public:
  // The records [first, end) of the next tick group, which holds a LoopMarker
  // record: reordered as the loop-start or the loop-end tick, then followed.
  void TakeMarkerTick(ByteBuffer& sequence, std::int32_t first, std::int32_t end) {
    const LoopTickMoves moves = ReorderLoopTick(sequence, first, end - first, markersSeen_ == 0 ? 0 : 1);
    (markersSeen_ == 0 ? startMoves_ : endMoves_) = moves;
    Follow(sequence, first, end);
  }

  // The records [first, end), whole tick groups that come next in the list, in
  // their order: their notes, and at a LoopMarker record the loop start or end.
  // The caller has made sure they lie inside `sequence`.
  void Follow(const ByteBuffer& sequence, std::int32_t first, std::int32_t end) {
    const std::uint8_t* const records = sequence.data() + bin::kHeaderSize;
    for (std::int32_t k = first; k < end; ++k) {
      const bin::RecordView r(records + static_cast<std::size_t>(k) * bin::kRecordSize);
      if (r.Is(RecordType::Channel)) {
        if (bin::IsSoundingNoteOn(r))
          NoteOn(sequence, SlotOfRecord(r), k);
        else if (bin::IsNoteOff(r))
          NoteOff(SlotOfRecord(r));
        continue;
      }
      if (!r.Is(RecordType::LoopMarker)) continue;
      if (++markersSeen_ == 1) {
        startIndex_ = k;
        for (std::size_t slot = 0; slot < kSlots; ++slot) heldAtStart_[slot] = Holds(slot);
        continue;
      }
      // The loop end; with start and end on one tick, the start tick's second marker.
      endIndex_ = k;
      Close(sequence);
      return;
    }
  }

  bool EndSeen() const { return markersSeen_ > 1; }

  // Ends the fixing of a list of `recordCount` records: before the loop-end
  // marker, on its tick, a note-off (velocity-0 note-on) for each note to close,
  // and the list cut after the marker. Returns the index of the loop start when
  // the list now ends with its loop end, else -1.
  std::int32_t Finish(ByteBuffer& sequence, std::int32_t& length, std::int32_t recordCount, ImportReport* report) {
    if (report != nullptr) {
      ImportReport::LoopFix& fix = report->loopFix;
      fix.applied = true;
      fix.startNoteOffsMovedAhead += startMoves_.noteOffsMovedAhead;
      fix.startEventsMovedAfter += startMoves_.movedAfter;
      fix.endNoteOffsMovedAhead += endMoves_.noteOffsMovedAhead;
      fix.endNoteOnsDropped += endMoves_.movedAfter;
    }
    if (!EndSeen()) {
      CutAfter(sequence, length, recordCount);
      return -1;
    }
    // Everything after the loop-end marker goes: the rest of its tick and the rest.
    if (report != nullptr) {
      TallyCut(sequence, endIndex_ + 1, recordCount, *report);
      for (const std::uint32_t key : closing_)
        report->loopFix.closedNotes.push_back(
            {static_cast<std::uint8_t>(key & 0x0F), static_cast<std::uint8_t>((key >> 8) & 0xFF)});
    }
    const auto added = static_cast<std::int32_t>(closing_.size());
    const std::int32_t newCount = endIndex_ + added + 1;
    const bin::Record marker = RecordAt(std::as_const(sequence), endIndex_).Read();
    // Everything after the marker goes anyway, so the buffer is sized to end with it.
    sequence.resize(static_cast<std::size_t>(bin::SequenceLength(newCount)));
    for (std::int32_t k = 0; k < added; ++k) {
      const bin::MutableRecordView out = RecordAt(sequence, endIndex_ + k);
      const std::uint32_t key = closing_[static_cast<std::size_t>(k)];
      out.SetDelta(k == 0 ? marker.deltaTime : 0);
      out.SetEvent(static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>((key >> 8) & 0xFF), 0,
                   RecordType::Channel);
    }
    const bin::MutableRecordView markerRecord = RecordAt(sequence, endIndex_ + added);
    markerRecord.Write(marker);
    if (added > 0) markerRecord.SetDelta(0);
    CutAfter(sequence, length, newCount);
    return startIndex_;
  }

 private:
  static constexpr std::size_t kSlots = 16 * 256;

  // The (channel, note) slot of a channel record, and the note key of a slot.
  static std::size_t SlotOfRecord(bin::RecordView r) {
    return (static_cast<std::size_t>(r.Data1()) << 4) | (r.Status() & 0x0Fu);
  }
  static std::uint32_t KeyOf(std::size_t slot) {
    return NoteKey(static_cast<std::uint8_t>(0x90 | (slot & 0x0F)), static_cast<std::uint8_t>(slot >> 4));
  }

  bool Holds(std::size_t slot) const { return everyEntry_ ? HoldsNote(list_, KeyOf(slot)) : count_[slot] != 0; }

  void NoteOn(const ByteBuffer& sequence, std::size_t slot, std::int32_t index) {
    if (!everyEntry_ && held_ == HeldNoteList::kCapacity) FollowEveryEntry(sequence, index);
    if (everyEntry_) {
      AddHeldNote(list_, KeyOf(slot));
      return;
    }
    ++count_[slot];
    lastNoteOn_[slot] = index;
    ++held_;
  }

  void NoteOff(std::size_t slot) {
    if (everyEntry_) {
      ReleaseHeldNote(list_, KeyOf(slot));
    } else if (count_[slot] != 0) {
      --count_[slot];
      --held_;
    }
  }

  // The note-ons of the entries held, oldest first, found going back from the
  // record before `before`: each slot's newest ones, as many as it holds; with
  // `skipHeldAtStart`, none of a slot held at the loop start.
  std::vector<std::int32_t> EntriesBackFrom(const ByteBuffer& sequence, std::int32_t before, bool skipHeldAtStart) {
    std::vector<std::int32_t> found;
    std::vector<std::uint16_t> wanted(kSlots, 0);
    std::int32_t missing = 0;
    for (std::size_t s = 0; s < kSlots; ++s) {
      if (count_[s] == 0 || (skipHeldAtStart && heldAtStart_[s])) continue;
      found.push_back(lastNoteOn_[s]);
      wanted[s] = static_cast<std::uint16_t>(count_[s] - 1);
      missing += wanted[s];
    }
    for (std::int32_t k = before - 1; k >= 0 && missing > 0; --k) {
      const bin::RecordView r = RecordAt(sequence, k);
      if (!bin::IsSoundingNoteOn(r)) continue;
      const std::size_t s = SlotOfRecord(r);
      // The slot's newest note-on is found already.
      if (wanted[s] == 0 || k == lastNoteOn_[s]) continue;
      found.push_back(k);
      --wanted[s];
      --missing;
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // The list is full: from here on every entry is followed in age order.
  void FollowEveryEntry(const ByteBuffer& sequence, std::int32_t before) {
    for (const std::int32_t k : EntriesBackFrom(sequence, before, false))
      AddHeldNote(list_, KeyOf(SlotOfRecord(RecordAt(sequence, k))));
    everyEntry_ = true;
  }

  // The loop end: the keys of the notes struck inside the loop and still held.
  void Close(const ByteBuffer& sequence) {
    if (everyEntry_) {
      for (const std::uint32_t key : HeldKeys(list_))
        if (!heldAtStart_[SlotOf(key)]) closing_.push_back(key);
      return;
    }
    for (const std::int32_t k : EntriesBackFrom(sequence, endIndex_, true))
      closing_.push_back(KeyOf(SlotOfRecord(RecordAt(sequence, k))));
  }

  std::array<std::uint16_t, kSlots> count_{};      // entries per slot
  std::array<std::int32_t, kSlots> lastNoteOn_{};  // index of the slot's newest note-on
  std::int32_t held_ = 0;                          // entries in all
  bool everyEntry_ = false;                        // the list filled up: followed in list_
  HeldNoteList list_;
  std::array<bool, kSlots> heldAtStart_{};
  int markersSeen_ = 0;
  std::int32_t startIndex_ = -1;
  std::int32_t endIndex_ = -1;
  LoopTickMoves startMoves_;
  LoopTickMoves endMoves_;
  std::vector<std::uint32_t> closing_;  // the keys the loop end closes, oldest first
};

// FixLoopPoints; the index of the loop start when the list now ends with its loop
// end, else -1. The list goes by in stretches of at most kStretch records that
// stay in cache between the look for a marker and the walk: up to the tick of the
// next marker in one walk, that tick by itself.
std::int32_t FixTickByTick(ByteBuffer& sequence, std::int32_t& length, ImportReport* report) {
  constexpr std::int32_t kStretch = 2048;
  const std::int32_t recordCount = UsableRecordCount(sequence, length);
  if (length < bin::kHeaderSize) return -1;
  const auto fixing = std::make_unique<LoopPointFixing>();
  auto at = [&sequence](std::int32_t k) { return RecordAt(std::as_const(sequence), k); };
  // The first record of the tick of record k, and the first after it.
  auto tickStart = [&](std::int32_t k, std::int32_t from) {
    while (k > from && k < recordCount && at(k).Delta() == 0) --k;
    return k;
  };
  auto tickEnd = [&](std::int32_t k) {
    for (++k; k < recordCount && at(k).Delta() == 0;) ++k;
    return k;
  };
  // `from` is always the first record of a tick.
  for (std::int32_t from = 0; from < recordCount && !fixing->EndSeen();) {
    const std::int32_t stop = std::min(recordCount, from + kStretch);
    std::int32_t marker = from;
    while (marker < stop && !at(marker).Is(RecordType::LoopMarker)) ++marker;
    if (marker == stop) {
      // No marker: its ticks in one walk, but for the last one if it goes on past the stretch.
      const std::int32_t end = tickStart(stop, from);
      if (end > from) {
        fixing->Follow(sequence, from, end);
        from = end;
        continue;
      }
      // One tick longer than the stretch: the rest of it, up to its marker if it has one.
      while (marker < recordCount && at(marker).Delta() == 0 && !at(marker).Is(RecordType::LoopMarker)) ++marker;
      if (marker == recordCount || at(marker).Delta() != 0) {
        fixing->Follow(sequence, from, marker);
        from = marker;
        continue;
      }
    }
    // The ticks before the marker's, then the marker's tick by itself.
    const std::int32_t first = tickStart(marker, from);
    const std::int32_t end = tickEnd(marker);
    fixing->Follow(sequence, from, first);
    fixing->TakeMarkerTick(sequence, first, end);
    from = end;
  }
  return fixing->Finish(sequence, length, recordCount, report);
}

}  // namespace

void FixLoopPoints(ByteBuffer& sequence, std::int32_t& length, ImportReport* report) {
  FixTickByTick(sequence, length, report);
}

void SettleLoop(ByteBuffer& sequence, std::int32_t& length, bool fixLoopPoints, ImportReport* report) {
  if (length < bin::kHeaderSize || static_cast<std::uint64_t>(length) > sequence.size()) return;
  if (bin::LoopFlag(sequence) == 0) return;
  // A fixed list that ends with its loop end holds no marker between its two.
  if (fixLoopPoints) {
    const std::int32_t start = FixTickByTick(sequence, length, report);
    if (start >= 0) {
      bin::SetLoopStart(sequence, start);
      return;
    }
  }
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
