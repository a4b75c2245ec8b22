#pragma once
// BIN sequence to format-0 Standard MIDI File, with the loop written out.
#include <cstdint>

#include "common/bytes.h"
#include "common/messages.h"

// How the export writes the loop: its passes (the loop written out `exportLoopCount`
// times, 1 to 255), and marked by controller 111 instead of marker texts.
struct ExportOptions {
  bool loopCtrl111 = false;
  std::uint8_t exportLoopCount = 2;  // 1 to 255
  bool operator==(const ExportOptions&) const = default;
};

// Bytes of `value` as a MIDI variable-length quantity: one per 7-bit group, at least one.
inline std::int32_t VarLenSize(std::uint32_t value) {
  std::int32_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

// The unchecked form of WriteVarLen for writers that have made room for it (5 bytes
// do for any value below 2^32): the groups most significant first, every byte but
// the last with bit 7 set. Returns the bytes written.
inline std::int32_t PutVarLen(std::uint8_t* p, std::uint32_t value) {
  if (value < 0x80) {
    p[0] = static_cast<std::uint8_t>(value);
    return 1;
  }
  const std::int32_t n = VarLenSize(value);
  for (std::int32_t i = n - 1; i >= 0; --i) {
    const auto group = static_cast<std::uint8_t>(value & 0x7F);
    p[i] = i == n - 1 ? group : static_cast<std::uint8_t>(group | 0x80);
    value >>= 7;
  }
  return n;
}

// Writes `value` (0 or more) as a MIDI variable-length quantity at `position`;
// returns the bytes written (1 to 5). Writes nothing and returns 0 when the value is
// negative or the buffer has no room for it.
std::int32_t WriteVarLen(ByteBuffer& buffer, std::int32_t position, std::int32_t value);

// Writes the low `count` (1 to 4) bytes of `value` at `position`, most significant first;
// writes nothing when they would not lie inside the buffer.
void WriteBigEndian(ByteBuffer& buffer, std::int32_t position, std::int32_t value, std::int32_t count);

// Returns the MIDI file's length with `output` trimmed to it, or 0 after appending
// "Error in BIN-File!" to `messages`.
std::int32_t ConvertBinToMid(std::int32_t inputLength, const ByteBuffer& bin, ByteBuffer& output,
                             const ExportOptions& options, Messages& messages);
