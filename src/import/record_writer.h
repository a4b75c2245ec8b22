#pragma once
// The import's record list, built while the events are read: one event in, at
// most one record out, already compacted.
//
// An event without a BIN form (SysEx, a meta event other than tempo and loop
// markers) gives no record; its delta time is carried to the next record written,
// exactly as the placeholder it stands for would have carried it. So the list
// never holds a placeholder, and CompactRecords has nothing left to do.
//
// The list is sized from the input and grows on demand: its capacity is reserved
// for the usual case (no more than 8/3 record bytes per input byte, which holds
// for any track of three-byte events), and its length follows the writes a step
// at a time inside that capacity, so only the bytes written are ever touched.
// Every event takes at least two input bytes, so the list stays below four bytes
// per input byte plus its header and the appended loop end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/large_pages.h"
#include "import/loops.h"
#include "import/smf_event.h"
#include "sequence/bar_map.h"
#include "sequence/bin_sequence.h"
#include "sequence/midi_form.h"

// The four event bytes (e0, e1, e2, type) of the record for one event, as one
// bin::EventWord; 0 is a placeholder (no BIN form). `data1` is the first data
// byte of a channel message or the type of a meta event; `data` and
// `dataLength` are a meta event's data. Updates the loop state for controller
// 111 and keyword markers (which give placeholders when the loop state ignores
// them). A tempo event with fewer than three data bytes is malformed and gives a
// placeholder.
inline std::uint32_t RecordEventWord(LoopReadState& loop, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                     const std::uint8_t* data, std::size_t dataLength) {
  using bin::RecordType;
  if (IsChannelStatus(status)) {
    if ((status & 0xF0) == kControllerStatus && data1 == kLoopController) {
      if (loop.ignoreLoopMarkers) return 0;
      loop.loopOpen = !loop.loopOpen;
      return bin::EventWord(0, 0, 0, RecordType::LoopMarker);
    }
    const std::uint8_t e2 = ChannelDataLength(status) == 1 ? 0 : data2;
    return bin::EventWord(status, data1, e2, RecordType::Channel);
  }
  if (status != kMetaStatus) return 0;  // SysEx
  if (data1 == kMetaTempo) {
    // The file holds the tempo big-endian, the record little-endian.
    if (dataLength < kTempoDataLength) return 0;
    return bin::EventWord(data[2], data[1], data[0], RecordType::Tempo);
  }
  if (data1 != kMetaMarker || loop.ignoreLoopMarkers) return 0;
  switch (ClassifyMarker(std::string_view(reinterpret_cast<const char*>(data), dataLength))) {
    case MarkerKeyword::LoopBegin: loop.loopOpen = true; return bin::EventWord(0, 0, 0, RecordType::LoopMarker);
    case MarkerKeyword::LoopEnd: loop.loopOpen = false; return bin::EventWord(0, 0, 0, RecordType::LoopMarker);
    case MarkerKeyword::None: break;
  }
  return 0;
}

class RecordWriter {
 public:
  enum class Added { Ok, TooLarge, TicksTooLarge };

  // What the writer saw, for the import report: the counts of events dropped
  // (kept ones follow from the records), the tempo changes and the first loop
  // markers with their source ticks. Counting costs nothing on the common path:
  // a channel message only adds its delta to the tick.
  struct Seen {
    std::int64_t events = 0;
    std::int64_t sysEx = 0;
    std::array<std::int64_t, 256> meta{};
    std::int64_t shortTempo = 0;
    std::int64_t tempo = 0;
    std::int64_t loopMarkers = 0;
    std::int64_t lastRecordTick = 0;  // source tick of the last record written
    std::int32_t tracksRead = 0;
    std::int64_t bytesAfterEndOfTrack = 0;
    std::int64_t refusedOffset = -1;  // the byte of an event that could not be read
    struct Marker {
      bool controller111 = false;
      const std::uint8_t* text = nullptr;  // a marker's text in the input
      std::size_t textLength = 0;
      std::uint8_t channel = 0;
      std::int64_t tick = 0;
      std::uint32_t tempo = bin::kDefaultMicrosPerQuarter;  // in effect before it
    };
    std::array<Marker, 2> firstMarkers{};  // the first two LoopMarker records written
    bool appendedLoopEnd = false;
    bool fixedTempo = false;         // the list starts with a tempo record of the import's own
    std::int64_t tempoLeftOut = 0;   // tempo events left out under that fixed tempo
    std::int64_t trailingTicks = 0;  // time after the last record that no record carries
    std::vector<std::pair<std::int64_t, std::uint32_t>> tempos;  // (source tick, microseconds per quarter)
    std::vector<bin::TimeSignature> timeSignatures;              // those that make bars, at their source ticks
    std::int64_t endTick = 0;                                    // source tick of the last event read
    // Loop markers the reading was told to ignore (LoopReadState::ignoreLoopMarkers).
    std::int64_t ignoredController111 = 0;
    std::int64_t ignoredMarkerTexts = 0;
  };

  // Room for the records of an input of `inputSize` bytes, as above.
  explicit RecordWriter(std::size_t inputSize) {
    const std::uint64_t expected = bin::kHeaderSize + 2 * bin::kRecordSize + inputSize / 3 * 8 + inputSize % 3 * 4;
    list_.reserve(static_cast<std::size_t>(expected < kMaxListBytes ? expected : kMaxListBytes));
    PreferLargePages(list_);
    Grow(bin::kHeaderSize);
  }

  // One event, `delta` ticks after the event before it; its body lies in `in`.
  [[gnu::always_inline]] Added Add(std::uint32_t delta, const std::uint8_t* in, const EventBody& body) {
    const std::uint8_t status = body.status;
    std::uint8_t data1 = in[body.start];
    std::uint8_t data2 = 0;
    if (status < kSysExStatus) {
      if (ChannelDataLength(status) == 2) data2 = in[body.start + 1];
    } else if (status == kSysExStatus) {
      data1 = 0;
    }
    std::uint32_t word = RecordEventWord(loop_, status, data1, data2, in + body.dataStart, body.dataLength);
    const bool leftOut = seen_.fixedTempo && (word >> 24) == static_cast<std::uint32_t>(bin::RecordType::Tempo);
    if (leftOut) word = 0;  // the time runs at the fixed tempo: the file's own are left out
    const Added added = AddWord(delta, word);
    if (added != Added::Ok) return added;  // the import stops: the event is not counted
    ++seen_.events;
    if (leftOut) {
      ++seen_.tempoLeftOut;
    } else if (word == 0) {
      Dropped(status, data1, in, body);
    } else if ((word >> 24) != static_cast<std::uint32_t>(bin::RecordType::Channel)) {
      Special(word, status, in, body);
    }
    return Added::Ok;
  }

  // A meta event the merge skips (channel prefix, port, end of track): read and
  // dropped, with no record and no time of its own.
  void Skipped(std::uint8_t metaType) {
    ++seen_.events;
    ++seen_.meta[metaType];
  }
  // An event that cannot be read, which ends the import.
  void Refused(std::size_t offset) { seen_.refusedOffset = static_cast<std::int64_t>(offset); }

  // Starts the list with a tempo record at tick 0 that no event made, and leaves
  // the file's own tempo events out (SMPTE timing). Before the first event.
  void StartWithFixedTempo(std::uint32_t microsPerQuarter) {
    const bin::MutableRecordView out(list_.data() + write_);
    out.SetDelta(0);
    out.SetEvent(bin::EventWord(static_cast<std::uint8_t>(microsPerQuarter),
                                static_cast<std::uint8_t>(microsPerQuarter >> 8),
                                static_cast<std::uint8_t>(microsPerQuarter >> 16), bin::RecordType::Tempo));
    write_ += bin::kRecordSize;
    seen_.fixedTempo = true;
    tempo_ = microsPerQuarter;
    seen_.tempos.emplace_back(0, microsPerQuarter);
  }

  // One event given as its record word (RecordEventWord), `delta` ticks after the one before.
  [[gnu::always_inline]] Added AddWord(std::uint32_t delta, std::uint32_t word) {
    // Room for this record and a loop end appended after the last one.
    if (write_ + 2 * bin::kRecordSize > list_.size() && !Grow(write_ + 2 * bin::kRecordSize)) return Added::TooLarge;
    carried_ += delta;
    if (carried_ > std::numeric_limits<std::int32_t>::max()) return Added::TicksTooLarge;
    tick_ += delta;
    if (word != 0) {
      seen_.lastRecordTick = tick_;
      const bin::MutableRecordView out(list_.data() + write_);
      out.SetDelta(static_cast<std::int32_t>(carried_));
      out.SetEvent(word);
      write_ += bin::kRecordSize;
      carried_ = 0;
    }
    // The provisional loop start counts every event; the loop step replaces it.
    if (loop_.loopOpen && loop_.loopStartIndex == -1) loop_.loopStartIndex = eventCount_;
    ++eventCount_;
    return Added::Ok;
  }

  // Ends the list: an unmatched loop begin gets its loop end on the tick of the
  // last event, then the header. The list, trimmed to its records, goes to `out`
  // with its length.
  std::int32_t Finish(std::int16_t division, ByteBuffer& out) {
    seen_.trailingTicks = carried_;
    seen_.endTick = tick_;
    if (loop_.loopOpen) {
      seen_.appendedLoopEnd = true;
      seen_.trailingTicks = 0;
      if (seen_.loopMarkers < 2) {
        Seen::Marker& marker = seen_.firstMarkers[static_cast<std::size_t>(seen_.loopMarkers)];
        marker = Seen::Marker{};
        marker.tick = tick_;
        marker.tempo = tempo_;
      }
      // The room for it was made with the last record.
      const bin::MutableRecordView end(list_.data() + write_);
      end.SetDelta(static_cast<std::int32_t>(carried_));
      end.SetEvent(0, 0, 0, bin::RecordType::LoopMarker);
      write_ += bin::kRecordSize;
    }
    list_.resize(write_);
    bin::SetDivision(list_, static_cast<std::int32_t>(division));
    bin::SetRecordCount(list_, static_cast<std::int32_t>((write_ - bin::kHeaderSize) / bin::kRecordSize));
    bin::SetLoopFlag(list_, loop_.loopStartIndex != -1 ? 1 : 0);
    bin::SetLoopStart(list_, loop_.loopStartIndex != -1 ? loop_.loopStartIndex : 0);
    out = std::move(list_);
    return static_cast<std::int32_t>(write_);
  }

  const LoopReadState& Loop() const { return loop_; }
  // Before the first event: controller 111 and keyword markers make no loop points.
  void IgnoreLoopMarkers() { loop_.ignoreLoopMarkers = true; }
  // Records written so far (before Finish: without an appended loop end).
  std::int32_t RecordsWritten() const {
    return static_cast<std::int32_t>((write_ - bin::kHeaderSize) / bin::kRecordSize);
  }
  Seen& Report() { return seen_; }

 private:
  // The list never grows past what a 32-bit length can describe.
  static constexpr std::size_t kMaxListBytes =
      (std::numeric_limits<std::int32_t>::max() / bin::kRecordSize) * bin::kRecordSize;
  // Length added at a time inside the capacity: written soon, still in cache.
  static constexpr std::size_t kGrowStep = 64 * 1024;

  // Makes the list at least `needed` bytes long; false past kMaxListBytes.
  bool Grow(std::size_t needed) {
    if (needed > kMaxListBytes) return false;
    std::size_t length = list_.size() + kGrowStep;
    if (length < needed) length = needed;
    if (length > list_.capacity()) {
      std::size_t capacity = 2 * list_.capacity();
      if (capacity < length) capacity = length;
      if (capacity > kMaxListBytes) capacity = kMaxListBytes;
      list_.reserve(capacity);
    }
    if (length > list_.capacity()) length = list_.capacity();
    list_.resize(length);
    return true;
  }

  void Dropped(std::uint8_t status, std::uint8_t data1, const std::uint8_t* in, const EventBody& body) {
    if (status < kSysExStatus) {
      ++seen_.ignoredController111;  // the one channel message that can give no record
    } else if (status == kSysExStatus) {
      ++seen_.sysEx;
    } else if (status == kMetaStatus && data1 == kMetaTempo) {
      ++seen_.shortTempo;
    } else if (status == kMetaStatus) {
      ++seen_.meta[data1];
      const std::uint8_t* data = in + body.dataStart;
      if (data1 == kMetaTimeSignature) {
        bin::TimeSignature signature;
        if (bin::ReadTimeSignature(data, body.dataLength, tick_, signature)) seen_.timeSignatures.push_back(signature);
      } else if (data1 == kMetaMarker && loop_.ignoreLoopMarkers &&
                 ClassifyMarker(std::string_view(reinterpret_cast<const char*>(data), body.dataLength)) !=
                     MarkerKeyword::None) {
        ++seen_.ignoredMarkerTexts;
      }
    }
  }

  // A tempo or loop-marker record: its tempo change, or where the marker came from.
  void Special(std::uint32_t word, std::uint8_t status, const std::uint8_t* in, const EventBody& body) {
    if ((word >> 24) == static_cast<std::uint32_t>(bin::RecordType::Tempo)) {
      ++seen_.tempo;
      tempo_ = word & 0xFFFFFFu;
      seen_.tempos.emplace_back(tick_, tempo_);
      return;
    }
    if (seen_.loopMarkers < 2) {
      Seen::Marker& marker = seen_.firstMarkers[static_cast<std::size_t>(seen_.loopMarkers)];
      marker.controller111 = status < kSysExStatus;
      marker.channel = static_cast<std::uint8_t>(status & 0x0F);
      marker.text = marker.controller111 ? nullptr : in + body.dataStart;
      marker.textLength = marker.controller111 ? 0 : body.dataLength;
      marker.tick = tick_;
      marker.tempo = tempo_;
    }
    ++seen_.loopMarkers;
  }

  ByteBuffer list_;
  Seen seen_;
  std::int64_t tick_ = 0;
  std::uint32_t tempo_ = bin::kDefaultMicrosPerQuarter;
  std::size_t write_ = bin::kHeaderSize;
  std::int64_t carried_ = 0;
  std::int32_t eventCount_ = 0;
  LoopReadState loop_;
};
