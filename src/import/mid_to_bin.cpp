#include "import/mid_to_bin.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "import/merge.h"
#include "import/record_writer.h"
#include "sequence/bin_sequence.h"
#include "standardize/standardizer.h"

namespace {

void Fail(Messages& messages, std::string text) { messages.push_back(Message{std::move(text), Icon::Error}); }

// Direct reading (every format but 1): the `trackCount` chunks one after another
// into one stream, each chunk up to its end-of-track event or its end. The running
// status carries over from chunk to chunk.
bool ReadTracksDirectly(const ByteBuffer& file, std::int32_t fileLength, const MidiFileHeader& header,
                        RecordWriter& records, Messages& messages) {
  const std::size_t size = UsableSize(file, fileLength);
  const std::uint8_t* in = file.data();
  std::uint8_t runningStatus = 0;
  std::int64_t chunk = header.firstChunk;
  for (std::int32_t track = 0; track < header.trackCount; ++track) {
    if (!InBounds(size, chunk, 4) || !BytesEqual(file, chunk, "MTrk")) {
      Fail(messages, InvalidTrackText(track));
      return false;
    }
    if (!InBounds(size, chunk + 4, 4)) {
      Fail(messages, kMidiTruncatedText);
      return false;
    }
    const std::int64_t chunkEnd = chunk + 8 + static_cast<std::int64_t>(GetU32BE(in + chunk + 4));
    const auto readEnd = static_cast<std::size_t>(std::min<std::int64_t>(chunkEnd, static_cast<std::int64_t>(size)));
    auto p = static_cast<std::size_t>(chunk + 8);
    while (static_cast<std::int64_t>(p) < chunkEnd) {
      std::uint32_t delta = 0;
      const int deltaBytes = p < readEnd ? DecodeVarLen(in + p, readEnd - p, delta) : 0;
      EventBody body;
      const ReadResult read = deltaBytes == 0 ? ReadResult::Truncated
                                              : DecodeEventBody(in, readEnd, p + static_cast<std::size_t>(deltaBytes),
                                                                runningStatus, body);
      if (read != ReadResult::Ok) {
        Fail(messages, read == ReadResult::Unsupported ? kMidiFileErrorText : kMidiTruncatedText);
        return false;
      }
      if (body.status < 0xF0) runningStatus = body.status;
      switch (records.Add(delta, in, body)) {
        case RecordWriter::Added::Ok: break;
        case RecordWriter::Added::TooLarge: Fail(messages, kMidiTooLargeText); return false;
        case RecordWriter::Added::TicksTooLarge: Fail(messages, kTicksTooLargeText); return false;
      }
      p = body.end;
      if (body.status == kMetaStatus && in[body.start] == kMetaEndOfTrack) break;
    }
    chunk = chunkEnd;
  }
  return true;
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
  const std::size_t dataBytes =
      std::min(event.metaData.size(), static_cast<std::size_t>(std::max<std::int32_t>(event.dataLength, 0)));
  PutU32LE(list.data() + writePosition,
           RecordEventWord(loop, event.status, event.data1, event.data2, event.metaData.data(), dataBytes));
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

  // One pass over the file: a format-1 file is merged straight into records.
  RecordWriter records(UsableSize(mid, fileLength));
  if (header->merge) {
    if (MergeTracksToRecords(mid, fileLength, records, messages) != MergeResult::Ok) return 0;
  } else if (!ReadTracksDirectly(mid, fileLength, *header, records, messages)) {
    return 0;
  }
  ByteBuffer list;
  std::int32_t length = records.Finish(header->division, list);
  if (!FinishCompacted(list, length, options, messages)) return 0;
  output = std::move(list);
  return length;
}
