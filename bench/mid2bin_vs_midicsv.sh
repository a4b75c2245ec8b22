#!/usr/bin/env bash
# Whole-process import speed: `tarrow-midi mid2bin` against Debian's `midicsv`
# reading the same generated file (16 tracks, 10^6 events, about 4 MB), run
# alternately in one sitting so that both see the same machine. Prints the median
# wall time of each, their ratio, and mid2bin's peak memory against its input
# plus its output.
#
#   bash bench/mid2bin_vs_midicsv.sh [BUILD_DIR] [BENCH_BUILD_DIR] [ROUNDS]
#
# BUILD_DIR holds src/cli/tarrow-midi (default build), BENCH_BUILD_DIR the
# benchmarks' bench/tarrow_bench_make_midi (default build-bench), ROUNDS pairs of
# runs (default 21). The files live in /dev/shm where there is one, so the disk
# does not decide the race (and mid2bin's fsync of its output costs nothing there).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BENCH_BUILD=${2:-build-bench}
ROUNDS=${3:-21}
CLI=$BUILD/src/cli/tarrow-midi
MAKE_MIDI=$BENCH_BUILD/bench/tarrow_bench_make_midi
for tool in "$CLI" "$MAKE_MIDI"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 2; }
done
command -v midicsv >/dev/null || { echo "midicsv is not installed (apt-get install midicsv)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (apt-get install time)" >&2; exit 2; }

base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
dir=$(mktemp -d "$base/mid2bin-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$MAKE_MIDI" 16 1000000 shared "$dir/in.mid"

# Runs a command once; prints its wall time in microseconds and its peak RSS in KiB.
run_once() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$dir/rss" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat "$dir/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$dir/ours"
: >"$dir/theirs"
for ((i = 0; i < ROUNDS; i++)); do
  rm -f "$dir/out.bin" "$dir/out.csv"
  run_once "$CLI" mid2bin "$dir/in.mid" "$dir/out.bin" >>"$dir/ours"
  run_once midicsv "$dir/in.mid" "$dir/out.csv" >>"$dir/theirs"
done
[ -s "$dir/out.bin" ] || { echo "mid2bin wrote nothing" >&2; exit 1; }

ours=$(cut -d' ' -f1 "$dir/ours" | median)
theirs=$(cut -d' ' -f1 "$dir/theirs" | median)
rss=$(cut -d' ' -f2 "$dir/ours" | median)
input=$(stat -c %s "$dir/in.mid")
output=$(stat -c %s "$dir/out.bin")
echo "input: $(basename "$dir")/in.mid, $input bytes, 16 tracks, 10^6 events; $ROUNDS rounds"
echo "mid2bin median: $ours us"
echo "midicsv median: $theirs us"
awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "ratio (midicsv / mid2bin): %.2f (goal at least 3, aim 4)\n", a / b }'
awk -v r="$rss" -v i="$input" -v o="$output" \
  'BEGIN { printf "mid2bin peak memory: %d KiB = %.2f x (input + output), the limit %.0f KiB (3 x input + output)\n", r, r * 1024 / (i + o), (3 * i + o) / 1024 }'
