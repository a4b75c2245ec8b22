#pragma once
// The smallest packing of a song in the packed format of lzss.h: a near-optimal
// parse over the references the ring allows (on songs within 1 % of the fewest
// bytes the format allows, about 0.25 % on average).
//
// Size: a literal costs 9 bits (its flag bit and its byte), a reference 17 (its
// flag bit and two bytes), whatever its length or distance. The packed song is
// 8 + ceil(bits / 8) bytes, so the parse with the fewest bits is the one with the
// fewest bytes. Any reference shorter than the longest match at a position is
// available too (a prefix of it, same distance), so knowing the longest match at
// every position is enough for an exact shortest-path parse; the parse is that
// exact shortest path, over the matches the search finds.
//
// Self-contained streams: a reference only reaches bytes this stream has already
// written (distance 1 to min(4096, bytes written)), never the ring's initial
// zeros, so a decoder that starts its ring differently still reads the same song.
// References may overlap their own output (distance below the length).
#include <cstdint>

#include "common/bytes.h"

// Packs `length` bytes of `input` into nearly the fewest bytes the format allows.
// The parse is exact over the matches found, for inputs up to 1 MiB. Longer
// inputs are parsed one 1 MiB segment after another (references still reach
// back across a segment start but never cross a segment end), which costs a few
// bytes per segment at most. The match search trades a little size for speed in
// three ways: on inputs built to defeat it (it walks at most a fixed number of
// candidates per position); in long repeats, which it enters only once in 2560
// bytes, so that a string repeated there may be found only up to 2560 bytes less
// far back than the ring allows; and where the last match's distance still gives
// 16 or 17 bytes, which it takes without looking for a longer match elsewhere.
//
// Same conventions as CompressSong: `output` gets the 8-byte header and the stream
// and is sized to the bytes written, which is the result and never more than
// CompressSong's. 0 on failure: a negative length, one beyond the input buffer,
// or a packed size of 2^31 or more. An empty input gives the bare header.
std::int32_t CompressSongSmallest(std::int32_t length, const ByteBuffer& input, ByteBuffer& output);
