#!/usr/bin/env bash
# Start-up of tarrow-midi as a whole process, measured side by side with
# farm-bench (A and B run in turn, the ratio taken pair by pair, medians):
#   - a song-sized import, `tarrow-midi mid2bin` of a song-like file of 10^4
#     channel events (bench_data's MakeSongLikeFile: 16 tracks on their own
#     rhythms, running status, both note-off forms, tempo and loop markers),
#     against Debian's `midicsv` reading the same file (goal: at most its time);
#   - `tarrow-midi --version` against a plain C++ iostream hello (bench/hello.cpp;
#     goal: within 1.2x of it).
#
#   bash bench/startup_vs_tools.sh [BUILD_DIR] [BENCH_BUILD_DIR] [RUNS]
#
# BUILD_DIR holds src/cli/tarrow-midi (default build), BENCH_BUILD_DIR the
# benchmarks' bench/tarrow_bench_make_midi and bench/tarrow_bench_hello (default
# build-bench), RUNS the runs of each command (default 60). The files live in
# /dev/shm where there is one, so that the disk does not decide. PIN="0,1" asks
# farm-bench to pin the runs to those processors.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BENCH_BUILD=${2:-build-bench}
RUNS=${3:-60}
CLI=$BUILD/src/cli/tarrow-midi
MAKE_MIDI=$BENCH_BUILD/bench/tarrow_bench_make_midi
HELLO=$BENCH_BUILD/bench/tarrow_bench_hello
for tool in "$CLI" "$MAKE_MIDI" "$HELLO"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 2; }
done
command -v midicsv >/dev/null || { echo "midicsv is not installed (apt-get install midicsv)" >&2; exit 2; }
command -v farm-bench >/dev/null || { echo "farm-bench is not on PATH" >&2; exit 2; }
PIN_ARGS=()
[ -n "${PIN:-}" ] && PIN_ARGS=(--pin "$PIN")

base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
dir=$(mktemp -d "$base/startup-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$MAKE_MIDI" 16 10000 song "$dir/song.mid" 2>"$dir/song.shape"
CLI=$(realpath "$CLI")
HELLO=$(realpath "$HELLO")

# Runs A against B; prints farm-bench's figures and the median ratios A/B of the
# CPU time and of the wall time against the goal.
compare() {  # title goal A... -- B
  local title=$1 goal=$2
  shift 2
  local a=() b
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  b=$2
  echo "== $title"
  farm-bench -n "$RUNS" --warmup 3 "${PIN_ARGS[@]}" --vs "$b" -- "${a[@]}" >"$dir/out" 2>&1 || { cat "$dir/out"; exit 1; }
  grep -E '^(A|B) (cpu|wall) s|^A/B (cpu|wall)' "$dir/out"
  # The columns are min, median, max: the median is the fourth field.
  awk -v g="$goal" '/^A\/B (cpu|wall)/ { printf "  median %s ratio %.2f (goal at most %.2f): %s\n", $2, $4, g, ($4 <= g ? "met" : "missed") }' "$dir/out"
}

echo "the file: $(stat -c %s "$dir/song.mid") bytes, $(cat "$dir/song.shape")"
compare "mid2bin of a 10^4-event song against midicsv" 1.0 \
  "$CLI" -q mid2bin "$dir/song.mid" "$dir/song.bin" -- "midicsv $dir/song.mid $dir/song.csv"
[ -s "$dir/song.bin" ] || { echo "mid2bin wrote nothing" >&2; exit 1; }
compare "tarrow-midi --version against a C++ iostream hello" 1.2 "$CLI" --version -- "$HELLO"
