// Unpacking of packed songs: store-only streams as the packer writes them, and
// streams with ring references.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "codec/lzss.h"

namespace {

void Unpack(benchmark::State& state, const ByteBuffer& packed) {
  const std::int32_t size = static_cast<std::int32_t>(packed.size());
  std::int32_t unpacked = 0;
  for (auto _ : state) {
    ByteBuffer output;
    unpacked = DecompressSong(size, packed, output);
    if (unpacked == 0) {
      state.SkipWithError("unpack failed");
      break;
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  // Throughput counts the bytes produced; items are BIN records (8 bytes).
  state.SetBytesProcessed(state.iterations() * unpacked);
  state.SetItemsProcessed(state.iterations() * (unpacked / 8));
  state.counters["packed_bytes"] = size;
}

void BM_UnpackLiterals(benchmark::State& state) {
  const ByteBuffer bin = MakeBinSong(state.range(0));
  ByteBuffer packed;
  const std::int32_t n = CompressSong(static_cast<std::int32_t>(bin.size()), bin, packed);
  packed.resize(static_cast<std::size_t>(n));
  Unpack(state, packed);
}

void BM_UnpackReferences(benchmark::State& state) { Unpack(state, MakePackedWithReferences(8 * state.range(0))); }

}  // namespace

BENCHMARK(BM_UnpackLiterals)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackReferences)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
