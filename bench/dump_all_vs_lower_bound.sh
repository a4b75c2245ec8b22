#!/usr/bin/env bash
# Whole-process batch dump: `tarrow-midi dump-all` of the demo library against its
# C-like lower bound, `tarrow_bench_write_files`, which writes the same 112 files
# with open, write and close and syncs the file system once at the end. Both run
# alternately in one sitting, each into a fresh folder, so that both see the same
# machine; the script prints the median wall time of each and their ratio (the
# goal: dump-all within 2x of the lower bound), and the file system they ran on
# (the goal is for ext4).
#
#   bash bench/dump_all_vs_lower_bound.sh [BUILD_DIR] [BENCH_BUILD_DIR] [ROUNDS] [FOLDER]
#
# BUILD_DIR holds src/cli/tarrow-midi (default build), BENCH_BUILD_DIR the
# benchmarks' bench/tarrow_bench_write_files (default build-bench), ROUNDS pairs of
# runs (default 41), FOLDER where the files are written (default: a folder in
# BENCH_BUILD_DIR, on the disk of the build rather than a RAM disk). Both dumps
# write MIDI files, as `bash run demo` does.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BENCH_BUILD=${2:-build-bench}
ROUNDS=${3:-41}
CLI=$BUILD/src/cli/tarrow-midi
WRITE=$BENCH_BUILD/bench/tarrow_bench_write_files
for tool in "$CLI" "$WRITE"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 2; }
done
mkdir -p "${4:-$BENCH_BUILD}"
dir=$(mktemp -d "${4:-$BENCH_BUILD}/dump-all-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$CLI" demo-library "$dir/MIDIOUT.DLL" >/dev/null
"$CLI" dump-all "$dir/MIDIOUT.DLL" "$dir/reference" >/dev/null

# Runs a command once; prints its wall time in microseconds.
run_once() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$dir/ours"
: >"$dir/bound"
for ((i = 0; i < ROUNDS; i++)); do
  rm -rf "$dir/a" "$dir/b"
  mkdir "$dir/b"
  sync
  run_once "$CLI" dump-all "$dir/MIDIOUT.DLL" "$dir/a" >>"$dir/ours"
  sync
  run_once "$WRITE" "$dir/reference" "$dir/b" >>"$dir/bound"
done
cmp -s <(cd "$dir/a" && cat $(ls)) <(cd "$dir/b" && cat $(ls)) || { echo "the two folders differ" >&2; exit 1; }

ours=$(median <"$dir/ours")
bound=$(median <"$dir/bound")
fs_type=$(findmnt -n -o FSTYPE --target "$dir" 2>/dev/null || stat -f -c %T "$dir")
echo "file system: $fs_type, $(ls "$dir/a" | wc -l) files, $(du -sb "$dir/a" | cut -f1) bytes; $ROUNDS rounds"
echo "dump-all median:    $ours us"
echo "lower bound median: $bound us"
awk -v a="$ours" -v b="$bound" 'BEGIN { printf "ratio (dump-all / lower bound): %.2f (goal at most 2)\n", a / b }'
