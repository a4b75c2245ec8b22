#pragma once
// Deterministic generated inputs for the benchmarks.
#include <cstdint>

#include "common/bytes.h"

// A BIN sequence of `records` records (at least 4): notes, controllers, program
// changes and tempo changes, with a loop from record 1 to the second last record.
ByteBuffer MakeBinSong(std::int64_t records);

// A BIN sequence of `notes` notes at division 480 in 4/4, every one paired with its
// note-off: chords and runs on fifteen channels and the drum channel, a program
// per channel, controllers and pitch bends between the notes, a tempo change every
// 32 bars. With `withLoop`, loop markers at bar 5 and at the end. With `repeatBars`
// above 0 the notes repeat a phrase of that many bars over and over (the loop
// suggestions' best case); with 0 they never repeat.
ByteBuffer MakeNoteSong(std::int64_t notes, bool withLoop, int repeatBars = 0);

// A packed song (header and stream) whose LZSS stream mixes literals and ring
// references and unpacks to about `outputBytes` bytes.
ByteBuffer MakePackedWithReferences(std::int64_t outputBytes);

// A format-1 file with `tracks` tracks and `events` channel events in all, spread
// evenly. With `sharedTicks` every track has its events on the same ticks;
// without it no two tracks ever share a tick.
ByteBuffer MakeMultiTrackFile(int tracks, std::int64_t events, bool sharedTicks);

// What MakeSongLikeFile wrote.
struct SongLikeShape {
  std::int64_t channelEvents = 0;  // channel messages in all tracks
  std::int64_t runningStatus = 0;  // of them, written without their status byte
  std::int64_t noteOffs8n = 0;     // note-offs written as 0x8n
  std::int64_t noteOffs9n = 0;     // note-offs written as 0x9n with velocity 0
  std::int64_t bars = 0;
};

// A format-1 file of 16 tracks shaped like a real song, with `events` channel
// events or a few hundred more (whole bars, and the one after the loop end): track 0 the conductor (track name,
// time signature, tempo changes, a "loopStart" marker after a three-bar intro and
// a "loopEnd" marker a bar before the end), tracks 1 to 15 one instrument each
// on its own rhythm (eighths, triplets, dotted and swung notes, chords, pads held
// across bars and across both loop points, drums on channel 10), with program
// changes per section, controllers, sustain pedal and runs of pitch bends. The
// events are written as a sequencer writes them: running status wherever the
// status repeats (64 to 71 % of the channel events), note-offs as 0x8n on some
// tracks and as 0x9n velocity 0 on the others.
ByteBuffer MakeSongLikeFile(std::int64_t events, SongLikeShape* shape = nullptr);

enum class GroupPlace { None, LoopStart, LoopEnd };

// A one-track format-1 file with a loop ("loopStart" and "loopEnd" markers) and
// `events` channel events. With GroupPlace::None the events are spread over the
// ticks of an ordinary song; otherwise all but a few of them share the tick of the
// loop start or of the loop end, with the marker in the middle of the group.
ByteBuffer MakeLoopSongFile(std::int64_t events, GroupPlace place);
