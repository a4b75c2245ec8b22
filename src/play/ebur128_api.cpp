/*
 * Expands the header's function list twice, once into names to look up and once into pointers to
 * fill, so the two cannot drift apart. Callers share one table that is filled once.
 */
#include "play/ebur128_api.h"

#include <iterator>

#include "play/shared_library.h"

namespace {

constexpr const char* kNames[] = {
#define TARROW_EBUR128_NAME(name) #name,
    TARROW_EBUR128_FUNCTIONS(TARROW_EBUR128_NAME)
#undef TARROW_EBUR128_NAME
};

}  // namespace

bool LoadEbur128Api(const std::string& soname, Ebur128Api& api, Message& failure) {
  const SharedLibraryRequest request{"libebur128", soname, TARROW_EBUR128_PACKAGE, kNames};
  void* symbols[std::size(kNames)] = {};
  if (!LoadSharedLibrary(request, symbols, failure)) return false;
  // Both expansions follow the list's order, so symbols[i] belongs to kNames[i].
  std::size_t i = 0;
#define TARROW_EBUR128_TAKE(name) api.name = reinterpret_cast<decltype(api.name)>(symbols[i++]);
  TARROW_EBUR128_FUNCTIONS(TARROW_EBUR128_TAKE)
#undef TARROW_EBUR128_TAKE
  return true;
}

const Ebur128Api* Ebur128(Messages& messages) {
  struct Loaded {
    Ebur128Api api;
    Message failure;
    bool ok = false;
  };
  // A failed load is kept as well: later calls repeat its message without trying again.
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = LoadEbur128Api(kEbur128Soname, l.api, l.failure);
    return l;
  }();
  if (!loaded.ok) {
    messages.push_back(loaded.failure);
    return nullptr;
  }
  return &loaded.api;
}
