#pragma once
// Standard MIDI File to finished BIN sequence.
#include <cstdint>

#include "common/bytes.h"
#include "common/messages.h"
#include "common/options.h"

// Returns the BIN sequence's length (16 + 8 * recordCount) with `output` holding it,
// or 0 after appending the reason to `messages`. Warnings (the format-0 header
// warning) are appended too, also on success.
std::int32_t ConvertMidToBin(std::int32_t inputLength, const ByteBuffer& mid, ByteBuffer& output,
                             const ConversionOptions& options, Messages& messages);
