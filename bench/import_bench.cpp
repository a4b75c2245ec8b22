// MID to BIN import of generated files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_data.h"
#include "import/mid_to_bin.h"
#include "import_model.h"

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

// The song-like file (16 tracks on their own rhythms, running status, both kinds
// of note-off, loop markers), as users import it; range(0) 1 fixes the loop points
// (the default), 0 does not.
struct SongLikeFile {
  SongLikeShape shape;
  ByteBuffer bytes = MakeSongLikeFile(1'000'000, &shape);
};
const SongLikeFile& SongLike() {
  static const SongLikeFile file;
  return file;
}

void BM_ImportSongLike(benchmark::State& state) {
  ImportOptions options;
  options.fixLoopPoints = state.range(0) != 0;
  Import(state, SongLike().bytes, SongLike().shape.channelEvents, false, options);
}

// The yardstick: the plain single-pass model of the same import on the same file
// (bench/import_model.h), checked against the import before it is timed.
void BM_ImportModel(benchmark::State& state) {
  const ByteBuffer& file = SongLike().bytes;
  std::vector<std::uint8_t> out(ModelImportCapacity(file.size()));
  Messages messages;
  ByteBuffer expected;
  const std::int32_t length = ConvertMidToBin(static_cast<std::int32_t>(file.size()), file, expected, {}, messages);
  const std::size_t modelLength = ModelImport(file.data(), file.size(), out.data(), out.size());
  if (length <= 0 || modelLength != static_cast<std::size_t>(length) ||
      !std::equal(expected.begin(), expected.end(), out.begin())) {
    state.SkipWithError("the model does not give what the import gives");
    return;
  }
  for (auto _ : state) {
    // A fresh buffer each time, as the import has: its first touch is part of the work.
    const std::size_t capacity = ModelImportCapacity(file.size());
    const std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[capacity]);
    const std::size_t n = ModelImport(file.data(), file.size(), fresh.get(), capacity);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(fresh.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
  state.SetItemsProcessed(state.iterations() * SongLike().shape.channelEvents);
}

}  // namespace

BENCHMARK(BM_ImportSongLike)->ArgName("fix")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportModel)->Unit(benchmark::kMicrosecond);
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
