#pragma once
// Loop markers on import and the loop-point fixing of a finished list.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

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
// 192 oldest keys.
struct HeldNoteList {
  static constexpr std::int32_t kCapacity = 256;
  static constexpr std::int32_t kDroppedWhenFull = 192;
  std::array<std::uint32_t, kCapacity> keys{};
  std::int32_t count = 0;
  // How many entries fall on each (channel, note) slot: a release of a note that
  // is not held needs no search of the list.
  std::array<std::uint16_t, 16 * 256> perSlot{};
};
void AddHeldNote(HeldNoteList& list, std::uint32_t key);
// Removes the oldest entry equal to `key`, if there is one.
void ReleaseHeldNote(HeldNoteList& list, std::uint32_t key);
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
