// Opening the song window on a long song, as a user does: the slot shown, the
// model, its index and facts built, the window painted once (Qt's offscreen
// platform, no display). The window takes another song on every step, so every
// step builds all of it anew (on memory the process had used before). Beside the
// time, the first opening's time (first_ms, on memory new to the process, which
// costs the system a page fault per 4 KiB) and the window's peak memory for it,
// per record of the song: the high-water mark of the process from
// just before the song is shown to just after its first paint, less what the
// process held before (Linux and glibc: malloc_trim, /proc/self/clear_refs and VmHWM).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bank/song_bank.h"
#include "bench_data.h"
#include "codec/pack_song.h"
#include "demo/demo_library.h"
#include "gui/song_form.h"

namespace {

// Kibibytes of a line of /proc/self/status ("VmRSS:", "VmHWM:"); -1 where there is none.
long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return -1;
}

// Starts a new high-water mark at the memory held now, what the allocator keeps
// free given back first; false where the system cannot.
bool ResetPeak() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

// A library whose slots 60 and 61 hold two songs of about `records` records each.
AppState StateWithLongSongs(std::int64_t records) {
  AppState state;
  LoadBankImage(state.bank, BuildDemoLibrary(), "");
  for (int id : {60, 61}) {
    // About three records a note: its note-on and note-off, controllers and bends.
    const ByteBuffer bin = MakeNoteSong(records / 3 + id, true);
    ByteBuffer packed;
    Messages messages;
    const std::int32_t length =
        PackSong(PackMethod::Store, static_cast<std::int32_t>(bin.size()), bin, packed, messages);
    SetSongData(state.bank, id, std::move(packed), length);
  }
  return state;
}

// range(0): the records of a song.
void BM_OpenSongWindow(benchmark::State& state) {
  const AppState app = StateWithLongSongs(state.range(0));
  SongForm form;
  form.resize(1600, 1000);
  form.show();
  QApplication::processEvents();
  int id = 60;
  double showSeconds = 0;
  double paintSeconds = 0;
  // One opening measured for its memory, before the timed ones.
  const bool peakKnown = ResetPeak();
  const long before = StatusKiB("VmRSS:");
  const auto firstStart = std::chrono::steady_clock::now();
  form.ShowSong(app, id);
  form.repaint();
  const double firstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstStart).count();
  const long peak = StatusKiB("VmHWM:");
  const double records = form.CurrentSong() != nullptr ? static_cast<double>(form.CurrentSong()->events.size()) : 0;
  for (auto _ : state) {
    id = id == 60 ? 61 : 60;
    const auto start = std::chrono::steady_clock::now();
    form.ShowSong(app, id);
    const auto shown = std::chrono::steady_clock::now();
    form.repaint();  // the whole window at once, as its first paint after the show
    const auto painted = std::chrono::steady_clock::now();
    showSeconds += std::chrono::duration<double>(shown - start).count();
    paintSeconds += std::chrono::duration<double>(painted - shown).count();
  }
  if (form.CurrentSong() == nullptr) {
    state.SkipWithError("the song was not shown");
    return;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["records"] = records;
  state.counters["show_ms"] = 1000 * showSeconds / n;
  state.counters["paint_ms"] = 1000 * paintSeconds / n;
  state.counters["first_ms"] = 1000 * firstSeconds;
  if (peakKnown && peak > 0)
    state.counters["peak_bytes_per_record"] = 1024.0 * static_cast<double>(peak - before) / records;
}

}  // namespace

BENCHMARK(BM_OpenSongWindow)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
