#pragma once
// Merging the tracks of a format-1 file into one time-ordered track.
#include <cstdint>

#include "common/bytes.h"
#include "common/messages.h"
#include "import/import_texts.h"

// Results of the merge; the numbers are those the import has always used.
enum class MergeResult : int {
  Ok = 0,
  BadTrack = 224,   // a chunk without "MTrk" (no message)
  NoMThd = 240,     // the file does not start with "MThd" (no message)
  TooLong = 252,    // an absolute tick beyond 2^31 - 1, or a file too large (message appended)
  Truncated = 253,  // chunks or events past the end of the file (message appended)
  BadEvent = 255,   // "Invalid Event at Pos ..." appended
};

// On success `merged` holds a format-0 image with one track at the input's first chunk offset.
// On failure `merged` is empty; NoMThd and BadTrack come without a message, every
// other failure appends its own. Reads only the first `length` bytes of `file`.
MergeResult MergeTracks(const ByteBuffer& file, std::int32_t length, ByteBuffer& merged, Messages& messages);

class RecordWriter;

// The single-pass import of a format-1 file: the same walk as MergeTracks, with
// every event that the merged image would hold handed straight to `records`
// (and its end of track on the latest tick), so no image is written and read
// again. The same checks, results and messages as MergeTracks.
MergeResult MergeTracksToRecords(const ByteBuffer& file, std::int32_t length, RecordWriter& records,
                                 Messages& messages);

// One input track while it is merged.
struct TrackCursor {
  std::int32_t chunkStart = 0;     // offset of the "MTrk" tag
  std::int32_t chunkEnd = 0;       // first byte after the chunk
  std::int32_t readPos = 0;        // next unread byte; finished when >= chunkEnd
  std::int32_t nextTime = 0;       // absolute tick of the next unread event
  std::int32_t time = 0;           // absolute tick of the last event consumed
  std::int32_t nextDeltaBytes = 0;  // bytes of the delta time at readPos, once read (0: not yet)
  std::uint8_t status = 0;         // status of the event being copied
  std::uint8_t runningStatus = 0;  // the track's last channel status, 0 at the start
};

// The output side of the merge.
struct MergeWriter {
  std::int32_t writePos = 0;
  std::uint8_t lastStatus = 0;  // last status byte written, 0 at the start
};

// Results of copying one event.
enum class CopyResult : int {
  Written = 0,
  Skipped = 1,      // channel prefix, port, end of track: nothing written
  TooLarge = 252,   // the merged image would pass 2^31 - 1 bytes
  Truncated = 253,  // the event runs past `end`
  Invalid = 255,    // bare data byte without running status, or status 0xF1..0xFE
};

// Copies the event at `cursor.readPos` (its delta time already consumed) to
// `writer.writePos`, growing `merged` when it lacks room. Reads nothing at or
// past `end` (clamped to file.size()). On Invalid, Truncated and TooLarge nothing
// is consumed or written.
CopyResult CopyTrackEvent(const ByteBuffer& file, std::int32_t end, ByteBuffer& merged, TrackCursor& cursor,
                          MergeWriter& writer);
