// Writes one of the benchmarks' generated MIDI files, for the whole-process
// comparisons in bench/*.sh:
//   tarrow_bench_make_midi TRACKS EVENTS shared|staggered OUTPUT
//   tarrow_bench_make_midi 16 EVENTS song OUTPUT     (the song-like file; its shape on stderr)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_data.h"

// Checks the arguments, builds the whole file in memory, then writes it in one call; status 2
// means bad arguments, 1 a failed write.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s TRACKS EVENTS shared|staggered|song OUTPUT\n", argv[0]);
    return 2;
  }
  const int tracks = std::atoi(argv[1]);
  const long long events = std::atoll(argv[2]);
  const std::string mode = argv[3];
  const bool song = mode == "song";
  // Text that is not a number becomes 0 in atoi and atoll and is refused here, as the events must
  // at least equal the tracks. 65535 is the most a MIDI header's 16-bit track count holds.
  if (tracks < 1 || tracks > 65535 || events < tracks || (mode != "shared" && mode != "staggered" && !song) ||
      (song && tracks != 16)) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  // Handed only to the song generator, so it is read only in song mode.
  SongLikeShape shape;
  const ByteBuffer file =
      song ? MakeSongLikeFile(events, &shape) : MakeMultiTrackFile(tracks, events, mode == "shared");
  if (song) {
    const double channel = static_cast<double>(shape.channelEvents);
    std::fprintf(stderr,
                 "%lld channel events in %lld bars: %.1f %% in running status, note-offs %lld as 8n and %lld as 9n "
                 "velocity 0\n",
                 static_cast<long long>(shape.channelEvents), static_cast<long long>(shape.bars),
                 100.0 * static_cast<double>(shape.runningStatus) / channel, static_cast<long long>(shape.noteOffs8n),
                 static_cast<long long>(shape.noteOffs9n));
  }
  std::FILE* out = std::fopen(argv[4], "wb");
  // fclose comes last and counts as part of the write: buffered bytes may reach the disk only
  // then, so a full disk can first show there.
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  return 0;
}
