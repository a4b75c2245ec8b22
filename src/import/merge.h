#pragma once
// Merging the tracks of a format-1 file into one time-ordered track.
#include <cstdint>

#include "common/bytes.h"
#include "common/messages.h"

inline constexpr int kMergeOk = 0;
inline constexpr int kMergeBadTrack = 224;  // a chunk without "MTrk"
inline constexpr int kMergeNoMThd = 240;
inline constexpr int kMergeBadEvent = 255;   // "Invalid Event at Pos ..." appended
inline constexpr int kMergeTruncated = 253;  // chunks or events past the end of the file (message appended)
inline constexpr int kMergeTooLong = 252;    // an absolute tick beyond 2^31 - 1, or a file too large (message appended)

// Message texts of the merge's own failures.
inline constexpr const char* kMissingTracksText = "The MIDI-File has fewer tracks than its header says!";
inline constexpr const char* kTicksTooLargeText = "The MIDI-File's times are too large!";

// On success `merged` holds a format-0 image with one track at the input's first chunk offset.
// On failure `merged` is empty; kMergeNoMThd and kMergeBadTrack come without a
// message, every other failure appends its own. Reads only the first `length`
// bytes of `file`.
int MergeTracks(const ByteBuffer& file, std::int32_t length, ByteBuffer& merged, Messages& messages);

// One input track while it is merged.
struct TrackCursor {
  std::int32_t chunkStart = 0;     // offset of the "MTrk" tag
  std::int32_t chunkEnd = 0;       // first byte after the chunk
  std::int32_t readPos = 0;        // next unread byte; finished when >= chunkEnd
  std::int32_t nextTime = 0;       // absolute tick of the next unread event
  std::int32_t time = 0;           // absolute tick of the last event consumed
  std::uint8_t status = 0;         // status of the event being copied
  std::uint8_t runningStatus = 0;  // the track's last channel status, 0 at the start
};

// The output side of the merge.
struct MergeWriter {
  std::int32_t writePos = 0;
  std::uint8_t lastStatus = 0;  // last status byte written, 0 at the start
};

// Copy results.
inline constexpr int kCopyWritten = 0;
inline constexpr int kCopySkipped = 1;      // channel prefix, port, end of track: nothing written
inline constexpr int kCopyInvalid = 255;    // bare data byte without running status, or status 0xF1..0xFE
inline constexpr int kCopyTruncated = 253;  // the event runs past `end`

// Copies the event at `cursor.readPos` (its delta time already consumed) to
// `writer.writePos`, growing `merged` when it lacks room. Reads nothing at or
// past `end` (clamped to file.size()). On kCopyInvalid and kCopyTruncated
// nothing is consumed or written.
int CopyTrackEvent(const ByteBuffer& file, std::int32_t end, ByteBuffer& merged, TrackCursor& cursor,
                   MergeWriter& writer);
