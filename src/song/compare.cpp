/*
 * Turns two sequences into comparable facts and reduces them to flags for what differs.
 * CompareSong reads each side independently, so one unreadable side leaves the other's facts
 * intact; ChangesOf then needs only those facts.
 */
#include "song/compare.h"

#include "song/song.h"

namespace song {

namespace {

std::optional<SongFacts> FactsOf(const std::optional<ByteBuffer>& sequence, std::int32_t beatsPerBar) {
  if (!sequence) return std::nullopt;
  const SongResult read = BuildSong(*sequence);
  if (!read.ok()) return std::nullopt;
  return ComputeFacts(read.song, beatsPerBar);
}

// Position by position is enough because ComputeFacts lists channels in ascending number; how many
// messages each holds plays no part.
bool SameChannels(const SongFacts& a, const SongFacts& b) {
  if (a.channels.size() != b.channels.size()) return false;
  for (std::size_t i = 0; i < a.channels.size(); ++i)
    if (a.channels[i].channel != b.channels[i].channel) return false;
  return true;
}

}  // namespace

SongSides CompareSong(int id, const std::optional<ByteBuffer>& a, const std::optional<ByteBuffer>& b,
                      std::int32_t beatsPerBar) {
  return SongSides{id, FactsOf(a, beatsPerBar), FactsOf(b, beatsPerBar)};
}

SongChanges ChangesOf(const SongSides& sides) {
  SongChanges changes;
  if (!sides.a || !sides.b) {
    changes.unreadable = true;
    return changes;
  }
  const SongFacts& a = *sides.a;
  const SongFacts& b = *sides.b;
  // The has_value test comes first: once it finds both sides alike, a.loop being set means b.loop
  // can be dereferenced too.
  changes.loop = a.loop.has_value() != b.loop.has_value() ||
                 (a.loop && (a.loop->startTick != b.loop->startTick || a.loop->endTick != b.loop->endTick));
  changes.length = a.durationTicks != b.durationTicks;
  changes.records = a.records.total != b.records.total;
  changes.channels = !SameChannels(a, b);
  return changes;
}

}  // namespace song
