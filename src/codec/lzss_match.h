#pragma once
// An LZSS encoder that searches for matches, for packing our own songs (the demo
// library) densely. Its output is an ordinary packed song: DecompressSong restores
// the input from it.
#include <cstdint>

#include "common/bytes.h"

// Packs `length` bytes of `input` with back-references into the 4096-byte ring
// (lengths 3 to 18), including references into the ring's initial zeros. Same
// conventions as CompressSong: `output` gets the 8-byte header and the stream and
// is sized to the bytes written, which is the result; 0 on failure (a negative
// length, one beyond the input buffer, or a packed size of 2^31 or more).
std::int32_t CompressSongWithMatches(std::int32_t length, const ByteBuffer& input, ByteBuffer& output);
