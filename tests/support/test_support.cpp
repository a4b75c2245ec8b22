#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>

#include "demo/demo_library.h"

namespace fs = std::filesystem;

std::string SourceDir() {
  if (const char* dir = std::getenv("TARROW_SOURCE_DIR")) return dir;
  return TARROW_DEFAULT_SOURCE_DIR;
}

std::string CorpusMidiDir() {
  fs::path corpus = fs::path(SourceDir()) / ".." / "shared" / "corpus" / "midi";
  std::error_code ec;
  if (fs::is_directory(corpus, ec)) return corpus.lexically_normal().string();
  return {};
}

std::string TempDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("tarrow-test-" + name);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir.string() + "/";
}

const ByteBuffer& DemoLibrary() {
  static const ByteBuffer library = BuildDemoLibrary();
  return library;
}
