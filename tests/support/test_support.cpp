/*
 * Gives the tests their folders, files and demo data. The sources and the corpus are looked for
 * through environment variables first, then at default places. Folders from TempDir and
 * RemoveAtExit go into one list, whose destructor deletes them as the process ends. Failed reads,
 * writes and unpacking are reported through GoogleTest and do not stop the test.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define TARROW_GETPID _getpid
#else
#include <unistd.h>
#define TARROW_GETPID getpid
#endif

#include <gtest/gtest.h>

#include "codec/lzss.h"
#include "demo/demo_library.h"

namespace fs = std::filesystem;

std::string SourceDir() {
  if (const char* dir = std::getenv("TARROW_SOURCE_DIR")) return dir;
  return TARROW_DEFAULT_SOURCE_DIR;
}

std::vector<CorpusFile> CorpusFiles() {
  // Set but empty counts as not set, so the default folder is used.
  const char* given = std::getenv("TARROW_CORPUS_DIR");
  const fs::path corpus =
      (given && *given ? fs::path(given) : fs::path(SourceDir()) / ".." / "shared" / "corpus" / "midi")
          .lexically_normal();
  std::vector<CorpusFile> files;
  std::error_code ec;
  if (fs::is_directory(corpus, ec)) {
    // The error_code forms end the walk at an unreadable folder without throwing; the check after
    // the loop turns that into a test failure.
    for (auto it = fs::recursive_directory_iterator(corpus, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec))
        files.push_back({it->path().string(), it->path().lexically_relative(corpus).generic_string()});
    }
    if (ec) ADD_FAILURE() << "cannot read the MIDI corpus " << corpus.string() << ": " << ec.message();
  }
  // Directory order is unspecified, so sorting gives the same order on every machine.
  std::sort(files.begin(), files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  const char* ci = std::getenv("CI");
  if (files.empty() && ci != nullptr && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0))
    ADD_FAILURE() << "CI=true, but the MIDI corpus is missing or empty: " << corpus.string();
  return files;
}

// Different descriptions can give one name ("a-b" and "a b" both become "a_b"), and GoogleTest
// needs the names within a suite to be unique. The cast is needed because isalnum is undefined for
// negative values.
std::string TestCaseName(const char* description) {
  std::string name;
  for (const char* p = description; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
  return name;
}

namespace {
// Removes the process's test folders when the test binary ends.
struct TempDirs {
  std::vector<fs::path> made;
  // Errors are ignored, and a folder listed twice does no harm: removing one that is gone does
  // nothing.
  ~TempDirs() {
    std::error_code ec;
    for (const fs::path& dir : made) fs::remove_all(dir, ec);
  }
};
TempDirs g_tempDirs;
}  // namespace

// Clears what an earlier call left under the name. A failed removal is ignored, but a failed
// creation throws, as create_directories is called without an error code.
std::string TempDir(const std::string& name) {
  // One folder per process, so that builds testing side by side do not meet.
  fs::path dir = fs::temp_directory_path() / ("tarrow-test-" + std::to_string(TARROW_GETPID()) + "-" + name);
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  g_tempDirs.made.push_back(dir);
  return dir.string() + "/";
}

void RemoveAtExit(const std::string& folder) {
  g_tempDirs.made.push_back(fs::path(std::u8string(folder.begin(), folder.end())));
}

std::string TestSoundFont() {
#ifdef TARROW_TEST_SOUNDFONT
  return TARROW_TEST_SOUNDFONT;
#else
  return {};
#endif
}

// Names of parameterized tests contain "/", which would make nested folders, so "Suite/Case"
// becomes "Suite_Case". Outside a running test the name ends in "no-test".
std::string TestDir(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + (info ? std::string(info->test_suite_name()) + "-" + info->name() : "no-test");
  for (char& c : name)
    if (c == '/') c = '_';
  return TempDir(name);
}

namespace {
// A path given in UTF-8, as the programs take it (not in the system's narrow code page).
fs::path Utf8Path(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }
}  // namespace

ByteBuffer ReadBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const ByteBuffer& bytes) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, so that an error in flushing the last bytes counts as well.
  out.close();
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

ByteBuffer Unpacked(const SongSlot& slot) {
  ByteBuffer bin;
  const std::int32_t length = DecompressSong(slot.size, slot.data, bin);
  EXPECT_GT(length, 0) << "the song does not unpack";
  // The returned length decides the size; zero or less empties the buffer, whatever was unpacked
  // until then.
  bin.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return bin;
}

std::string WriteDemoLibrary(const std::string& folder) {
  const std::string path = folder + "MIDIOUT.DLL";
  WriteBytes(path, DemoLibrary());
  return path;
}

std::string SystemError(int code) { return "Error " + std::to_string(code) + ": " + std::strerror(code); }

// Tries the python3 on the PATH first, then the fixed place. The import itself is the test: the
// exit code is 0 only if it succeeded.
std::string PythonWith(const std::string& module) {
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(candidate) + " -c \"import " + module + "\" >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return candidate;
  }
  return {};
}

// Built on the first call; the reference stays valid until the program ends.
const ByteBuffer& DemoLibrary() {
  static const ByteBuffer library = BuildDemoLibrary();
  return library;
}
