#pragma once
// libsndfile's functions, from the library loaded on first use. The pointers
// take their types from libsndfile's own declarations, so a call through them is
// checked as a direct call would be.
#include <sndfile.h>

#include <string>

#include "common/messages.h"

// clang-format off
#define TARROW_SNDFILE_FUNCTIONS(X) \
  X(sf_format_check) \
  X(sf_open_virtual) \
  X(sf_writef_float) \
  X(sf_command) \
  X(sf_close) \
  X(sf_strerror)
// clang-format on

struct SndfileApi {
#define TARROW_SNDFILE_POINTER(name) decltype(&::name) name = nullptr;
  TARROW_SNDFILE_FUNCTIONS(TARROW_SNDFILE_POINTER)
#undef TARROW_SNDFILE_POINTER
};

// The soname this build loads.
inline constexpr const char* kSndfileSoname = TARROW_SNDFILE_SONAME;

// Loads libsndfile from `soname` into `api`; false, and the message why (naming
// the package to install), when it or one of the functions is missing.
bool LoadSndfileApi(const std::string& soname, SndfileApi& api, Message& failure);

// libsndfile, loaded on the first call (once, whichever thread asks first). Null,
// and the message naming the package to install, when it cannot be loaded.
const SndfileApi* Sndfile(Messages& messages);
