#include "import/merge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "import/record_writer.h"
#include "import/smf_event.h"
#include "sequence/bin_to_mid.h"

// The merge walks the tracks in the merged order: every event by its absolute
// tick, events on one tick grouped by track in ascending track order, and within
// a track in file order. The due tracks come out of a tournament tree keyed by
// (next tick, track index), so each event costs log(tracks) comparisons and only
// the tracks with an event on a tick are touched. The walk hands every event to a
// sink: the image sink writes the merged format-0 track (MergeTracks), the record
// sink the import's BIN records (MergeTracksToRecords), in the same single pass.
//
// The merged track's delta times: an event written lies `time - last written
// time` after the one before; a skipped meta event writes nothing, so its time
// goes to the next event written, and the end of track lies at the latest tick of
// any event, skipped ones included.
//
// Room for the image: the merged header and chunk header take no more bytes
// than the input's header and first chunk header. A copied event gains at most
// its status byte; its delta is never longer than its own delta in the input,
// except after skipped meta events of its track, whose four or more input bytes
// pay for the longer one. As every input event takes at least two bytes, the
// output stays within twice the input length. The buffer starts there and
// still grows when an event would not fit, so no write can pass its end.

namespace {

constexpr std::size_t kMaxInput = 0x3FFFFFF0u;  // keeps every output offset inside 32 bits
constexpr std::size_t kMaxOutput = 0x7FFFFFFFu;
// Makes room for `need` bytes in `out`; false when that would pass 2^31 - 1.
inline bool Ensure(ByteBuffer& out, std::size_t need) {
  if (need <= out.size()) return true;
  if (need > kMaxOutput) return false;
  out.resize(std::min(kMaxOutput, std::max(need, out.size() * 2)));
  return true;
}

inline bool IsDroppedMeta(std::uint8_t type) { return type == 0x20 || type == 0x21 || type == 0x2F; }

// Writes one decoded event (not a skipped one) at the writer's position: its
// status byte when it stands in the input or differs from the last one written,
// then its body as it stands. False when the image would pass 2^31 - 1 bytes.
[[gnu::always_inline]] inline bool WriteEventBytes(const std::uint8_t* in, const EventBody& body, ByteBuffer& out,
                                                   MergeWriter& writer) {
  const std::size_t bodyLength = body.end - body.start;
  const std::size_t at = static_cast<std::size_t>(writer.writePos);
  if (!Ensure(out, at + 1 + bodyLength)) return false;
  std::uint8_t* o = out.data() + at;
  if (body.explicitStatus || body.status != writer.lastStatus) {
    *o++ = body.status;
    writer.lastStatus = body.status;
  }
  const std::uint8_t* from = in + body.start;
  if (bodyLength <= 2) {
    o[0] = from[0];
    if (bodyLength == 2) o[1] = from[1];
  } else {
    std::memcpy(o, from, bodyLength);
  }
  writer.writePos = static_cast<std::int32_t>(o + bodyLength - out.data());
  return true;
}

inline bool IsSkipped(const std::uint8_t* in, const EventBody& body) {
  return body.status == 0xFF && IsDroppedMeta(in[body.start]);
}

// The cursor after its event `body` was taken.
inline void Consume(TrackCursor& cursor, const EventBody& body) {
  if (body.status < 0xF0) cursor.runningStatus = body.status;
  cursor.status = body.status;
  cursor.readPos = static_cast<std::int32_t>(body.end);
}

// A tournament tree over the tracks, keyed by (next tick, track index): the
// root holds the smallest key, every inner node the loser of the match played
// there. Giving the winning track a new key replays only its path to the root,
// one branch-free comparison per level. Finished and empty tracks hold the
// largest key.
class TrackTree {
 public:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  explicit TrackTree(const std::vector<std::uint64_t>& leafKeys) {
    while (leaves_ < leafKeys.size()) leaves_ *= 2;
    std::vector<std::uint64_t> winners(2 * leaves_, kNone);
    std::copy(leafKeys.begin(), leafKeys.end(), winners.begin() + static_cast<std::ptrdiff_t>(leaves_));
    nodes_.assign(leaves_, kNone);
    for (std::size_t node = leaves_ - 1; node >= 1; --node) {
      winners[node] = std::min(winners[2 * node], winners[2 * node + 1]);
      nodes_[node] = std::max(winners[2 * node], winners[2 * node + 1]);
    }
    nodes_[0] = winners[1];
  }
  bool Empty() const { return nodes_[0] == kNone; }
  std::uint64_t Top() const { return nodes_[0]; }
  // Gives the winning track the key `key` (kNone when it is finished).
  void ReplaceTop(std::uint64_t key) {
    std::uint64_t* n = nodes_.data();
    std::size_t node = (static_cast<std::size_t>(n[0] & 0xFFFFFFFFu) + leaves_) >> 1;
    for (; node != 0; node >>= 1) {
      // The loser stays, the winner plays on, without a branch: whether the
      // new key wins depends on the data and would be mispredicted often.
      const std::uint64_t other = n[node];
      const bool keyWins = key < other;
      n[node] = keyWins ? other : key;
      key = keyWins ? key : other;
    }
    n[0] = key;
  }

 private:
  std::size_t leaves_ = 1;
  std::vector<std::uint64_t> nodes_;  // [0] the winner, [1 ..) the losers
};

inline std::uint64_t TrackKey(std::int32_t time, std::size_t track) {
  return (static_cast<std::uint64_t>(time) << 32) | static_cast<std::uint64_t>(track);
}

MergeResult Fail(Messages& messages, MergeResult code, const std::string& text) {
  messages.push_back(Message{text, Icon::Error, Buttons::Ok});
  return code;
}


// The chunks of the claimed tracks, one after another, with the checks of the
// header and of every chunk before any event is read.
MergeResult FindTracks(const ByteBuffer& file, std::size_t size, std::vector<TrackCursor>& cursors,
                       std::size_t& firstChunk, Messages& messages) {
  if (size < 4 || !BytesEqual(file, 0, "MThd")) return MergeResult::NoMThd;
  if (size < 14) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
  if (size > kMaxInput) return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
  const std::uint8_t* in = file.data();
  const std::uint32_t headerLength = GetU32BE(in + 4);
  if (headerLength > size - 8) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
  firstChunk = 8 + static_cast<std::size_t>(headerLength);
  const int trackCount = static_cast<std::int16_t>(GetU16BE(in + 10));

  cursors.assign(static_cast<std::size_t>(std::max(trackCount, 0)), TrackCursor{});
  std::size_t pos = firstChunk;
  for (TrackCursor& cursor : cursors) {
    const std::size_t remaining = size - pos;
    if (remaining == 0) return Fail(messages, MergeResult::Truncated, kMissingTracksText);
    if (remaining >= 4 && !BytesEqual(file, static_cast<std::int64_t>(pos), "MTrk")) return MergeResult::BadTrack;
    if (remaining < 8) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
    const std::uint32_t chunkLength = GetU32BE(in + pos + 4);
    if (chunkLength > remaining - 8) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
    cursor.chunkStart = static_cast<std::int32_t>(pos);
    cursor.chunkEnd = static_cast<std::int32_t>(pos + 8 + chunkLength);
    cursor.readPos = cursor.chunkStart + 8;
    pos = static_cast<std::size_t>(cursor.chunkEnd);
  }
  return MergeResult::Ok;
}

// The walk itself, over the usable input bytes in[0 .. size). A sink has
//   bool Event(std::int32_t time, const std::uint8_t* in, const EventBody& body)
//   void Skipped(const std::uint8_t* in, const EventBody& body)
//   bool End(std::int32_t time)
// where Event and End give false when their output would grow too large.
template <class Sink>
MergeResult WalkTracks(const std::uint8_t* in, std::size_t size, std::vector<TrackCursor>& cursors, Sink& sink,
                       Messages& messages) {
  // Every track with events enters at its first event's tick.
  std::vector<std::uint64_t> keys(cursors.size(), TrackTree::kNone);
  for (std::size_t t = 0; t < cursors.size(); ++t) {
    TrackCursor& cursor = cursors[t];
    if (cursor.readPos >= cursor.chunkEnd) continue;
    std::uint32_t delta = 0;
    const std::size_t at = static_cast<std::size_t>(cursor.readPos);
    if (DecodeVarLen(in + at, size - at, delta) == 0) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
    cursor.nextTime = static_cast<std::int32_t>(delta);
    keys[t] = TrackKey(cursor.nextTime, t);
  }
  TrackTree due(keys);

  // The due track takes its events on its tick, then re-enters at its next one.
  std::int32_t lastTime = 0;
  while (!due.Empty()) {
    const std::uint64_t top = due.Top();
    const auto tick = static_cast<std::int32_t>(top >> 32);
    const auto track = static_cast<std::size_t>(top & 0xFFFFFFFFu);
    TrackCursor& cursor = cursors[track];
    lastTime = tick;
    // The next track is often due next (on the same tick, or round the tracks):
    // start fetching its bytes while this one is read. A wrong guess costs a load.
    if (track + 1 < cursors.size()) __builtin_prefetch(in + cursors[track + 1].readPos);
    bool finished = false;
    for (;;) {
      if (cursor.readPos >= cursor.chunkEnd) {
        finished = true;
        break;
      }
      const std::size_t at = static_cast<std::size_t>(cursor.readPos);
      std::uint32_t delta = 0;
      const int deltaBytes = DecodeVarLen(in + at, size - at, delta);
      if (deltaBytes == 0) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
      const std::int64_t eventTime = static_cast<std::int64_t>(cursor.time) + delta;
      if (eventTime > std::numeric_limits<std::int32_t>::max())
        return Fail(messages, MergeResult::TooLong, kTicksTooLargeText);
      if (eventTime > tick) {
        cursor.nextTime = static_cast<std::int32_t>(eventTime);
        break;
      }
      cursor.readPos += deltaBytes;
      cursor.time = static_cast<std::int32_t>(eventTime);
      EventBody body;
      switch (DecodeEventBody(in, size, static_cast<std::size_t>(cursor.readPos), cursor.runningStatus, body)) {
        case ReadResult::Ok: break;
        case ReadResult::Unsupported:
          return Fail(messages, MergeResult::BadEvent, InvalidEventText(static_cast<std::uint32_t>(cursor.readPos)));
        case ReadResult::Truncated: return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
      }
      if (IsSkipped(in, body)) {
        sink.Skipped(in, body);
      } else if (!sink.Event(tick, in, body)) {
        return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
      }
      Consume(cursor, body);
    }
    due.ReplaceTop(finished ? TrackTree::kNone : TrackKey(cursor.nextTime, track));
  }
  if (!sink.End(lastTime)) return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
  return MergeResult::Ok;
}

// Writes the merged format-0 track.
class ImageSink {
 public:
  ImageSink(ByteBuffer& out, std::int32_t writePos) : out_(out) { writer_.writePos = writePos; }
  bool Event(std::int32_t time, const std::uint8_t* in, const EventBody& body) {
    if (!PutDelta(time)) return false;
    return WriteEventBytes(in, body, out_, writer_);
  }
  // A skipped meta event writes nothing, but its status counts as the last one written.
  void Skipped(const std::uint8_t*, const EventBody&) { writer_.lastStatus = 0xFF; }
  bool End(std::int32_t time) {
    if (!PutDelta(time) || !Ensure(out_, static_cast<std::size_t>(writer_.writePos) + 3)) return false;
    std::uint8_t* o = out_.data() + writer_.writePos;
    o[0] = 0xFF;
    o[1] = 0x2F;
    o[2] = 0x00;
    writer_.writePos += 3;
    return true;
  }
  std::int32_t WritePos() const { return writer_.writePos; }

 private:
  bool PutDelta(std::int32_t time) {
    if (!Ensure(out_, static_cast<std::size_t>(writer_.writePos) + 5)) return false;
    writer_.writePos += PutVarLen(out_.data() + writer_.writePos, static_cast<std::uint32_t>(time - lastWritten_));
    lastWritten_ = time;
    return true;
  }
  ByteBuffer& out_;
  MergeWriter writer_;
  std::int32_t lastWritten_ = 0;
};

// Writes the import's records.
class RecordSink {
 public:
  explicit RecordSink(RecordWriter& records) : records_(records) {}
  [[gnu::always_inline]] bool Event(std::int32_t time, const std::uint8_t* in, const EventBody& body) {
    const auto delta = static_cast<std::uint32_t>(time - last_);
    last_ = time;
    return records_.Add(delta, in, body) == RecordWriter::Added::Ok;
  }
  void Skipped(const std::uint8_t*, const EventBody&) {}
  // The merged end of track: an event without a record, on the latest tick.
  bool End(std::int32_t time) {
    return records_.AddWord(static_cast<std::uint32_t>(time - last_), 0) == RecordWriter::Added::Ok;
  }

 private:
  RecordWriter& records_;
  std::int32_t last_ = 0;
};

}  // namespace

CopyResult CopyTrackEvent(const ByteBuffer& file, std::int32_t end, ByteBuffer& merged, TrackCursor& cursor,
                          MergeWriter& writer) {
  if (writer.writePos < 0 || cursor.readPos < 0) return CopyResult::Truncated;
  const std::uint8_t* in = file.data();
  EventBody body;
  switch (DecodeEventBody(in, UsableSize(file, end), static_cast<std::size_t>(cursor.readPos), cursor.runningStatus,
                          body)) {
    case ReadResult::Ok: break;
    case ReadResult::Unsupported: return CopyResult::Invalid;  // refused before anything is consumed or written
    case ReadResult::Truncated: return CopyResult::Truncated;
  }
  const bool skipped = IsSkipped(in, body);
  if (skipped) {
    writer.lastStatus = 0xFF;  // its status byte counts as the last one written
  } else if (!WriteEventBytes(in, body, merged, writer)) {
    return CopyResult::TooLarge;
  }
  Consume(cursor, body);
  return skipped ? CopyResult::Skipped : CopyResult::Written;
}

MergeResult MergeTracks(const ByteBuffer& file, std::int32_t length, ByteBuffer& merged, Messages& messages) {
  merged.clear();
  const std::size_t size = UsableSize(file, length);
  std::vector<TrackCursor> cursors;
  std::size_t firstChunk = 0;
  const MergeResult found = FindTracks(file, size, cursors, firstChunk, messages);
  if (found != MergeResult::Ok) return found;
  const std::uint8_t* in = file.data();

  // Header: "MThd", the input's length bytes, format 0, one track, then the
  // input's bytes from 12 up to the first chunk; the track chunk follows.
  ByteBuffer out(2 * size + 16);
  std::memcpy(out.data(), in, 8);
  out[8] = 0;
  out[9] = 0;
  out[10] = 0;
  out[11] = 1;
  if (firstChunk > 12) std::memcpy(out.data() + 12, in + 12, firstChunk - 12);
  std::memcpy(out.data() + firstChunk, "MTrk\0\0\0\0", 8);

  ImageSink sink(out, static_cast<std::int32_t>(firstChunk + 8));
  const MergeResult walked = WalkTracks(in, size, cursors, sink, messages);
  if (walked != MergeResult::Ok) return walked;
  const auto total = static_cast<std::size_t>(sink.WritePos());
  const auto chunkLength = static_cast<std::uint32_t>(total - (firstChunk + 8));
  out[firstChunk + 4] = static_cast<std::uint8_t>(chunkLength >> 24);
  out[firstChunk + 5] = static_cast<std::uint8_t>(chunkLength >> 16);
  out[firstChunk + 6] = static_cast<std::uint8_t>(chunkLength >> 8);
  out[firstChunk + 7] = static_cast<std::uint8_t>(chunkLength);
  out.resize(total);
  merged = std::move(out);
  return MergeResult::Ok;
}

MergeResult MergeTracksToRecords(const ByteBuffer& file, std::int32_t length, RecordWriter& records,
                                 Messages& messages) {
  const std::size_t size = UsableSize(file, length);
  std::vector<TrackCursor> cursors;
  std::size_t firstChunk = 0;
  const MergeResult found = FindTracks(file, size, cursors, firstChunk, messages);
  if (found != MergeResult::Ok) return found;
  RecordSink sink(records);
  return WalkTracks(file.data(), size, cursors, sink, messages);
}
