#include "cli/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/cli_ui.h"

namespace {

// The first failure of a write on standard output: its errno-style code.
int firstFailure = 0;

void Remember(int code) {
  if (firstFailure == 0) firstFailure = code != 0 ? code : EIO;
}

}  // namespace

bool PrintDocument(std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (!written) Remember(errno);
  errno = 0;
  if (std::fflush(stdout) != 0) {
    Remember(errno);
    return false;
  }
  return written;
}

std::string StandardOutputErrorLine(int code) {
  return StderrLine(true, "standard output", std::strerror(code != 0 ? code : EIO));
}

void EndForClosedPipe() {
#ifndef _WIN32
  std::fflush(stderr);
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
#endif
  std::_Exit(1);
}

int FinishStandardOutput(int result) {
  // std::cout writes through to stdout (the streams are synchronised), but keeps
  // a failure of its own.
  errno = 0;
  std::cout.flush();
  if (std::cout.fail()) Remember(errno);
  errno = 0;
  if (std::fflush(stdout) != 0) Remember(errno);
  if (std::ferror(stdout)) Remember(errno);
  errno = 0;
  if (std::fclose(stdout) != 0) Remember(errno);
  if (firstFailure == 0) return result;
  if (firstFailure == EPIPE) EndForClosedPipe();
  std::fprintf(stderr, "%s\n", StandardOutputErrorLine(firstFailure).c_str());
  return 1;
}
