// tarrow-midi: the tool's commands for scripts and batch work, on the same
// command flows as the window.
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the types of windows.h
#include <shellapi.h>
#else
#include <csignal>
#endif

#include "cli/standard_output.h"
#include "cli/tool.h"

namespace {

#ifdef _WIN32
// The arguments as UTF-8, the form every path of the tool takes (argv holds them
// in the ANSI code page, which cannot name every file).
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) {
      int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      std::string arg(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
      if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
      arg.resize(arg.size() - 1);
      args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
  }
  return std::vector<std::string>(argv, argv + argc);
}
#else
std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // A reader of standard output that goes away is a write error, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Whatever the run printed on stdout is checked once more as the stream closes.
  return FinishStandardOutput(RunTool(Arguments(argc, argv)));
}
