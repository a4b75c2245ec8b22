/*
 * Gives the fuzz targets a check that aborts with the failed condition and its place, and a copy
 * of the raw input as a ByteBuffer.
 */
#pragma once
// Shared helpers of the fuzz targets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/bytes.h"

// Unlike assert, it stays active under NDEBUG; the do-while makes it one statement.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

inline ByteBuffer ToBuffer(const std::uint8_t* data, std::size_t size) { return ByteBuffer(data, data + size); }
