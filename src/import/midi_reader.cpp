#include "import/midi_reader.h"

#include <algorithm>
#include <string>

namespace {

// The usable size: the given length, never more than the buffer holds.
std::size_t UsableSize(const ByteBuffer& file, std::int32_t length) {
  if (length <= 0) return 0;
  return std::min(file.size(), static_cast<std::size_t>(length));
}

void AddError(Messages& messages, const char* text) { messages.push_back(Message{text, Icon::Error, Buttons::Ok}); }

}  // namespace

std::optional<MidiFileHeader> ReadMidiHeader(const ByteBuffer& file, std::int32_t length, Messages& messages) {
  const std::size_t size = UsableSize(file, length);
  if (size < 4 || !BytesEqual(file, 0, "MThd")) {
    AddError(messages, kNoMidiFileText);
    return std::nullopt;
  }
  // The fixed fields end at 14; the first chunk must start inside the file.
  if (size < 14) {
    AddError(messages, kMidiTruncatedText);
    return std::nullopt;
  }
  const std::uint32_t headerLength = GetU32BE(file.data() + 4);
  if (headerLength > size - 8) {
    AddError(messages, kMidiTruncatedText);
    return std::nullopt;
  }

  MidiFileHeader header;
  header.headerLength = static_cast<std::int32_t>(headerLength);
  header.format = static_cast<std::int16_t>(GetU16BE(file.data() + 8));
  header.trackCount = static_cast<std::int16_t>(GetU16BE(file.data() + 10));
  header.division = static_cast<std::int16_t>(GetU16BE(file.data() + 12));
  header.firstChunk = static_cast<std::int32_t>(8 + headerLength);

  if (header.trackCount == 0) {
    AddError(messages, kMidiFileErrorText);
    return std::nullopt;
  }
  if (header.format == 0 && header.trackCount > 1) {
    messages.push_back(Message{
        std::string("I don't know which crappy MIDI program you use,") + kCrLf + "but it generates bad MIDI Headers!",
        Icon::Question, Buttons::Ok});
  }
  // Format 1, and a format-0 file with several tracks after the warning.
  header.merge = header.format == 1 || (header.format == 0 && header.trackCount > 1);
  return header;
}

int ReadTrackEvent(const ByteBuffer& file, std::int32_t end, std::int32_t& position, TrackEvent& event) {
  const std::size_t limit = UsableSize(file, end);
  if (position < 0 || static_cast<std::size_t>(position) >= limit) return kReadTruncated;
  const std::uint8_t* data = file.data();
  std::size_t p = static_cast<std::size_t>(position);

  std::uint32_t delta = 0;
  const int deltaBytes = DecodeVarLen(data + p, limit - p, delta);
  if (deltaBytes == 0) return kReadTruncated;
  p += static_cast<std::size_t>(deltaBytes);
  if (p >= limit) return kReadTruncated;

  std::uint8_t status = data[p];
  if (status & 0x80) {
    if (status >= 0xF1 && status != 0xFF) return kReadUnsupported;
    ++p;
  } else {
    if (event.runningStatus == 0) return kReadUnsupported;
    status = event.runningStatus;
  }

  switch (status >> 4) {
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
    case 0xE:
      if (limit - p < 2) return kReadTruncated;
      event.data1 = data[p];
      event.data2 = data[p + 1];
      p += 2;
      event.dataLength = 0;
      event.runningStatus = status;
      break;
    case 0xC:
    case 0xD:
      if (limit - p < 1) return kReadTruncated;
      event.data1 = data[p];
      event.data2 = 0;
      p += 1;
      event.dataLength = 0;
      event.runningStatus = status;
      break;
    default: {
      std::size_t q = p;
      std::uint8_t type = 0;
      if (status == 0xFF) {
        if (q >= limit) return kReadTruncated;
        type = data[q++];
      }
      std::uint32_t count = 0;
      const int countBytes = q < limit ? DecodeVarLen(data + q, limit - q, count) : 0;
      if (countBytes == 0) return kReadTruncated;
      q += static_cast<std::size_t>(countBytes);
      if (count > limit - q) return kReadTruncated;
      if (status == 0xFF) {
        event.data1 = type;
        event.metaData.assign(data + q, data + q + count);
      } else {
        // SysEx: only the first data byte is kept; an empty one has none.
        event.data1 = count > 0 ? data[q] : 0;
      }
      event.data2 = 0;
      event.dataLength = static_cast<std::int32_t>(count);
      p = q + count;
      break;
    }
  }
  event.delta = static_cast<std::int32_t>(delta);
  event.status = status;
  position = static_cast<std::int32_t>(p);
  return kReadOk;
}

std::uint32_t ReadBigEndian32(const ByteBuffer& buffer, std::int32_t offset) {
  if (!InBounds(buffer.size(), offset, 4)) return 0;
  return GetU32BE(buffer.data() + offset);
}

std::int16_t ReadBigEndian16(const ByteBuffer& buffer, std::int32_t offset) {
  if (!InBounds(buffer.size(), offset, 2)) return 0;
  return static_cast<std::int16_t>(GetU16BE(buffer.data() + offset));
}

std::uint32_t ByteSwap32(std::uint32_t value) {
  return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

std::uint16_t ByteSwap16(std::uint16_t value) {
  return static_cast<std::uint16_t>(((value & 0xFFu) << 8) | (value >> 8));
}

VarLen ReadVarLen(const ByteBuffer& buffer, std::int32_t offset, std::int32_t end) {
  const std::size_t limit = UsableSize(buffer, end);
  if (offset < 0 || static_cast<std::size_t>(offset) >= limit) return {};
  std::uint32_t value = 0;
  const int count = DecodeVarLen(buffer.data() + offset, limit - static_cast<std::size_t>(offset), value);
  if (count == 0) return {};
  return VarLen{static_cast<std::int32_t>(value), count};
}
