#include "sequence/bin_to_mid.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "sequence/bin_sequence.h"
#include "sequence/midi_form.h"

namespace {

using bin::RecordType;

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMidiHeaderSize = 22;  // "MThd" chunk (14) + "MTrk" and its length (8)
// The most one record can add to the track: a five-byte delta time and a tempo event.
constexpr std::int64_t kMaxRecordOutput = 5 + 6;
// The end of track with the longest delta time a skipped record can leave to it.
constexpr std::int64_t kMaxEndOutput = 5 + 3;
// Records per run between two checks of the output's room (a run's output stays in cache).
constexpr std::int64_t kRunRecords = 4096;

const char* const kBinError = "Error in BIN-File!";

struct ExportState {
  const std::uint8_t* records = nullptr;  // record 0
  std::int64_t readIndex = 0;             // record at the read position
  std::int64_t remaining = 0;
  std::int64_t loopMarkers = 0;  // LoopMarker records written, repeats included
  std::int64_t savedIndex = 0;
  std::int64_t savedRemaining = 0;
  std::int64_t carriedTime = 0;  // delta times of skipped records, for the next event
  std::int64_t loopCount = 0;
  bool loopCtrl111 = false;
};

enum class Step { Ok, Fail };

// Writes the record at the read position at `out` (which has room for kMaxRecordOutput
// bytes) and moves on to the next record, jumping back at a loop end. `written` receives
// the bytes written.
inline Step ExportRecord(ExportState& s, std::uint8_t* out, std::int32_t& written) {
  const bin::RecordView r(s.records + s.readIndex * bin::kRecordSize);
  const std::int32_t delta = r.Delta();
  if (!bin::IsValidDeltaTime(delta)) return Step::Fail;
  const RecordType type = r.Type();

  std::int32_t eventLength = 0;
  if (type == RecordType::Channel) {
    eventLength = bin::ChannelMessageLength(r);
  } else if (type == RecordType::Tempo || type == RecordType::LoopMarker) {
    eventLength = -1;  // written below
  }

  if (eventLength == 0) {
    // No MIDI event for this record: its time goes to the next event written, so
    // the track never holds a delta time without an event.
    s.carriedTime += delta;
    if (s.carriedTime > kInt32Max) return Step::Fail;
    written = 0;
  } else {
    std::uint32_t time = static_cast<std::uint32_t>(delta);
    if (s.carriedTime != 0) {
      const std::int64_t sum = s.carriedTime + delta;
      if (sum > kInt32Max) return Step::Fail;
      time = static_cast<std::uint32_t>(sum);
      s.carriedTime = 0;
    }
    std::int32_t n = PutVarLen(out, time);
    if (type == RecordType::Channel) {
      std::memcpy(out + n, r.Bytes() + bin::kEventBytesField, 4);  // the fourth byte is overwritten later or cut
      n += eventLength;
    } else if (type == RecordType::Tempo) {
      std::uint8_t* p = out + n;
      p[0] = kMetaStatus;
      p[1] = kMetaTempo;
      p[2] = kTempoDataLength;
      p[3] = r.Data2();
      p[4] = r.Data1();
      p[5] = r.Status();
      n += 6;
    } else {
      std::uint8_t* p = out + n;
      if (s.loopMarkers >= 2) {
        p[0] = kMetaStatus;
        p[1] = kMetaSequenceNumber;
        p[2] = 0x00;
        n += 3;
      } else if (s.loopCtrl111) {
        p[0] = kControllerStatus;
        p[1] = kLoopController;
        p[2] = static_cast<std::uint8_t>(s.loopMarkers);
        n += 3;
      } else {
        const char* text = s.loopMarkers == 0 ? "loopStart" : "loopEnd";
        const std::uint8_t textLength = s.loopMarkers == 0 ? 9 : 7;
        p[0] = kMetaStatus;
        p[1] = kMetaMarker;
        p[2] = textLength;
        std::memcpy(p + 3, text, textLength);
        n += 3 + textLength;
      }
      if (s.loopMarkers == 0) {
        s.savedIndex = s.readIndex;
        s.savedRemaining = s.remaining;
      } else if (s.loopMarkers < s.loopCount) {
        s.readIndex = s.savedIndex;
        s.remaining = s.savedRemaining;
      }
      ++s.loopMarkers;
    }
    written = n;
  }
  ++s.readIndex;
  --s.remaining;
  return Step::Ok;
}

std::int32_t Fail(ByteBuffer& output, Messages& messages) {
  output.clear();
  messages.push_back(Message{kBinError, Icon::Error, Buttons::Ok});
  return 0;
}

}  // namespace

std::int32_t WriteVarLen(ByteBuffer& buffer, std::int32_t position, std::int32_t value) {
  if (value < 0) return 0;
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  const std::int32_t n = VarLenSize(v);
  if (!InBounds(buffer.size(), position, n)) return 0;
  return PutVarLen(buffer.data() + position, v);
}

void WriteBigEndian(ByteBuffer& buffer, std::int32_t position, std::int32_t value, std::int32_t count) {
  if (count < 1 || count > 4 || !InBounds(buffer.size(), position, count)) return;
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t shift = 8 * (count - 1 - i);
    buffer[static_cast<std::size_t>(position + i)] = static_cast<std::uint8_t>(v >> shift);
  }
}

std::int32_t ConvertBinToMid(std::int32_t inputLength, const ByteBuffer& bin, ByteBuffer& output,
                             const ExportOptions& options, Messages& messages) {
  // The valid bytes must lie in the buffer. The sequence must pass the validity
  // rule: its header half here, its record half (no negative delta time) on each
  // record as the single pass below reads it; every record is read at least once.
  if (inputLength < 0 || static_cast<std::uint64_t>(inputLength) > bin.size()) return Fail(output, messages);
  const std::int32_t recordCount = bin::ValidRecordCount(bin, inputLength);
  if (recordCount < 0) return Fail(output, messages);
  const std::uint8_t* in = bin.data();
  const std::uint32_t divisionWord = static_cast<std::uint16_t>(bin::Division16(bin));

  // The output never grows past this bound, nor past what a 32-bit length can hold.
  const std::int64_t loopCount = options.exportLoopCount;
  std::int64_t capacity = static_cast<std::int64_t>(inputLength) * loopCount + 256;
  if (capacity > kInt32Max) capacity = kInt32Max;
  // The one allocation. The buffer's length then grows inside it a run at a time, just
  // ahead of the writes, so only the bytes that are written are ever touched. When
  // memory runs out here, that is no fault of the sequence: the command ends with
  // its own message (the front end's one catch of an allocation failure).
  output.clear();
  if (output.capacity() < static_cast<std::size_t>(capacity)) {
    ByteBuffer fresh;
    fresh.reserve(static_cast<std::size_t>(capacity));
    output.swap(fresh);
  }
  output.resize(kMidiHeaderSize);
  std::uint8_t* const out = output.data();  // stays valid: the length never passes the capacity
  std::memcpy(out, "MThd\0\0\0\x06\0\0\0\x01", 12);
  out[12] = static_cast<std::uint8_t>(divisionWord >> 8);
  out[13] = static_cast<std::uint8_t>(divisionWord);
  std::memcpy(out + 14, "MTrk\0\0\0\0", 8);

  ExportState s;
  s.records = in + bin::kHeaderSize;
  s.remaining = recordCount;
  s.loopCount = loopCount;
  s.loopCtrl111 = options.loopCtrl111;

  // Every record that is still to come lies inside the input (checked above), so the
  // loop reads without further checks. The output is checked once per run of records:
  // as long as each record of the run has room for its longest form, none is checked.
  std::int64_t write = kMidiHeaderSize;
  while (s.remaining > 0) {
    const std::int64_t run = std::min((capacity - write) / kMaxRecordOutput, kRunRecords);
    if (run > 0) {
      output.resize(static_cast<std::size_t>(write + run * kMaxRecordOutput));
      std::uint8_t* p = out + write;
      std::int64_t index = s.readIndex;
      std::int64_t remaining = s.remaining;
      for (std::int64_t k = run; k > 0 && remaining > 0; --k) {
        // The common record first: a channel message with a one-byte delta time.
        const bin::RecordView r(s.records + index * bin::kRecordSize);
        const auto delta = static_cast<std::uint32_t>(r.Delta());
        const std::uint8_t length = bin::ChannelMessageLength(r);
        if (length != 0 && delta < 0x80 && s.carriedTime == 0) {
          p[0] = static_cast<std::uint8_t>(delta);
          std::memcpy(p + 1, r.Bytes() + bin::kEventBytesField, 4);  // the fourth byte is overwritten later or cut
          p += 1 + length;
          ++index;
          --remaining;
          continue;
        }
        s.readIndex = index;
        s.remaining = remaining;
        std::int32_t n = 0;
        if (ExportRecord(s, p, n) == Step::Fail) return Fail(output, messages);
        p += n;
        index = s.readIndex;
        remaining = s.remaining;
      }
      s.readIndex = index;
      s.remaining = remaining;
      write = p - out;
    } else {
      // Close to the bound: write into scratch space and copy only what fits.
      std::uint8_t scratch[kMaxRecordOutput + 4];
      std::int32_t n = 0;
      if (ExportRecord(s, scratch, n) == Step::Fail) return Fail(output, messages);
      if (write + n > capacity) return Fail(output, messages);
      output.resize(static_cast<std::size_t>(write + n));
      std::memcpy(out + write, scratch, static_cast<std::size_t>(n));
      write += n;
    }
  }

  // End of track, with any time a skipped record left behind.
  std::uint8_t end[kMaxEndOutput];
  std::int32_t n = PutVarLen(end, static_cast<std::uint32_t>(s.carriedTime));
  end[n] = kMetaStatus;
  end[n + 1] = kMetaEndOfTrack;
  end[n + 2] = 0x00;
  n += 3;
  if (write + n > capacity) return Fail(output, messages);
  const std::int32_t fileLength = static_cast<std::int32_t>(write + n);
  output.resize(static_cast<std::size_t>(fileLength));
  std::memcpy(out + write, end, static_cast<std::size_t>(n));

  WriteBigEndian(output, 18, fileLength - kMidiHeaderSize, 4);
  return fileLength;
}
