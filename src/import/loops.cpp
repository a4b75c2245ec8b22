#include "import/loops.h"

#include <algorithm>
#include <cstring>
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

// Records are reached through raw pointers once the caller has made sure that
// every index used lies inside the buffer.
std::uint8_t* RecordAt(ByteBuffer& seq, std::int64_t index) { return seq.data() + bin::RecordOffset(index); }
std::int32_t DeltaOf(const std::uint8_t* record) { return static_cast<std::int32_t>(GetU32LE(record)); }
std::uint8_t TypeOf(const std::uint8_t* record) { return record[bin::kRecordTypeField]; }
std::uint8_t StatusOf(const std::uint8_t* record) { return record[bin::kEventBytesField]; }

bool IsNoteOff(const std::uint8_t* r) {
  if (TypeOf(r) != Channel) return false;
  const int kind = StatusOf(r) & 0xF0;
  return kind == 0x80 || (kind == 0x90 && r[bin::kEventBytesField + 2] == 0);
}
bool IsNoteOn(const std::uint8_t* r) {
  return TypeOf(r) == Channel && (StatusOf(r) & 0xF0) == 0x90 && r[bin::kEventBytesField + 2] != 0;
}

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
  while (first > 0 && DeltaOf(RecordAt(seq, first)) == 0) --first;
  end = marker + 1;
  while (end < recordCount && DeltaOf(RecordAt(seq, end)) == 0) ++end;
}

// Class 1 to 5 of a record in the group, in the order the records are put back.
int ReorderClass(const std::uint8_t* r, bool beforeMarker, bool isMarker, int whichMarker) {
  if (isMarker) return 3;
  if (beforeMarker) {
    const bool staysAhead = whichMarker == 0 ? IsNoteOff(r) : !IsNoteOn(r);
    return staysAhead ? 1 : 4;
  }
  return IsNoteOff(r) ? 2 : 5;
}

// The (channel, note) slot of a key; keys that are not note keys share slots,
// which only costs a search.
std::size_t SlotOf(std::uint32_t key) { return ((key >> 4) & 0xFF0u) | (key & 0x0Fu); }

std::uint32_t NoteKey(std::uint8_t noteOnStatus, std::uint8_t note) {
  return static_cast<std::uint32_t>(noteOnStatus) + 256u * note;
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

void ReorderLoopTick(ByteBuffer& sequence, std::int32_t first, std::int32_t count, int whichMarker) {
  if (first < 0 || count <= 0 ||
      !InBounds(sequence.size(), bin::RecordOffset(first), static_cast<std::int64_t>(bin::kRecordSize) * count))
    return;
  std::int32_t marker = -1;
  for (std::int32_t k = 0; k < count; ++k) {
    if (TypeOf(RecordAt(sequence, first + k)) == LoopMarker) {
      marker = k;
      break;
    }
  }
  if (marker < 0) return;

  // A stable partition into the five classes: copy the event bytes out in class
  // order, then write them back over the group's places.
  const auto n = static_cast<std::size_t>(count);
  std::vector<std::uint8_t> classes(n);
  for (std::int32_t k = 0; k < count; ++k)
    classes[static_cast<std::size_t>(k)] =
        static_cast<std::uint8_t>(ReorderClass(RecordAt(sequence, first + k), k < marker, k == marker, whichMarker));
  std::vector<std::uint32_t> events;
  events.reserve(n);
  for (std::uint8_t cls = 1; cls <= 5; ++cls)
    for (std::int32_t k = 0; k < count; ++k)
      if (classes[static_cast<std::size_t>(k)] == cls)
        events.push_back(GetU32LE(RecordAt(sequence, first + k) + bin::kEventBytesField));
  for (std::int32_t k = 0; k < count; ++k)
    PutU32LE(RecordAt(sequence, first + k) + bin::kEventBytesField, events[static_cast<std::size_t>(k)]);
}

void FixLoopPoints(ByteBuffer& sequence, std::int32_t& length) {
  std::int32_t recordCount = UsableRecordCount(sequence, length);
  if (length < bin::kHeaderSize) return;

  // First half: the loop-start tick and the loop-end tick.
  int markersSeen = 0;
  for (std::int32_t i = 0; i < recordCount;) {
    if (TypeOf(RecordAt(sequence, i)) != LoopMarker) {
      ++i;
      continue;
    }
    std::int32_t groupFirst = 0;
    std::int32_t groupEnd = 0;
    TickGroupAround(sequence, recordCount, i, groupFirst, groupEnd);
    ReorderLoopTick(sequence, groupFirst, groupEnd - groupFirst, markersSeen);
    i = groupEnd;
    if (++markersSeen == 2) {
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
    const std::uint8_t* r = RecordAt(sequence, i);
    const std::uint8_t type = TypeOf(r);
    if (type == Channel) {
      const std::uint8_t note = r[bin::kEventBytesField + 1];
      if (IsNoteOn(r))
        AddHeldNote(held, NoteKey(StatusOf(r), note));
      else if (IsNoteOff(r))
        ReleaseHeldNote(held, NoteKey(static_cast<std::uint8_t>(StatusOf(r) | 0x10), note));
      continue;
    }
    if (type != LoopMarker) continue;
    if (!startSeen) {
      snapshot = held;
      startSeen = true;
      continue;
    }
    RemoveNotesHeldAtStart(snapshot, held);
    const std::int32_t added = held.count;
    const std::int32_t newCount = i + added + 1;
    const std::int32_t markerDelta = DeltaOf(r);
    std::uint8_t markerBytes[bin::kRecordSize];
    std::memcpy(markerBytes, r, sizeof markerBytes);
    // Everything after the marker goes anyway, so the buffer is sized to end with it.
    sequence.resize(static_cast<std::size_t>(bin::SequenceLength(newCount)));
    for (std::int32_t k = 0; k < added; ++k) {
      std::uint8_t* out = RecordAt(sequence, i + k);
      const std::uint32_t key = held.keys[static_cast<std::size_t>(k)];
      PutU32LE(out, static_cast<std::uint32_t>(k == 0 ? markerDelta : 0));
      out[4] = static_cast<std::uint8_t>(key & 0xFF);
      out[5] = static_cast<std::uint8_t>((key >> 8) & 0xFF);
      out[6] = 0;
      out[7] = Channel;
    }
    std::uint8_t* marker = RecordAt(sequence, i + added);
    std::memcpy(marker, markerBytes, sizeof markerBytes);
    if (added > 0) PutU32LE(marker, 0);
    recordCount = newCount;
    break;
  }
  CutAfter(sequence, length, recordCount);
}

void SettleLoop(ByteBuffer& sequence, std::int32_t& length, bool fixLoopPoints) {
  if (length < bin::kHeaderSize || static_cast<std::uint64_t>(length) > sequence.size()) return;
  if (bin::LoopFlag(sequence) == 0) return;
  if (fixLoopPoints) FixLoopPoints(sequence, length);
  const std::int32_t recordCount = UsableRecordCount(sequence, length);
  bool startFound = false;
  for (std::int32_t i = 0; i < recordCount; ++i) {
    if (TypeOf(RecordAt(sequence, i)) != LoopMarker) continue;
    if (!startFound) {
      bin::SetLoopStart(sequence, i);
      startFound = true;
      continue;
    }
    CutAfter(sequence, length, i + 1);
    return;
  }
}
