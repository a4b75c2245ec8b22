#pragma once
// Loop markers on import and the loop-point fixing of a finished list.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "import/import_report.h"

enum class MarkerKeyword { None, LoopBegin, LoopEnd };

struct LoopReadState {
  bool loopOpen = false;
  std::int32_t loopStartIndex = -1;
  // The loop is chosen apart from the file: controller 111 and keyword markers
  // make no loop points and no records.
  bool ignoreLoopMarkers = false;
};

// The marker texts that make loop points: a marker whose text, spaces removed and
// upper-cased, begins with one of them; tested in this order.
struct MarkerKeywordEntry {
  std::string_view text;
  MarkerKeyword result;
};
std::span<const MarkerKeywordEntry> MarkerKeywords();

// Spaces removed, upper-cased, then the keyword table in its order.
MarkerKeyword ClassifyMarker(std::string_view text);

// The notes sounding at one point of the list, oldest first: key = note-on status
// 0x9n + 256 * note. Holds at most 256 keys; adding to a full list first drops its
// 192 oldest keys. Beside the list in age order, the entries of each (channel,
// note) slot are queued oldest first, so that a release finds its entry at the
// head of its slot's queue: adding and releasing cost a few steps however many
// notes sound. (Keys that are not note keys share slots, which only costs a walk
// along the slot's queue.)
struct HeldNoteList {
  static constexpr std::int32_t kCapacity = 256;
  static constexpr std::int32_t kDroppedWhenFull = 192;
  static constexpr std::uint16_t kNone = 0xFFFF;
  static constexpr std::size_t kSlots = 16 * 256;
  struct Entry {
    std::uint32_t key = 0;
    std::uint16_t older = kNone;       // the next older entry of the list
    std::uint16_t newer = kNone;       // the next newer entry; of a free entry, the next free one
    std::uint16_t nextInSlot = kNone;  // the next newer entry of its slot
  };
  std::int32_t count = 0;
  std::uint16_t oldest = kNone;
  std::uint16_t newest = kNone;
  std::uint16_t firstFree = kNone;  // entries given back, linked by `newer`
  std::uint16_t unused = 0;         // the entries from here on were never taken
  std::array<Entry, kCapacity> entries{};
  std::array<std::uint16_t, kSlots> slotOldest = Unlinked();
  std::array<std::uint16_t, kSlots> slotNewest = Unlinked();

  static constexpr std::array<std::uint16_t, kSlots> Unlinked() {
    std::array<std::uint16_t, kSlots> none{};
    none.fill(kNone);
    return none;
  }
};
void AddHeldNote(HeldNoteList& list, std::uint32_t key);
// Removes the oldest entry equal to `key`, if there is one.
void ReleaseHeldNote(HeldNoteList& list, std::uint32_t key);
// Whether an entry equals `key`.
bool HoldsNote(const HeldNoteList& list, std::uint32_t key);
// The keys, oldest first.
std::vector<std::uint32_t> HeldKeys(const HeldNoteList& list);
// Removes from `held` every entry whose key occurs anywhere in `snapshot`.
void RemoveNotesHeldAtStart(const HeldNoteList& snapshot, HeldNoteList& held);

// What one ReorderLoopTick moved across the marker.
struct LoopTickMoves {
  std::int32_t noteOffsMovedAhead = 0;  // note-offs that stood after the marker (class 2)
  std::int32_t movedAfter = 0;          // records that stood before it and now follow it (class 4)
};

// Reorders the records [first, first + count) of one tick group in place;
// whichMarker 0 for the loop-start group, 1 for the loop-end group. Only the four
// event bytes of each record move; the delta times stay where they are. A group
// without a LoopMarker record, or one that does not lie inside the buffer, is left alone.
LoopTickMoves ReorderLoopTick(ByteBuffer& sequence, std::int32_t first, std::int32_t count, int whichMarker);

// Settles the marker ticks and ends hanging notes, on a compacted sequence with
// loopFlag 1; changes its records, recordCount and length in place. With a
// report, fills its loopFix and adds what it cuts to its cut (the tempo at the
// loop end taken from report->loop.end).
void FixLoopPoints(ByteBuffer& sequence, std::int32_t& length, ImportReport* report = nullptr);

// The loop step of a finished import: nothing when loopFlag is 0; otherwise
// FixLoopPoints when `fixLoopPoints` is on, then loopStart = index of the first
// LoopMarker record and the list cut right after the second one. With a report,
// as FixLoopPoints.
void SettleLoop(ByteBuffer& sequence, std::int32_t& length, bool fixLoopPoints, ImportReport* report = nullptr);
