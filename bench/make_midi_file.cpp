// Writes one of the benchmarks' generated MIDI files, for the whole-process
// comparisons in bench/*.sh:
//   tarrow_bench_make_midi TRACKS EVENTS shared|staggered OUTPUT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_data.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s TRACKS EVENTS shared|staggered OUTPUT\n", argv[0]);
    return 2;
  }
  const int tracks = std::atoi(argv[1]);
  const long long events = std::atoll(argv[2]);
  const std::string mode = argv[3];
  if (tracks < 1 || tracks > 65535 || events < tracks || (mode != "shared" && mode != "staggered")) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  const ByteBuffer file = MakeMultiTrackFile(tracks, events, mode == "shared");
  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  return 0;
}
