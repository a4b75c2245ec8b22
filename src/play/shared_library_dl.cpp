/*
 * Opens a library with dlopen and fills the caller's array through dlsym, turning a failure into a
 * message that carries the loader's own reason.
 */
#include "play/shared_library.h"

#include <dlfcn.h>

Message MissingLibraryMessage(const SharedLibraryRequest& request, const std::string& detail) {
  std::string text = "Cannot load " + request.title + " (" + request.soname + ")!" + kCrLf +
                     "Install the Debian package " + request.package + ".";
  if (!detail.empty()) text += kCrLf + detail;
  return Message(text);
}

bool LoadSharedLibrary(const SharedLibraryRequest& request, std::span<void*> symbols, Message& failure) {
  if (symbols.size() != request.names.size() + request.optionalNames.size()) {
    failure = MissingLibraryMessage(request, "");
    return false;
  }
  dlerror();
  // RTLD_NOW binds functions here, so an unresolved one fails the load instead of a later call.
  void* handle = dlopen(request.soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    failure = MissingLibraryMessage(request, reason ? reason : "");
    return false;
  }
  for (std::size_t i = 0; i < request.names.size(); ++i) {
    dlerror();
    symbols[i] = dlsym(handle, request.names[i]);
    if (!symbols[i]) {
      const char* reason = dlerror();
      // Built before dlclose, which may overwrite the text dlerror returned.
      failure = MissingLibraryMessage(request, reason ? reason : std::string("No function ") + request.names[i] + ".");
      dlclose(handle);
      // Slots filled before the missing name would otherwise point into the closed library.
      for (void*& symbol : symbols) symbol = nullptr;
      return false;
    }
  }
  // A null is no failure here; after 6 required names the first optional one lands in symbols[6].
  for (std::size_t i = 0; i < request.optionalNames.size(); ++i)
    symbols[request.names.size() + i] = dlsym(handle, request.optionalNames[i]);
  return true;
}
