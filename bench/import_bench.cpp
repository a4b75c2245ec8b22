// MID to BIN import of generated files.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "import/mid_to_bin.h"

namespace {

void Import(benchmark::State& state, const ByteBuffer& file, std::int64_t events, bool report = false,
            const ImportOptions& options = {}) {
  const std::int32_t size = static_cast<std::int32_t>(file.size());
  std::int32_t length = 0;
  for (auto _ : state) {
    Messages messages;
    ByteBuffer output;
    ImportReport gathered;
    length = report ? ConvertMidToBin(size, file, output, options, messages, gathered)
                    : ConvertMidToBin(size, file, output, options, messages);
    benchmark::DoNotOptimize(gathered.events);
    if (length == 0) {
      state.SkipWithError(messages.empty() ? "import failed" : messages.front().text.c_str());
      break;
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(state.iterations() * events);
  state.counters["bin_bytes"] = length;
}

// Format 1, 16 tracks sharing their ticks.
void BM_Import16Tracks(benchmark::State& state) {
  Import(state, MakeMultiTrackFile(16, state.range(0), true), state.range(0));
}

// 10^6 events over range(0) tracks; range(1) 1 when the tracks share their ticks.
void BM_ImportTracks(benchmark::State& state) {
  const std::int64_t events = 1'000'000;
  Import(state, MakeMultiTrackFile(static_cast<int>(state.range(0)), events, state.range(1) != 0), events);
}

// 10^5 events with a loop; range(0): 0 an ordinary song, 1 one tick group on the
// loop start, 2 one tick group on the loop end.
void BM_ImportLoopTickGroup(benchmark::State& state) {
  const std::int64_t events = 100'000;
  Import(state, MakeLoopSongFile(events, static_cast<GroupPlace>(state.range(0))), events);
}

// The import with and without its report, side by side: range(0) 1 gathers the
// report; range(1) picks the file: 0 the 16-track file, 1 a looping song with
// fixing, 2 the same standardized.
void BM_ImportReport(benchmark::State& state) {
  static const ByteBuffer tracks = MakeMultiTrackFile(16, 1'000'000, true);
  static const ByteBuffer song = MakeLoopSongFile(1'000'000, GroupPlace::None);
  ImportOptions options;
  options.standardizeMidis = state.range(1) == 2;
  Import(state, state.range(1) == 0 ? tracks : song, 1'000'000, state.range(0) != 0, options);
}

}  // namespace

BENCHMARK(BM_Import16Tracks)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportTracks)
    ->ArgNames({"tracks", "shared"})
    ->Args({16, 1})
    ->Args({16, 0})
    ->Args({1'000, 1})
    ->Args({1'000, 0})
    ->Args({10'000, 1})
    ->Args({10'000, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportReport)
    ->ArgNames({"report", "file"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportLoopTickGroup)->ArgName("group")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
