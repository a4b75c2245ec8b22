#pragma once
// Merging the tracks of a format-1 file into one time-ordered track.
#include <cstdint>

#include "common/bytes.h"
#include "common/messages.h"

inline constexpr int kMergeOk = 0;
inline constexpr int kMergeBadTrack = 224;    // a chunk without "MTrk"
inline constexpr int kMergeNoMThd = 240;
inline constexpr int kMergeBadEvent = 255;    // "Invalid Event at Pos ..." appended
inline constexpr int kMergeTruncated = 253;   // chunks or events past the end of the file (message appended)

// On success `merged` holds a format-0 image with one track at the input's first chunk offset.
int MergeTracks(const ByteBuffer& file, std::int32_t length, ByteBuffer& merged, Messages& messages);
