#pragma once
// BIN sequence to format-0 Standard MIDI File, with the loop written out.
#include <cstdint>

#include "common/bytes.h"
#include "common/messages.h"
#include "common/options.h"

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
                             const ConversionOptions& options, Messages& messages);
