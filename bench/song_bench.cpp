// The song model and its facts for generated songs: the song window and `info`
// rebuild both after every edit, so together they must stay well inside a frame.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "song/facts.h"
#include "song/song.h"
#include "song/suggest.h"

namespace {

// range(0) notes; with `facts`, the facts as well.
void Build(benchmark::State& state, bool facts) {
  const ByteBuffer bin = MakeNoteSong(state.range(0), true);
  for (auto _ : state) {
    song::SongResult r = song::BuildSong(bin);
    if (!r.ok()) {
      state.SkipWithError("refused");
      break;
    }
    benchmark::DoNotOptimize(r.song.notes.data());
    if (facts) {
      song::SongFacts f = song::ComputeFacts(r.song);
      benchmark::DoNotOptimize(f.channels.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["records"] = static_cast<double>(bin.size() - 16) / 8;
}

void BM_BuildSong(benchmark::State& state) { Build(state, false); }
void BM_BuildSongAndFacts(benchmark::State& state) { Build(state, true); }

}  // namespace

BENCHMARK(BM_BuildSong)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSongAndFacts)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

namespace {

// The facts alone, of a model built once: what the side panel and `info` add to
// the model the window has at hand.
void BM_Facts(benchmark::State& state) {
  const song::SongResult r = song::BuildSong(MakeNoteSong(state.range(0), true));
  if (!r.ok()) {
    state.SkipWithError("refused");
    return;
  }
  for (auto _ : state) {
    song::SongFacts f = song::ComputeFacts(r.song);
    benchmark::DoNotOptimize(f.channels.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Facts)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

namespace {

// Loop suggestions on a song without loop markers; the model is built once, as the
// window has it at hand. range(1): 0 for notes that never repeat, else the bars
// of a phrase repeated all through the song.
void BM_SuggestLoops(benchmark::State& state) {
  const ByteBuffer bin = MakeNoteSong(state.range(0), false, static_cast<int>(state.range(1)));
  const song::SongResult r = song::BuildSong(bin);
  if (!r.ok()) {
    state.SkipWithError("refused");
    return;
  }
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<song::LoopSuggestion> s = song::SuggestLoops(r.song);
    found = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bars"] = static_cast<double>(r.song.endTick / (4 * r.song.division) + 1);
  state.counters["found"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(BM_SuggestLoops)->Args({100'000, 0})->Args({100'000, 8})->Args({100'000, 1})->Unit(benchmark::kMillisecond);
