/*
 * Checks a Standard MIDI File's header, then decodes track events one at a time; the byte-order
 * and length helpers stand apart from both. The header check yields the offset of the first chunk,
 * while event reads advance a position the caller holds. One TrackEvent has to be passed along a
 * whole track, because its running status links each read to the next.
 */
#include "import/midi_reader.h"

#include <algorithm>
#include <string>

#include "sequence/midi_form.h"

namespace {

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
  // At least 14 bytes are present here, so the subtraction cannot wrap, while adding 8 to a huge
  // headerLength could. In a 14-byte file a length of 6 passes (6 > 6 is false) and 7 fails.
  if (headerLength > size - 8) {
    AddError(messages, kMidiTruncatedText);
    return std::nullopt;
  }

  MidiFileHeader header;
  header.headerLength = static_cast<std::int32_t>(headerLength);
  header.format = static_cast<std::int16_t>(GetU16BE(file.data() + 8));
  header.trackCount = GetU16BE(file.data() + 10);
  header.division = static_cast<std::int16_t>(GetU16BE(file.data() + 12));
  header.firstChunk = static_cast<std::int32_t>(8 + headerLength);

  if (header.trackCount == 0) {
    AddError(messages, kMidiFileErrorText);
    return std::nullopt;
  }
  if (header.format == 0 && header.trackCount > 1) {
    messages.push_back(Message{BadHeaderWarningText(), Icon::Question, Buttons::Ok});
  }
  // Format 1, and a format-0 file with several tracks after the warning.
  header.merge = header.format == 1 || (header.format == 0 && header.trackCount > 1);
  return header;
}

ReadResult ReadTrackEvent(const ByteBuffer& file, std::int32_t end, std::int32_t& position, TrackEvent& event) {
  const std::size_t limit = UsableSize(file, end);
  if (position < 0 || static_cast<std::size_t>(position) >= limit) return ReadResult::Truncated;
  const std::uint8_t* data = file.data();
  // Decoding moves this copy; the caller's position is stored only at the end, so an early return
  // leaves it alone.
  std::size_t p = static_cast<std::size_t>(position);

  std::uint32_t delta = 0;
  const int deltaBytes = DecodeVarLen(data + p, limit - p, delta);
  if (deltaBytes == 0) return ReadResult::Truncated;
  p += static_cast<std::size_t>(deltaBytes);

  EventBody body;
  const ReadResult result = DecodeEventBody(data, limit, p, event.runningStatus, body);
  if (result != ReadResult::Ok) return result;
  const std::uint8_t status = body.status;
  if (status < kSysExStatus) {
    event.data1 = data[body.start];
    event.data2 = ChannelDataLength(status) == 2 ? data[body.start + 1] : 0;
    event.dataLength = 0;
    // Only channel messages renew the running status. After 90 3C 40, a meta event leaves 0x90 in
    // place, so a following 3C 00 still decodes as a 0x90 message.
    event.runningStatus = status;
  } else {
    if (status == kMetaStatus) {
      event.data1 = data[body.start];  // the meta type
      // Filled for meta events only: after any other event it still holds the bytes of an earlier
      // one, so look at the status first.
      event.metaData.assign(data + body.dataStart, data + body.end);
    } else {
      // SysEx: only the first data byte is kept; an empty one has none.
      event.data1 = body.dataLength > 0 ? data[body.dataStart] : 0;
    }
    event.data2 = 0;
    event.dataLength = static_cast<std::int32_t>(body.dataLength);
  }
  // The cast keeps the value, since DecodeVarLen refuses anything above 2^31 - 1.
  event.delta = static_cast<std::int32_t>(delta);
  event.status = status;
  position = static_cast<std::int32_t>(body.end);
  return ReadResult::Ok;
}

std::uint32_t ReadBigEndian32(const ByteBuffer& buffer, std::int32_t offset) {
  if (!InBounds(buffer.size(), offset, 4)) return 0;
  return GetU32BE(buffer.data() + offset);
}

std::int16_t ReadBigEndian16(const ByteBuffer& buffer, std::int32_t offset) {
  if (!InBounds(buffer.size(), offset, 2)) return 0;
  // The result is signed: bytes FF FE give -2.
  return static_cast<std::int16_t>(GetU16BE(buffer.data() + offset));
}

std::uint32_t ByteSwap32(std::uint32_t value) {
  // Each byte moves to its mirrored place: 0x11223344 becomes 0x44332211.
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
  // Failure shows in byteCount, not in value: a single byte 00 is a valid 0 with byteCount 1.
  // Bytes 81 48 give (1 << 7) | 0x48 = 200 with byteCount 2.
  if (count == 0) return {};
  return VarLen{static_cast<std::int32_t>(value), count};
}
