#pragma once
// Deterministic generated inputs for the benchmarks.
#include <cstdint>

#include "common/bytes.h"

// A BIN sequence of `records` records (at least 4): notes, controllers, program
// changes and tempo changes, with a loop from record 1 to the second last record.
ByteBuffer MakeBinSong(std::int64_t records);

// A packed song (header and stream) whose LZSS stream mixes literals and ring
// references and unpacks to about `outputBytes` bytes.
ByteBuffer MakePackedWithReferences(std::int64_t outputBytes);

// A format-1 file with `tracks` tracks and `events` channel events in all, spread
// evenly. With `sharedTicks` every track has its events on the same ticks;
// without it no two tracks ever share a tick.
ByteBuffer MakeMultiTrackFile(int tracks, std::int64_t events, bool sharedTicks);

enum class GroupPlace { None, LoopStart, LoopEnd };

// A one-track format-1 file with a loop ("loopStart" and "loopEnd" markers) and
// `events` channel events. With GroupPlace::None the events are spread over the
// ticks of an ordinary song; otherwise all but a few of them share the tick of the
// loop start or of the loop end, with the marker in the middle of the group.
ByteBuffer MakeLoopSongFile(std::int64_t events, GroupPlace place);
