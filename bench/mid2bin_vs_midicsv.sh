#!/usr/bin/env bash
# Whole-process import speed on two generated files of 10^6 channel events: the
# project's own (16 tracks sharing every tick, no markers, about 4 MB) and the
# song-like one (16 tracks on their own rhythms, running status, note-offs of both
# kinds, controllers, tempo and loop markers, about 3.4 MB). On each, `tarrow-midi
# mid2bin` runs against Debian's `midicsv` reading the same file and against the
# plain single-pass model of the import (bench/import_model.h), in turn in one
# sitting so that all see the same machine. Prints the median wall time of each,
# the ratios, and mid2bin's peak memory against its input plus its output (from
# one more run under /usr/bin/time, which the timed runs leave out); the model's
# output must be mid2bin's, byte for byte.
#
#   bash bench/mid2bin_vs_midicsv.sh [BUILD_DIR] [BENCH_BUILD_DIR] [ROUNDS]
#
# BUILD_DIR holds src/cli/tarrow-midi (default build), BENCH_BUILD_DIR the
# benchmarks' bench/tarrow_bench_make_midi and bench/tarrow_bench_import_model
# (default build-bench), ROUNDS rounds of runs (default 21). The files live in
# /dev/shm where there is one, so the disk does not decide the race (and the
# fsync of each output costs nothing there). To pin every run to one processor,
# run the script itself so: taskset -c 3 bash bench/mid2bin_vs_midicsv.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BENCH_BUILD=${2:-build-bench}
ROUNDS=${3:-21}
CLI=$BUILD/src/cli/tarrow-midi
MAKE_MIDI=$BENCH_BUILD/bench/tarrow_bench_make_midi
MODEL=$BENCH_BUILD/bench/tarrow_bench_import_model
for tool in "$CLI" "$MAKE_MIDI" "$MODEL"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 2; }
done
command -v midicsv >/dev/null || { echo "midicsv is not installed (apt-get install midicsv)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (apt-get install time)" >&2; exit 2; }

base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
dir=$(mktemp -d "$base/mid2bin-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$MAKE_MIDI" 16 1000000 shared "$dir/own.mid"
"$MAKE_MIDI" 16 1000000 song "$dir/song.mid" 2>"$dir/song.shape"

# Runs a command once; prints its wall time in microseconds. The clock is the
# shell's own (EPOCHREALTIME), so no other process is timed with it.
run_once() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1
  end=${EPOCHREALTIME/./}
  echo "$((end - start))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for name in own song; do
  for tool in ours theirs model; do : >"$dir/$name.$tool"; done
done
for ((i = 0; i < ROUNDS; i++)); do
  for name in own song; do
    rm -f "$dir/$name.bin" "$dir/$name.csv" "$dir/$name.model.bin"
    run_once "$CLI" mid2bin "$dir/$name.mid" "$dir/$name.bin" >>"$dir/$name.ours"
    run_once midicsv "$dir/$name.mid" "$dir/$name.csv" >>"$dir/$name.theirs"
    run_once "$MODEL" "$dir/$name.mid" "$dir/$name.model.bin" >>"$dir/$name.model"
  done
done

pinned=$(taskset -cp $$ 2>/dev/null | sed 's/.*: //')
echo "$ROUNDS rounds, each file in turn by mid2bin, midicsv and the model; processors $pinned"
for name in own song; do
  [ -s "$dir/$name.bin" ] || { echo "mid2bin wrote nothing for $name.mid" >&2; exit 1; }
  cmp -s "$dir/$name.bin" "$dir/$name.model.bin" || { echo "the model differs from mid2bin on $name.mid" >&2; exit 1; }
  ours=$(median <"$dir/$name.ours")
  theirs=$(median <"$dir/$name.theirs")
  model=$(median <"$dir/$name.model")
  rm -f "$dir/$name.bin"
  /usr/bin/time -f %M -o "$dir/rss" "$CLI" mid2bin "$dir/$name.mid" "$dir/$name.bin" >/dev/null 2>&1
  rss=$(cat "$dir/rss")
  input=$(stat -c %s "$dir/$name.mid")
  output=$(stat -c %s "$dir/$name.bin")
  if [ "$name" = own ]; then
    echo "the project's own file: $input bytes, 16 tracks on one rhythm, 10^6 events"
    goal=5
  else
    echo "the song-like file: $input bytes, $(cat "$dir/song.shape")"
    goal=4
  fi
  echo "  mid2bin median: $ours us, midicsv median: $theirs us, model median: $model us"
  awk -v a="$theirs" -v b="$ours" -v g="$goal" \
    'BEGIN { printf "  ratio midicsv / mid2bin: %.2f (goal at least %d)\n", a / b, g }'
  awk -v a="$ours" -v b="$model" 'BEGIN { printf "  ratio mid2bin / model: %.2f\n", a / b }'
  awk -v r="$rss" -v i="$input" -v o="$output" \
    'BEGIN { printf "  mid2bin peak memory: %d KiB = %.2f x (input + output), the limit %.0f KiB (3 x input + output)\n", r, r * 1024 / (i + o), (3 * i + o) / 1024 }'
done
