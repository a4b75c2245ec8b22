#include "import/merge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <queue>
#include <string>
#include <vector>

#include "import/record_writer.h"
#include "import/smf_event.h"
#include "sequence/bin_to_mid.h"
#include "sequence/midi_form.h"

// The merge walks the tracks in the merged order: every event by its absolute
// tick, events on one tick grouped by track in ascending track order, and within
// a track in file order. The due tracks come out of a bucket queue by (next
// tick, track index) (DueTracks), so each event costs a few operations whatever
// the number of tracks, and only the tracks with an event on a tick are touched.
// The walk hands every event to a sink: the image sink writes the merged
// format-0 track (MergeTracks), the record sink the import's BIN records
// (MergeTracksToRecords), in the same single pass.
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

inline bool IsDroppedMeta(std::uint8_t type) {
  return type == kMetaChannelPrefix || type == kMetaPort || type == kMetaEndOfTrack;
}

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
  return body.status == kMetaStatus && IsDroppedMeta(in[body.start]);
}

// The cursor after its event `body` was taken.
inline void Consume(TrackCursor& cursor, const EventBody& body) {
  if (body.status < kSysExStatus) cursor.runningStatus = body.status;
  cursor.status = body.status;
  cursor.readPos = static_cast<std::int32_t>(body.end);
}

// The tracks waiting for their next event, taken in the order the merge needs:
// the smallest tick first, and on one tick the lowest track first. A bucket
// queue over a window of W ticks (a power of two): bucket `tick mod W` lists
// the tracks due on that tick in the order they were added, and a bitmap of the
// non-empty buckets, with a bit per non-empty word of it above, finds the next
// one in a few words however far it lies. Adding and taking a track cost a few
// operations whatever the number of tracks and the gaps between their ticks.
//
// Why the order holds. `current` is the tick of the last bucket taken (0 at the
// start) and only grows. Every track in a bucket has a tick in [current,
// current + W), so no two ticks in the buckets share one; a track added at or
// beyond current + W waits in `later_`, a heap by (tick, track), and enters its
// bucket as soon as the window reaches its tick, before any bucket is taken, so
// it is never passed over. A track is added back only with a tick after the one
// it was taken on, so the bucket being taken gets no new tracks. A bucket keeps
// its tracks in ascending order: a track added out of order is linked in at its
// place (tracks on different rhythms often are), or, when that place lies far
// down a long list, added at the end with the bucket marked, and a marked bucket
// is sorted when it is taken.
class DueTracks {
 public:
  // `inputSize` sets the window: 16 ticks per 128 input bytes, 1,024 to 65,536.
  DueTracks(std::size_t tracks, std::size_t inputSize) : next_(tracks, kNone) {
    std::size_t window = 1024;
    while (window < 65536 && window < inputSize / 8) window *= 2;
    mask_ = static_cast<std::uint32_t>(window - 1);
    first_.assign(window, kNone);
    last_.assign(window, kNone);
    nonEmpty_.assign(window / 64, 0);
    nonEmptyWords_.assign((window / 64 + 63) / 64, 0);
    unsorted_.assign(window / 64, 0);
  }

  void Add(std::uint32_t tick, std::uint32_t track) {
    if (tick - current_ > mask_) {
      later_.push((static_cast<std::uint64_t>(tick) << 32) | track);
      return;
    }
    AddToBucket(tick, track);
  }

  // Add(tick, track) then Take(nextTick, nextTrack), with the same result, for a
  // track put back after its turn on the current tick. When that turn emptied
  // the bucket being taken (on staggered tracks every turn does), the next
  // non-empty bucket is looked up before the track is added; when it lies before
  // the track's new tick, it is taken at once, as the added track cannot come
  // before it. So the search reads the bitmap without waiting for the word this
  // Add writes, and it overlaps the reading of the next event. Only while no
  // track waits outside the window and the new tick lies inside it; otherwise
  // tracks may have to enter the buckets first.
  [[gnu::always_inline]] bool AddAndTake(std::uint32_t tick, std::uint32_t track, std::uint32_t& nextTick,
                                         std::uint32_t& nextTrack) {
    if (taking_ == kNone && waiting_ != 0 && later_.empty() && tick - current_ <= mask_) {
      const std::uint32_t bucket = NextBucket();
      if (((bucket - current_) & mask_) < tick - current_) {
        TakeBucketAt(bucket);
        // Still inside the window, which only moved up to a tick before this one.
        AddToBucket(tick, track);
        TakeNext(nextTick, nextTrack);
        return true;
      }
    }
    Add(tick, track);
    return Take(nextTick, nextTrack);
  }

  // The next track due and its tick; false when no track waits.
  [[gnu::always_inline]] bool Take(std::uint32_t& tick, std::uint32_t& track) {
    if (taking_ == kNone && !TakeBucket()) return false;
    TakeNext(tick, track);
    return true;
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  static constexpr int kLongestWalk = 64;

  // Adds a track whose tick lies inside the window.
  [[gnu::always_inline]] void AddToBucket(std::uint32_t tick, std::uint32_t track) {
    const std::uint32_t bucket = tick & mask_;
    const std::uint64_t bit = std::uint64_t{1} << (bucket & 63);
    next_[track] = kNone;
    if (first_[bucket] == kNone) {
      first_[bucket] = track;
      last_[bucket] = track;
      nonEmpty_[bucket >> 6] |= bit;
      nonEmptyWords_[bucket >> 12] |= std::uint64_t{1} << ((bucket >> 6) & 63);
    } else if (last_[bucket] < track) {
      next_[last_[bucket]] = track;
      last_[bucket] = track;
    } else {
      InsertInOrder(bucket, track);
    }
    ++waiting_;
  }

  // Adds `track` to a bucket whose last track comes after it: linked in at its
  // place, found from the first track on. A bucket holds few tracks, so the walk
  // is short; past kLongestWalk steps the track goes at the end instead and the
  // bucket is sorted when it is taken, so no file makes the adding quadratic.
  void InsertInOrder(std::uint32_t bucket, std::uint32_t track) {
    std::uint32_t before = first_[bucket];
    if (before > track) {
      next_[track] = before;
      first_[bucket] = track;
      return;
    }
    for (int steps = 0; next_[before] < track; ++steps) {
      if (steps == kLongestWalk) {
        unsorted_[bucket >> 6] |= std::uint64_t{1} << (bucket & 63);
        next_[last_[bucket]] = track;
        last_[bucket] = track;
        return;
      }
      before = next_[before];
    }
    next_[track] = next_[before];
    next_[before] = track;
  }

  // The next track of the bucket being taken, which has one.
  [[gnu::always_inline]] void TakeNext(std::uint32_t& tick, std::uint32_t& track) {
    tick = current_;
    track = taking_;
    taking_ = next_[track];  // read before the track is added again
    --waiting_;
  }

  // Makes the next non-empty bucket the one being taken; false when none is left.
  [[gnu::always_inline]] bool TakeBucket() {
    if ((waiting_ == 0 || !later_.empty()) && !AdmitLater()) return false;
    TakeBucketAt(NextBucket());
    return true;
  }

  // The first non-empty bucket from the current tick round the window; some bucket is non-empty.
  [[gnu::always_inline]] std::uint32_t NextBucket() const {
    // The rest of the current tick's word, the words after it, then the words from the first on.
    std::uint32_t word = (current_ & mask_) >> 6;
    std::uint64_t bits = nonEmpty_[word] & (~std::uint64_t{0} << (current_ & 63));
    if (bits == 0) {
      word = NextNonEmptyWord(word + 1);
      if (word == kNone) word = NextNonEmptyWord(0);
      bits = nonEmpty_[word];
    }
    return (word << 6) | static_cast<std::uint32_t>(__builtin_ctzll(bits));
  }

  // Makes `bucket`, the next non-empty one, the one being taken.
  [[gnu::always_inline]] void TakeBucketAt(std::uint32_t bucket) {
    current_ += (bucket - current_) & mask_;
    const std::uint32_t word = bucket >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (bucket & 63);
    nonEmpty_[word] &= ~bit;
    if (nonEmpty_[word] == 0) nonEmptyWords_[word >> 6] &= ~(std::uint64_t{1} << (word & 63));
    if (unsorted_[word] & bit) SortBucket(bucket);
    taking_ = first_[bucket];
    first_[bucket] = kNone;
  }

  // The first word of the bitmap at or after `from` with a non-empty bucket; kNone when none.
  std::uint32_t NextNonEmptyWord(std::uint32_t from) const {
    if (from >= nonEmpty_.size()) return kNone;
    std::size_t at = from >> 6;
    std::uint64_t bits = nonEmptyWords_[at] & (~std::uint64_t{0} << (from & 63));
    while (bits == 0) {
      if (++at == nonEmptyWords_.size()) return kNone;
      bits = nonEmptyWords_[at];
    }
    return static_cast<std::uint32_t>((at << 6) | static_cast<std::size_t>(__builtin_ctzll(bits)));
  }

  // Moves the waiting tracks whose tick the window now reaches into their
  // buckets; with the buckets empty the window first jumps to the earliest of
  // them. False when no track waits at all.
  bool AdmitLater() {
    if (waiting_ == 0) {
      if (later_.empty()) return false;
      current_ = static_cast<std::uint32_t>(later_.top() >> 32);
    }
    while (!later_.empty() && static_cast<std::uint32_t>(later_.top() >> 32) - current_ <= mask_) {
      const std::uint64_t entry = later_.top();
      later_.pop();
      Add(static_cast<std::uint32_t>(entry >> 32), static_cast<std::uint32_t>(entry));
    }
    return true;
  }

  // The tracks of a bucket added out of track order, linked again in track order.
  void SortBucket(std::uint32_t bucket) {
    unsorted_[bucket >> 6] &= ~(std::uint64_t{1} << (bucket & 63));
    sorted_.clear();
    for (std::uint32_t t = first_[bucket]; t != kNone; t = next_[t]) sorted_.push_back(t);
    std::sort(sorted_.begin(), sorted_.end());
    first_[bucket] = sorted_.front();
    for (std::size_t i = 0; i + 1 < sorted_.size(); ++i) next_[sorted_[i]] = sorted_[i + 1];
    next_[sorted_.back()] = kNone;
  }

  std::uint32_t mask_ = 0;                    // W - 1
  std::uint32_t current_ = 0;                 // tick of the bucket being taken
  std::size_t waiting_ = 0;                   // tracks in the buckets
  std::vector<std::uint32_t> first_;          // per bucket: first track, kNone when empty
  std::vector<std::uint32_t> last_;           // per bucket: last track added
  std::vector<std::uint32_t> next_;           // per track: the next track of its bucket
  std::vector<std::uint64_t> nonEmpty_;       // a bit per bucket
  std::vector<std::uint64_t> nonEmptyWords_;  // a bit per word of nonEmpty_ that is not 0
  std::vector<std::uint64_t> unsorted_;       // a bit per bucket added to out of track order
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> later_;
  std::uint32_t taking_ = kNone;       // next track of the bucket being taken
  std::vector<std::uint32_t> sorted_;  // room for sorting a marked bucket
};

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
  const std::uint16_t trackCount = GetU16BE(in + 10);  // unsigned: up to 65,535 tracks

  cursors.assign(trackCount, TrackCursor{});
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
//   void Refused(std::size_t offset)   (an event that cannot be read stops the walk there)
//   bool End(std::int32_t time)
// where Event and End give false when their output would grow too large.
constexpr std::size_t kPrefetchAhead = 4;

template <class Sink>
MergeResult WalkTracks(const std::uint8_t* in, std::size_t size, std::vector<TrackCursor>& cursors, Sink& sink,
                       Messages& messages) {
  // Every track with events enters at its first event's tick. A waiting track's
  // cursor stays on the delta time of its next event, already read.
  DueTracks due(cursors.size(), size);
  for (std::size_t t = 0; t < cursors.size(); ++t) {
    TrackCursor& cursor = cursors[t];
    if (cursor.readPos >= cursor.chunkEnd) continue;
    std::uint32_t delta = 0;
    const std::size_t at = static_cast<std::size_t>(cursor.readPos);
    const int deltaBytes = DecodeVarLen(in + at, size - at, delta);
    if (deltaBytes == 0) return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
    cursor.nextTime = static_cast<std::int32_t>(delta);
    cursor.nextDeltaBytes = deltaBytes;
    due.Add(delta, static_cast<std::uint32_t>(t));
  }

  // The due track takes its events on its tick, then waits for its next one.
  std::int32_t lastTime = 0;
  std::uint32_t dueTick = 0;
  std::uint32_t dueTrack = 0;
  // Held here, as the byte writes of the sink could otherwise change the vector
  // for all the compiler knows, which would have it read again for every event.
  TrackCursor* const cursorAt = cursors.data();
  const std::size_t trackCount = cursors.size();
  bool haveTrack = due.Take(dueTick, dueTrack);
  while (haveTrack) {
    const auto tick = static_cast<std::int32_t>(dueTick);
    const std::size_t track = dueTrack;
    TrackCursor& cursor = cursorAt[track];
    lastTime = tick;
    // The next tracks are often due next (on the same tick, or round the tracks):
    // start fetching the bytes of the one a few turns ahead while this one is
    // read, so they have arrived when it is due. A wrong guess costs a load.
    if (track + kPrefetchAhead < trackCount) __builtin_prefetch(in + cursorAt[track + kPrefetchAhead].readPos);
    cursor.readPos += cursor.nextDeltaBytes;
    cursor.time = cursor.nextTime;
    for (;;) {
      EventBody body;
      switch (DecodeEventBody(in, size, static_cast<std::size_t>(cursor.readPos), cursor.runningStatus, body)) {
        case ReadResult::Ok: break;
        case ReadResult::Unsupported:
          sink.Refused(static_cast<std::size_t>(cursor.readPos));
          return Fail(messages, MergeResult::BadEvent, InvalidEventText(static_cast<std::uint32_t>(cursor.readPos)));
        case ReadResult::Truncated: return Fail(messages, MergeResult::Truncated, kMidiTruncatedText);
      }
      if (IsSkipped(in, body)) {
        sink.Skipped(in, body);
      } else if (!sink.Event(tick, in, body)) {
        return Fail(messages, MergeResult::TooLong, kMidiTooLargeText);
      }
      Consume(cursor, body);

      // The next event: on this tick it follows at once, later the track waits.
      if (cursor.readPos >= cursor.chunkEnd) {  // finished: it waits no more
        haveTrack = due.Take(dueTick, dueTrack);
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
        cursor.nextDeltaBytes = deltaBytes;
        haveTrack =
            due.AddAndTake(static_cast<std::uint32_t>(eventTime), static_cast<std::uint32_t>(track), dueTick, dueTrack);
        break;
      }
      cursor.readPos += deltaBytes;
    }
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
  void Skipped(const std::uint8_t*, const EventBody&) { writer_.lastStatus = kMetaStatus; }
  void Refused(std::size_t) {}
  bool End(std::int32_t time) {
    if (!PutDelta(time) || !Ensure(out_, static_cast<std::size_t>(writer_.writePos) + 3)) return false;
    std::uint8_t* o = out_.data() + writer_.writePos;
    o[0] = kMetaStatus;
    o[1] = kMetaEndOfTrack;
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
  void Skipped(const std::uint8_t* in, const EventBody& body) { records_.Skipped(in[body.start]); }
  void Refused(std::size_t offset) { records_.Refused(offset); }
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
    writer.lastStatus = kMetaStatus;  // its status byte counts as the last one written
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
  records.Report().tracksRead = static_cast<std::int32_t>(cursors.size());
  return WalkTracks(file.data(), size, cursors, sink, messages);
}
