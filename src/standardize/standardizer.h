#pragma once
// Optional rewrite of an imported song's controllers, drum bank select and lead-in.
#include <cstdint>

#include "common/bytes.h"
#include "common/options.h"

// Works in place on a compacted BIN sequence of `length` bytes; updates `length`.
// False (nothing usable) only when a carried delta time would overflow.
bool StandardizeSong(ByteBuffer& sequence, std::int32_t& length, const ConversionOptions& options);
