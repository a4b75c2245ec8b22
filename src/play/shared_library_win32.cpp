// The libraries loaded at run time on Windows: DLLs beside the program or in a
// folder on PATH, found as Windows finds any DLL.
#include <windows.h>

#include <cstring>

#include "play/shared_library.h"

namespace {

// The system's text for `error`, in UTF-8, without its line end.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0 && text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
  }
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

// The symbol as the object pointer the requests hand out.
void* Address(HMODULE module, const char* name) {
  const FARPROC proc = GetProcAddress(module, name);
  void* address = nullptr;
  static_assert(sizeof address == sizeof proc);
  std::memcpy(&address, &proc, sizeof address);
  return address;
}

}  // namespace

Message MissingLibraryMessage(const SharedLibraryRequest& request, const std::string& detail) {
  // On Windows `package` names where the DLL comes from.
  std::string text = "Cannot load " + request.title + " (" + request.soname + ")!" + kCrLf + "Put " + request.soname +
                     " beside the program or in a folder on PATH (" + request.package + " has it).";
  if (!detail.empty()) text += kCrLf + detail;
  return Message(text);
}

bool LoadSharedLibrary(const SharedLibraryRequest& request, std::span<void*> symbols, Message& failure) {
  if (symbols.size() != request.names.size() + request.optionalNames.size()) {
    failure = MissingLibraryMessage(request, "");
    return false;
  }
  // The names are ASCII.
  const std::wstring name(request.soname.begin(), request.soname.end());
  HMODULE module = LoadLibraryW(name.c_str());
  if (!module) {
    failure = MissingLibraryMessage(request, request.soname + ": " + ErrorText(GetLastError()));
    return false;
  }
  for (std::size_t i = 0; i < request.names.size(); ++i) {
    symbols[i] = Address(module, request.names[i]);
    if (!symbols[i]) {
      failure = MissingLibraryMessage(request, std::string("No function ") + request.names[i] + ".");
      FreeLibrary(module);
      for (void*& symbol : symbols) symbol = nullptr;
      return false;
    }
  }
  for (std::size_t i = 0; i < request.optionalNames.size(); ++i)
    symbols[request.names.size() + i] = Address(module, request.optionalNames[i]);
  return true;
}
