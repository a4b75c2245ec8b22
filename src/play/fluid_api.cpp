/*
 * Resolves FluidSynth's functions from a shared library into a table of typed pointers and keeps
 * one such table for the process. The names looked up and the pointers filled in both expand from
 * one macro list, so symbol n always lands in the pointer of the same name, with the optional
 * symbol last.
 */
#include "play/fluid_api.h"

#include <iterator>

#include "play/shared_library.h"

namespace {

constexpr const char* kNames[] = {
#define TARROW_FLUID_NAME(name) #name,
    TARROW_FLUID_FUNCTIONS(TARROW_FLUID_NAME)
#undef TARROW_FLUID_NAME
};
constexpr const char* kOptionalNames[] = {"omp_set_num_threads"};

}  // namespace

bool LoadFluidApi(const std::string& soname, FluidApi& api, Message& failure) {
  const SharedLibraryRequest request{"FluidSynth", soname, TARROW_FLUIDSYNTH_PACKAGE, kNames, kOptionalNames};
  void* symbols[std::size(kNames) + std::size(kOptionalNames)] = {};
  if (!LoadSharedLibrary(request, symbols, failure)) return false;
  std::size_t i = 0;
#define TARROW_FLUID_TAKE(name) api.name = reinterpret_cast<decltype(api.name)>(symbols[i++]);
  TARROW_FLUID_FUNCTIONS(TARROW_FLUID_TAKE)
#undef TARROW_FLUID_TAKE
  api.omp_set_num_threads = reinterpret_cast<decltype(api.omp_set_num_threads)>(symbols[i]);
  return true;
}

const FluidApi* Fluid(Messages& messages) {
  struct Loaded {
    FluidApi api;
    Message failure;
    bool ok = false;
  };
  // Initialised once even if several threads ask together. A failure is kept as well: later calls
  // repeat its message without trying to load again.
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = LoadFluidApi(kFluidSoname, l.api, l.failure);
    return l;
  }();
  if (!loaded.ok) {
    messages.push_back(loaded.failure);
    return nullptr;
  }
  return &loaded.api;
}
