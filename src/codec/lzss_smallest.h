#pragma once
// The smallest packing of a song in the packed format of lzss.h: an optimal parse
// over every reference the ring allows.
//
// Size: a literal costs 9 bits (its flag bit and its byte), a reference 17 (its
// flag bit and two bytes), whatever its length or distance. The packed song is
// 8 + ceil(bits / 8) bytes, so the parse with the fewest bits is the one with the
// fewest bytes. Any reference shorter than the longest match at a position is
// available too (a prefix of it, same distance), so knowing the longest match at
// every position is enough for an exact shortest-path parse.
//
// Self-contained streams: a reference only reaches bytes this stream has already
// written (distance 1 to min(4096, bytes written)), never the ring's initial
// zeros, so a decoder that starts its ring differently still reads the same song.
// References may overlap their own output (distance below the length).
#include <cstdint>

#include "common/bytes.h"

// Packs `length` bytes of `input` into the fewest bytes the format allows.
// The parse is exact for inputs up to 1 MiB. Longer inputs are parsed one
// 1 MiB segment after another (references still reach back across a segment
// start but never cross a segment end), which costs a few bytes per segment at
// most. The match search is exact except on inputs built to defeat it (it walks
// at most a fixed number of candidates per position), where it may miss a match.
//
// Same conventions as CompressSong: `output` gets the 8-byte header and the stream
// and is sized to the bytes written, which is the result and never more than
// CompressSong's. 0 on failure: a negative length, one beyond the input buffer,
// or a packed size of 2^31 or more. An empty input gives the bare header.
std::int32_t CompressSongSmallest(std::int32_t length, const ByteBuffer& input, ByteBuffer& output);
