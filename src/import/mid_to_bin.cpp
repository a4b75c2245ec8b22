#include "import/mid_to_bin.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "import/merge.h"
#include "sequence/bin_sequence.h"
#include "standardize/standardizer.h"

namespace {

constexpr std::uint8_t kMetaStatus = 0xFF;
constexpr std::uint8_t kMetaMarker = 0x06;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kLoopController = 111;

// The list never grows past what a 32-bit length can describe.
constexpr std::int64_t kMaxListBytes = (std::numeric_limits<std::int32_t>::max() / bin::kRecordSize) * bin::kRecordSize;

void Fail(Messages& messages, std::string text) { messages.push_back(Message{std::move(text), Icon::Error}); }

using bin::EventWord;
using bin::RecordType;

// Makes room for `needed` bytes from the start of the list: doubles the list up to
// the 32-bit limit. False when even that is not enough.
bool EnsureRoom(ByteBuffer& list, std::int64_t needed) {
  if (needed <= static_cast<std::int64_t>(list.size())) return true;
  if (needed > kMaxListBytes) return false;
  const std::int64_t grown =
      std::min<std::int64_t>(std::max<std::int64_t>(needed, 2 * static_cast<std::int64_t>(list.size())), kMaxListBytes);
  list.resize(static_cast<std::size_t>(grown));
  return true;
}

// The four event bytes (e0, e1, e2, type) of the record for `event`, as one
// little-endian word; 0 is a placeholder. Updates the loop state.
inline std::uint32_t RecordBytes(LoopReadState& loop, const TrackEvent& event) {
  const std::uint8_t status = event.status;
  if (status >= 0x80 && status < 0xF0) {
    const int kind = status & 0xF0;
    if (kind == 0xB0 && event.data1 == kLoopController) {
      loop.loopOpen = !loop.loopOpen;
      return EventWord(0, 0, 0, RecordType::LoopMarker);
    }
    const std::uint8_t e2 = (kind == 0xC0 || kind == 0xD0) ? 0 : event.data2;
    return EventWord(status, event.data1, e2, RecordType::Channel);
  }
  if (status != kMetaStatus) return 0;  // SysEx
  const std::size_t dataBytes =
      std::min(event.metaData.size(), static_cast<std::size_t>(std::max<std::int32_t>(event.dataLength, 0)));
  if (event.data1 == kMetaTempo) {
    // The file holds the tempo big-endian, the record little-endian. A tempo
    // event with fewer than three data bytes is malformed and is dropped.
    if (dataBytes < 3) return 0;
    return EventWord(event.metaData[2], event.metaData[1], event.metaData[0], RecordType::Tempo);
  }
  if (event.data1 != kMetaMarker) return 0;
  const std::string_view text(reinterpret_cast<const char*>(event.metaData.data()), dataBytes);
  switch (ClassifyMarker(text)) {
    case MarkerKeyword::LoopBegin: loop.loopOpen = true; return EventWord(0, 0, 0, RecordType::LoopMarker);
    case MarkerKeyword::LoopEnd: loop.loopOpen = false; return EventWord(0, 0, 0, RecordType::LoopMarker);
    case MarkerKeyword::None: break;
  }
  return 0;
}

// Standardizer and loop step on a list without placeholders.
bool FinishCompacted(ByteBuffer& sequence, std::int32_t& length, const ConversionOptions& options, Messages& messages) {
  if (options.standardizeMidis && !StandardizeSong(sequence, length, options)) {
    Fail(messages, kTicksTooLargeText);
    return false;
  }
  SettleLoop(sequence, length, options.fixLoopPoints);
  return true;
}

}  // namespace

void EventToRecord(ByteBuffer& list, std::int32_t& writePosition, LoopReadState& loop, const TrackEvent& event) {
  if (!InBounds(list.size(), writePosition, 4)) return;
  PutU32LE(list.data() + writePosition, RecordBytes(loop, event));
  writePosition += 4;
}

bool FinishBinSequence(ByteBuffer& sequence, std::int32_t& length, const ConversionOptions& options,
                       Messages& messages) {
  if (!CompactRecords(sequence, length)) {
    Fail(messages, kTicksTooLargeText);
    return false;
  }
  return FinishCompacted(sequence, length, options, messages);
}

std::int32_t ConvertMidToBin(std::int32_t inputLength, const ByteBuffer& mid, ByteBuffer& output,
                             const ConversionOptions& options, Messages& messages) {
  output.clear();
  const std::int32_t fileLength = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      inputLength, 0,
      std::min<std::int64_t>(static_cast<std::int64_t>(mid.size()), std::numeric_limits<std::int32_t>::max())));
  const std::optional<MidiFileHeader> header = ReadMidiHeader(mid, fileLength, messages);
  if (!header) return 0;

  // A format-1 file is read as the one track of its merged image.
  ByteBuffer merged;
  const ByteBuffer* source = &mid;
  std::int32_t sourceLength = fileLength;
  std::int32_t trackCount = header->trackCount;
  if (header->merge) {
    if (MergeTracks(mid, fileLength, merged, messages) != MergeResult::Ok) return 0;
    source = &merged;
    sourceLength = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(merged.size()), std::numeric_limits<std::int32_t>::max()));
    trackCount = 1;
  }
  const ByteBuffer& file = *source;

  // Every event takes at least two bytes and becomes one 8-byte record, so four
  // bytes per input byte (plus the header and an appended loop end) is enough;
  // the list still grows should that ever not hold.
  ByteBuffer list(static_cast<std::size_t>(std::min<std::int64_t>(
      bin::kHeaderSize + bin::kRecordSize + 4 * static_cast<std::int64_t>(sourceLength), kMaxListBytes)));

  // The list is compacted while it is written: an event without a BIN form
  // (a placeholder) is not stored, its time is carried to the next stored record,
  // exactly as CompactRecords would do afterwards. `recordCounter` still counts
  // every event, so the provisional loop start is an index among all of them;
  // the loop step replaces it.
  TrackEvent event;
  LoopReadState loop;
  std::int32_t write = bin::kHeaderSize;
  std::int32_t recordCounter = 0;
  std::int64_t carried = 0;
  std::int64_t chunk = header->firstChunk;
  for (std::int32_t track = 0; track < trackCount; ++track) {
    if (!InBounds(static_cast<std::size_t>(sourceLength), chunk, 4) || !BytesEqual(file, chunk, "MTrk")) {
      Fail(messages, InvalidTrackText(track));
      return 0;
    }
    if (!InBounds(static_cast<std::size_t>(sourceLength), chunk + 4, 4)) {
      Fail(messages, kMidiTruncatedText);
      return 0;
    }
    const std::int64_t chunkEnd =
        chunk + 8 + static_cast<std::int64_t>(GetU32BE(file.data() + static_cast<std::size_t>(chunk) + 4));
    const auto readEnd = static_cast<std::int32_t>(std::min<std::int64_t>(chunkEnd, sourceLength));
    auto position = static_cast<std::int32_t>(chunk + 8);
    while (position < chunkEnd) {
      const std::int32_t before = position;
      const ReadResult result = ReadTrackEvent(file, readEnd, position, event);
      if (result == ReadResult::Unsupported) {
        Fail(messages, kMidiFileErrorText);
        return 0;
      }
      if (result != ReadResult::Ok || position <= before) {
        Fail(messages, kMidiTruncatedText);
        return 0;
      }
      // Room for this record and a possible loop end appended after the last one.
      if (!EnsureRoom(list, static_cast<std::int64_t>(write) + 2 * bin::kRecordSize)) {
        Fail(messages, kMidiTooLargeText);
        return 0;
      }
      carried += event.delta;
      if (carried > std::numeric_limits<std::int32_t>::max()) {
        Fail(messages, kTicksTooLargeText);
        return 0;
      }
      const std::uint32_t bytes = RecordBytes(loop, event);
      if (bytes != 0) {
        const bin::MutableRecordView out(list.data() + write);
        out.SetDelta(static_cast<std::int32_t>(carried));
        out.SetEvent(bytes);
        write += bin::kRecordSize;
        carried = 0;
      }
      if (loop.loopOpen && loop.loopStartIndex == -1) loop.loopStartIndex = recordCounter;
      ++recordCounter;
      if (event.status == kMetaStatus && event.data1 == kMetaEndOfTrack) break;
    }
    chunk = chunkEnd;
  }

  if (loop.loopOpen) {
    // An unmatched loop begin: the loop ends on the tick of the last event read.
    const bin::MutableRecordView end(list.data() + write);
    end.SetDelta(static_cast<std::int32_t>(carried));
    end.SetEvent(0, 0, 0, RecordType::LoopMarker);
    write += bin::kRecordSize;
  }
  bin::SetDivision(list, static_cast<std::int32_t>(header->division));
  bin::SetRecordCount(list, static_cast<std::int32_t>((write - bin::kHeaderSize) / bin::kRecordSize));
  if (loop.loopStartIndex != -1) {
    bin::SetLoopFlag(list, 1);
    bin::SetLoopStart(list, loop.loopStartIndex);
  }
  list.resize(static_cast<std::size_t>(write));

  std::int32_t length = write;
  if (!FinishCompacted(list, length, options, messages)) return 0;
  output = std::move(list);
  return length;
}
