// BIN to MID export of generated songs.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "sequence/bin_to_mid.h"

namespace {

void Export(benchmark::State& state, int loops, bool freshOutput) {
  const std::int64_t records = state.range(0);
  const ByteBuffer bin = MakeBinSong(records);
  const std::int32_t length = static_cast<std::int32_t>(bin.size());
  ExportOptions options;
  options.exportLoopCount = static_cast<std::uint8_t>(loops);
  ByteBuffer reused;
  std::int32_t written = 0;
  for (auto _ : state) {
    Messages messages;
    ByteBuffer fresh;
    ByteBuffer& output = freshOutput ? fresh : reused;
    written = ConvertBinToMid(length, bin, output, options, messages);
    if (written == 0) {
      state.SkipWithError("export failed");
      break;
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * length);
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["midi_bytes"] = written;
}

// One loop pass, a new output buffer each time, as the commands call it.
void BM_Export(benchmark::State& state) { Export(state, 1, true); }
// The same into a buffer that keeps its memory between calls.
void BM_ExportReusedOutput(benchmark::State& state) { Export(state, 1, false); }
// The default of two passes.
void BM_ExportTwoPasses(benchmark::State& state) { Export(state, 2, true); }

}  // namespace

BENCHMARK(BM_Export)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportReusedOutput)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportTwoPasses)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
