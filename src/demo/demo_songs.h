#pragma once
// The songs of the demo library, composed by code: 56 short pieces, each in an FM
// and a GM rendering, with loops, tempo changes, controllers and drums.
#include "common/bytes.h"

inline constexpr int kDemoSongs = 112;
inline constexpr int kDemoPieces = 56;

// The unpacked BIN sequence of demo song `id` (0 to 111), as the library holds it
// packed. Ids 0 to 55 are the FM renderings, 56 to 111 the GM renderings of the
// same pieces. An id outside 0 to 111 gives an empty buffer.
ByteBuffer DemoSong(int id);

// The example MIDI file of the demo: song 60 exported as the tool exports songs, its
// loop between loop markers and written out twice, to try an import on.
inline constexpr int kDemoExampleSong = 60;
ByteBuffer DemoExampleMidi();
