#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define TARROW_GETPID _getpid
#else
#include <unistd.h>
#define TARROW_GETPID getpid
#endif

#include "demo/demo_library.h"

namespace fs = std::filesystem;

std::string SourceDir() {
  if (const char* dir = std::getenv("TARROW_SOURCE_DIR")) return dir;
  return TARROW_DEFAULT_SOURCE_DIR;
}

std::string CorpusMidiDir() {
  const char* given = std::getenv("TARROW_CORPUS_DIR");
  fs::path corpus = given && *given ? fs::path(given) : fs::path(SourceDir()) / ".." / "shared" / "corpus" / "midi";
  std::error_code ec;
  if (fs::is_directory(corpus, ec)) return corpus.lexically_normal().string();
  return {};
}

namespace {
// Removes the process's test folders when the test binary ends.
struct TempDirs {
  std::vector<fs::path> made;
  ~TempDirs() {
    std::error_code ec;
    for (const fs::path& dir : made) fs::remove_all(dir, ec);
  }
};
TempDirs g_tempDirs;
}  // namespace

std::string TempDir(const std::string& name) {
  // One folder per process, so that builds testing side by side do not meet.
  fs::path dir = fs::temp_directory_path() / ("tarrow-test-" + std::to_string(TARROW_GETPID()) + "-" + name);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  g_tempDirs.made.push_back(dir);
  return dir.string() + "/";
}

std::string TestSoundFont() {
#ifdef TARROW_TEST_SOUNDFONT
  return TARROW_TEST_SOUNDFONT;
#else
  return {};
#endif
}

const ByteBuffer& DemoLibrary() {
  static const ByteBuffer library = BuildDemoLibrary();
  return library;
}
