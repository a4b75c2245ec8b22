#pragma once
// libebur128's functions, from the library loaded on first use, as FluidSynth and
// libsndfile are: only a render that measures loudness needs it. The pointers
// take their types from libebur128's own declarations.
#include <ebur128.h>

#include <string>

#include "common/messages.h"

// clang-format off
#define TARROW_EBUR128_FUNCTIONS(X) \
  X(ebur128_init) \
  X(ebur128_destroy) \
  X(ebur128_add_frames_float) \
  X(ebur128_loudness_global) \
  X(ebur128_loudness_global_multiple) \
  X(ebur128_true_peak)
// clang-format on

struct Ebur128Api {
#define TARROW_EBUR128_POINTER(name) decltype(&::name) name = nullptr;
  TARROW_EBUR128_FUNCTIONS(TARROW_EBUR128_POINTER)
#undef TARROW_EBUR128_POINTER
};

// The soname this build loads.
inline constexpr const char* kEbur128Soname = TARROW_EBUR128_SONAME;

// Loads libebur128 from `soname` into `api`; false, and the message why (naming
// the package to install), when it or one of the functions is missing.
bool LoadEbur128Api(const std::string& soname, Ebur128Api& api, Message& failure);

// libebur128, loaded on the first call (once, whichever thread asks first). Null,
// and the message naming the package to install, when it cannot be loaded.
const Ebur128Api* Ebur128(Messages& messages);
