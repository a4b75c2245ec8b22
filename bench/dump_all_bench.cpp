// Dump all of the demo library into a fresh folder, on the disk of the current
// folder (or $TARROW_BENCH_DIR), not a RAM disk: the command as it runs (its new
// files synced together at the end), the same 112 files written one safe write
// each (each file synced and renamed, its folder synced), and the C-like lower
// bound (open, write, close, one sync of the file system at the end). The label
// names the file system; the goal is for ext4: the command within 2x of the bound.
// bench/dump_all_vs_lower_bound.sh compares the same as whole processes.
#include <benchmark/benchmark.h>

#ifndef _WIN32

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "common/file_io.h"
#include "demo/demo_library.h"

namespace fs = std::filesystem;

namespace {

// Answers the folder chooser and shows nothing.
class QuietUi : public Ui {
 public:
  std::string folder;
  std::string ChooseOpenPath(const std::string&) override { return {}; }
  std::string ChooseSavePath(const std::string&, bool, const std::string&, const std::string&) override {
    return folder + "ignored";
  }
  Answer ShowMessage(const Message&) override {
    failed = true;
    return Answer::Cancel;
  }
  void SetStatus(const std::string&) override {}
  void Beep() override {}
  void SongListChanged() override {}
  void LibraryLoaded() override {}
  bool failed = false;
};

struct Demo {
  AppState state;
  std::vector<std::pair<std::string, ByteBuffer>> files;  // what the dump writes
  fs::path base;
  std::string fileSystem;
  int runs = 0;

  Demo() {
    const char* chosen = std::getenv("TARROW_BENCH_DIR");
    base = fs::path(chosen ? chosen : fs::current_path()) / ("dump-all-bench-" + std::to_string(::getpid()));
    fs::create_directories(base);
    struct statfs info {};
    if (::statfs(base.c_str(), &info) == 0) {
      fileSystem = info.f_type == 0xEF53       ? "ext4"
                   : info.f_type == 0x01021994 ? "tmpfs"
                   : info.f_type == 0x9123683E ? "btrfs"
                   : info.f_type == 0x58465342 ? "xfs"
                                               : "another file system";
    }
    LoadBankImage(state.bank, BuildDemoLibrary(), "MIDIOUT.DLL");
    const std::string reference = NextFolder();
    QuietUi ui;
    ui.folder = reference;
    DumpAllSongs(state, ui, SongFormat::Midi);
    for (const auto& entry : fs::directory_iterator(reference))
      if (ByteBuffer bytes; ReadWholeFile(entry.path().string(), bytes))
        files.emplace_back(entry.path().filename(), bytes);
    fs::remove_all(reference);
  }
  ~Demo() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  std::string NextFolder() {
    const fs::path folder = base / std::to_string(++runs);
    fs::create_directories(folder);
    return folder.string() + "/";
  }
};

Demo& TheDemo() {
  static Demo demo;
  return demo;
}

// Times `write` into a fresh folder per iteration; the folders' removal is not timed.
template <typename Write>
void InFreshFolders(benchmark::State& st, Write write) {
  Demo& demo = TheDemo();
  for (auto _ : st) {
    st.PauseTiming();
    const std::string folder = demo.NextFolder();
    ::sync();
    st.ResumeTiming();
    if (!write(folder)) st.SkipWithError("the write failed");
    st.PauseTiming();
    fs::remove_all(folder);
    st.ResumeTiming();
  }
  st.SetLabel(demo.fileSystem + ", " + std::to_string(demo.files.size()) + " files");
}

void BM_DumpAllCommand(benchmark::State& st) {
  InFreshFolders(st, [](const std::string& folder) {
    QuietUi ui;
    ui.folder = folder;
    DumpAllSongs(TheDemo().state, ui, SongFormat::Midi);
    return !ui.failed;
  });
}
BENCHMARK(BM_DumpAllCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneSafeWriteEach(benchmark::State& st) {
  InFreshFolders(st, [](const std::string& folder) {
    for (const auto& [name, bytes] : TheDemo().files)
      if (!WriteFileAtomic(folder + name, bytes)) return false;
    return true;
  });
}
BENCHMARK(BM_OneSafeWriteEach)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LowerBound(benchmark::State& st) {
  InFreshFolders(st, [](const std::string& folder) {
    for (const auto& [name, bytes] : TheDemo().files) {
      const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) return false;
      const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      if (::close(fd) != 0 || !written) return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::syncfs(dir) == 0;
    if (dir >= 0) ::close(dir);
    return synced;
  });
}
BENCHMARK(BM_LowerBound)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

#endif
