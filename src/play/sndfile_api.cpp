/*
 * Fills a table of libsndfile function pointers at run time and keeps one copy for the whole
 * process, built on the first request.
 */
#include "play/sndfile_api.h"

#include <iterator>

#include "play/shared_library.h"

namespace {

constexpr const char* kNames[] = {
#define TARROW_SNDFILE_NAME(name) #name,
    TARROW_SNDFILE_FUNCTIONS(TARROW_SNDFILE_NAME)
#undef TARROW_SNDFILE_NAME
};

}  // namespace

bool LoadSndfileApi(const std::string& soname, SndfileApi& api, Message& failure) {
  const SharedLibraryRequest request{"libsndfile", soname, TARROW_SNDFILE_PACKAGE, kNames};
  void* symbols[std::size(kNames)] = {};
  if (!LoadSharedLibrary(request, symbols, failure)) return false;
  std::size_t i = 0;
// Walks the same macro list that made kNames, so symbols[i] and the member it is cast to stay in
// step.
#define TARROW_SNDFILE_TAKE(name) api.name = reinterpret_cast<decltype(api.name)>(symbols[i++]);
  TARROW_SNDFILE_FUNCTIONS(TARROW_SNDFILE_TAKE)
#undef TARROW_SNDFILE_TAKE
  return true;
}

const SndfileApi* Sndfile(Messages& messages) {
  struct Loaded {
    SndfileApi api;
    Message failure;
    bool ok = false;
  };
  // A failed load is kept too: later calls repeat its message without trying again.
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = LoadSndfileApi(kSndfileSoname, l.api, l.failure);
    return l;
  }();
  if (!loaded.ok) {
    messages.push_back(loaded.failure);
    return nullptr;
  }
  return &loaded.api;
}
