#include "import/merge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "import/smf_event.h"
#include "sequence/bin_to_mid.h"

// The merged track is built pass by pass: each pass takes the smallest tick T
// still pending in any track, writes one delta for it, and then copies every
// event that falls on T, track by track in ascending track order, separated by
// zero deltas. The due tracks come out of a tournament tree keyed by (next
// tick, track index), so a pass only touches the tracks that have an event at T.
//
// Room for the output: the merged header and chunk header take no more bytes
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

// The copy itself, on the usable input bytes in[0 .. limit).
[[gnu::always_inline]] inline CopyResult CopyEvent(const std::uint8_t* in, std::size_t limit, ByteBuffer& out,
                                                   TrackCursor& cursor, MergeWriter& writer) {
  if (cursor.readPos < 0) return CopyResult::Truncated;
  EventBody body;
  switch (DecodeEventBody(in, limit, static_cast<std::size_t>(cursor.readPos), cursor.runningStatus, body)) {
    case ReadResult::Ok: break;
    case ReadResult::Unsupported: return CopyResult::Invalid;  // refused before anything is consumed or written
    case ReadResult::Truncated: return CopyResult::Truncated;
  }
  const std::uint8_t status = body.status;
  if (status == 0xFF && IsDroppedMeta(in[body.start])) {
    // Skipped whole; its status byte counts as the last one written.
    cursor.status = status;
    cursor.readPos = static_cast<std::int32_t>(body.end);
    writer.lastStatus = status;
    return CopyResult::Skipped;
  }

  const std::size_t bodyLength = body.end - body.start;
  const std::size_t at = static_cast<std::size_t>(writer.writePos);
  if (!Ensure(out, at + 1 + bodyLength)) return CopyResult::TooLarge;
  std::uint8_t* o = out.data() + at;
  if (body.explicitStatus || status != writer.lastStatus) {
    *o++ = status;
    writer.lastStatus = status;
  }
  const std::uint8_t* from = in + body.start;
  if (bodyLength <= 2) {
    o[0] = from[0];
    if (bodyLength == 2) o[1] = from[1];
  } else {
    std::memcpy(o, from, bodyLength);
  }
  o += bodyLength;

  if (status < 0xF0) cursor.runningStatus = status;
  cursor.status = status;
  cursor.readPos = static_cast<std::int32_t>(body.end);
  writer.writePos = static_cast<std::int32_t>(o - out.data());
  return CopyResult::Written;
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
      const std::uint64_t other = n[node];
      n[node] = std::max(other, key);
      key = std::min(other, key);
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

}  // namespace

CopyResult CopyTrackEvent(const ByteBuffer& file, std::int32_t end, ByteBuffer& merged, TrackCursor& cursor,
                          MergeWriter& writer) {
  if (writer.writePos < 0) return CopyResult::Truncated;
  return CopyEvent(file.data(), UsableSize(file, end), merged, cursor, writer);
}

MergeResult MergeTracks(const ByteBuffer& file, std::int32_t length, ByteBuffer& merged, Messages& messages) {
  merged.clear();
  const std::size_t size = UsableSize(file, length);
  if (size < 4 || !BytesEqual(file, 0, "MThd")) return MergeResult::NoMThd;
  if (size < 14) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
  if (size > kMaxInput) return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
  const std::uint8_t* in = file.data();
  const std::uint32_t headerLength = GetU32BE(in + 4);
  if (headerLength > size - 8) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
  const std::size_t firstChunk = 8 + static_cast<std::size_t>(headerLength);
  const int trackCount = static_cast<std::int16_t>(GetU16BE(in + 10));

  // The chunks of the claimed tracks, one after another.
  std::vector<TrackCursor> cursors(static_cast<std::size_t>(std::max(trackCount, 0)));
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
  MergeWriter writer;
  writer.writePos = static_cast<std::int32_t>(firstChunk + 8);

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

  std::int32_t lastWritten = 0;
  bool pending = false;
  bool anyPass = false;
  std::int32_t savedPos = 0;
  std::int32_t savedTime = 0;
  while (!due.Empty()) {
    const std::int32_t passTime = static_cast<std::int32_t>(due.Top() >> 32);
    savedPos = writer.writePos;
    savedTime = lastWritten;
    if (!Ensure(out, static_cast<std::size_t>(writer.writePos) + 5))
      return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
    writer.writePos += PutVarLen(out.data() + writer.writePos, static_cast<std::uint32_t>(passTime - lastWritten));
    lastWritten = passTime;
    pending = false;
    anyPass = true;

    while (!due.Empty() && static_cast<std::int32_t>(due.Top() >> 32) == passTime) {
      const std::size_t track = static_cast<std::size_t>(due.Top() & 0xFFFFFFFFu);
      TrackCursor& cursor = cursors[track];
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
        if (eventTime > passTime) {
          cursor.nextTime = static_cast<std::int32_t>(eventTime);
          break;
        }
        cursor.readPos += deltaBytes;
        cursor.time = static_cast<std::int32_t>(eventTime);
        if (pending) {
          savedPos = writer.writePos;
          savedTime = lastWritten;
          if (!Ensure(out, static_cast<std::size_t>(writer.writePos) + 1))
            return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
          out[static_cast<std::size_t>(writer.writePos++)] = 0;
          pending = false;
        }
        switch (CopyEvent(in, size, out, cursor, writer)) {
          case CopyResult::Written: pending = true; break;
          case CopyResult::Skipped: break;
          case CopyResult::Invalid:
            return Fail(messages, MergeResult::BadEvent, InvalidEventText(static_cast<std::uint32_t>(cursor.readPos)));
          case CopyResult::Truncated: return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
          case CopyResult::TooLarge: return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
        }
      }
      due.ReplaceTop(finished ? TrackTree::kNone : TrackKey(cursor.nextTime, track));
    }

    // A delta with only skipped events after it gives its time to the next one.
    if (!due.Empty() && !pending) {
      writer.writePos = savedPos;
      lastWritten = savedTime;
    }
  }

  // The end of track; it needs its own delta also when no pass ran at all.
  if (!Ensure(out, static_cast<std::size_t>(writer.writePos) + 4)) return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
  std::uint8_t* o = out.data() + writer.writePos;
  if (pending || !anyPass) *o++ = 0;
  *o++ = 0xFF;
  *o++ = 0x2F;
  *o++ = 0x00;
  const std::size_t total = static_cast<std::size_t>(o - out.data());
  const std::uint32_t chunkLength = static_cast<std::uint32_t>(total - (firstChunk + 8));
  out[firstChunk + 4] = static_cast<std::uint8_t>(chunkLength >> 24);
  out[firstChunk + 5] = static_cast<std::uint8_t>(chunkLength >> 16);
  out[firstChunk + 6] = static_cast<std::uint8_t>(chunkLength >> 8);
  out[firstChunk + 7] = static_cast<std::uint8_t>(chunkLength);
  out.resize(total);
  merged = std::move(out);
  return MergeResult::Ok;
}
