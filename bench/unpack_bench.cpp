// Unpacking of packed songs: store-only streams as the packer writes them, and
// streams with ring references.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "bench_data.h"
#include "codec/lzss.h"
#include "codec/lzss_smallest.h"
#include "demo/demo_songs.h"

namespace {

// Times DecompressSong on one packed stream. The output buffer is made afresh in each pass, so its
// allocation is part of the measured time, and the size of the last pass feeds the throughput
// figures below.
void Unpack(benchmark::State& state, const ByteBuffer& packed) {
  const std::int32_t size = static_cast<std::int32_t>(packed.size());
  std::int32_t unpacked = 0;
  for (auto _ : state) {
    ByteBuffer output;
    unpacked = DecompressSong(size, packed, output);
    if (unpacked == 0) {
      state.SkipWithError("unpack failed");
      // SkipWithError does not leave the loop by itself, so the break has to.
      break;
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  // Throughput counts the bytes produced; items are BIN records (8 bytes).
  state.SetBytesProcessed(state.iterations() * unpacked);
  // The 16-byte header is counted too: a sequence of 100 records is 816 bytes and gives 102 items.
  state.SetItemsProcessed(state.iterations() * (unpacked / 8));
  state.counters["packed_bytes"] = size;
}

void BM_UnpackLiterals(benchmark::State& state) {
  const ByteBuffer bin = MakeBinSong(state.range(0));
  ByteBuffer packed;
  const std::int32_t n = CompressSong(static_cast<std::int32_t>(bin.size()), bin, packed);
  // The packer may leave the buffer longer than the data; Unpack takes packed.size() as the
  // stream's length, so the tail must go first.
  packed.resize(static_cast<std::size_t>(n));
  Unpack(state, packed);
}

void BM_UnpackReferences(benchmark::State& state) { Unpack(state, MakePackedWithReferences(8 * state.range(0))); }

// The 112 demo songs packed smallest, one after another: real songs' streams.
void BM_UnpackSmallestDemoSongs(benchmark::State& state) {
  std::vector<ByteBuffer> packed;
  std::int64_t unpacked = 0;
  // Packing happens once, outside the timed loop. One iteration then unpacks the whole set, so the
  // reported time is for all 112 songs together, not for one.
  for (int id = 0; id < 112; ++id) {
    const ByteBuffer song = DemoSong(id);
    ByteBuffer p;
    CompressSongSmallest(static_cast<std::int32_t>(song.size()), song, p);
    packed.push_back(std::move(p));
    unpacked += static_cast<std::int64_t>(song.size());
  }
  for (auto _ : state) {
    for (const ByteBuffer& p : packed) {
      ByteBuffer output;
      if (DecompressSong(static_cast<std::int32_t>(p.size()), p, output) == 0) {
        state.SkipWithError("unpack failed");
        // A break would only leave the inner loop; the return also skips the throughput figure.
        return;
      }
      benchmark::DoNotOptimize(output.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * unpacked);
}

}  // namespace

BENCHMARK(BM_UnpackLiterals)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackSmallestDemoSongs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackReferences)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
