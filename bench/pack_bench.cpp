// Packing songs: store-only, and the smallest packing on the demo songs (as a
// library holds them) and on generated songs of growing length.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_data.h"
#include "codec/lzss.h"
#include "codec/lzss_smallest.h"
#include "demo/demo_songs.h"

namespace {

using Encoder = std::int32_t (*)(std::int32_t, const ByteBuffer&, ByteBuffer&);

// Each round packs the whole list once into new buffers, so their allocation is part of the time.
// The caller builds the songs before the loop starts, so that is not timed.
void Pack(benchmark::State& state, Encoder encoder, const std::vector<ByteBuffer>& songs) {
  std::int64_t input = 0;
  for (const ByteBuffer& song : songs) input += static_cast<std::int64_t>(song.size());
  std::int64_t packed = 0;
  for (auto _ : state) {
    // Reset each round, so the counter tells of one pass over the songs, not the sum of all
    // rounds.
    packed = 0;
    for (const ByteBuffer& song : songs) {
      ByteBuffer output;
      const std::int32_t n = encoder(static_cast<std::int32_t>(song.size()), song, output);
      // A length of zero means failure; returning here leaves out the throughput and the counter.
      if (n == 0) {
        state.SkipWithError("pack failed");
        return;
      }
      packed += n;
      benchmark::DoNotOptimize(output.data());
    }
    benchmark::ClobberMemory();
  }
  // Throughput counts the bytes packed (the BIN input).
  state.SetBytesProcessed(state.iterations() * input);
  // The input must not be empty, as its size is the divisor. 200 bytes packed to 50 give 25.
  state.counters["packed_percent"] = 100.0 * static_cast<double>(packed) / static_cast<double>(input);
}

std::vector<ByteBuffer> DemoSongs() {
  std::vector<ByteBuffer> songs;
  for (int id = 0; id < 112; ++id) songs.push_back(DemoSong(id));
  return songs;
}

void BM_PackSmallestDemoSongs(benchmark::State& state) { Pack(state, CompressSongSmallest, DemoSongs()); }
void BM_PackStoreDemoSongs(benchmark::State& state) { Pack(state, CompressSong, DemoSongs()); }
void BM_PackSmallest(benchmark::State& state) { Pack(state, CompressSongSmallest, {MakeBinSong(state.range(0))}); }

}  // namespace

BENCHMARK(BM_PackSmallestDemoSongs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackStoreDemoSongs)->Unit(benchmark::kMillisecond);
// The arguments are record counts: 10'000 makes a song of 16 + 8 * 10'000 = 80'016 bytes.
BENCHMARK(BM_PackSmallest)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
