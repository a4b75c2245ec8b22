#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each on its seed corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [extra libFuzzer flags...]
#   FUZZ_FORK=N runs N processes per target (libFuzzer's fork mode), for long campaigns;
#   JOBS=N caps the build's parallelism.
# Seeds: the demo library's songs, their exports, and the shared MIDI corpus when present.
# Findings (crash-*, leak-*, timeout-*) land in build-fuzz/findings/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
shift || true
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
BUILD=build-fuzz  # the fuzz preset's folder

# The whole preset is built, so that everything it documents keeps building.
cmake --preset fuzz ${TARROW_WERROR:+-DTARROW_WERROR="$TARROW_WERROR"} >/dev/null
cmake --build --preset fuzz -j "$JOBS"

SEEDS="$BUILD/seeds"
rm -rf "$SEEDS"
"$BUILD/fuzz/make_seed_corpus" "$SEEDS"
if [ -d ../shared/corpus/midi ]; then
  i=0
  while IFS= read -r -d '' f; do
    i=$((i + 1))
    { printf '\001'; cat "$f"; } > "$SEEDS/mid2bin/corpus-$i"
  done < <(find ../shared/corpus/midi -type f -size -200k -print0)
fi
# Committed regression inputs are seeds too.
for t in bank decompress bin2mid mid2bin sysex song manifest; do
  [ -d "fuzz/regressions/$t" ] && cp fuzz/regressions/$t/* "$SEEDS/$t/" 2>/dev/null || true
done

pids=()
for t in bank decompress bin2mid mid2bin sysex song manifest; do
  mkdir -p "$BUILD/findings/$t" "$BUILD/work/$t"
  (
    cd "$BUILD/work/$t"
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    ../../fuzz/fuzz_$t ${FUZZ_FORK:+-fork=$FUZZ_FORK -ignore_crashes=0} -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="../../findings/$t/" -print_final_stats=1 "$@" . "../../seeds/$t" \
      > "../../findings/$t.log" 2>&1
  ) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
for t in bank decompress bin2mid mid2bin sysex song manifest; do
  runs=$(grep -E '^stat::number_of_executed_units' "$BUILD/findings/$t.log" | awk '{s += $2} END {if (NR) print s}' || true)
  if [ -z "$runs" ]; then  # fork mode: the last status line counts every process
    runs=$(grep -oE '^#[0-9]+' "$BUILD/findings/$t.log" | tail -1 | tr -d '#' || true)
  fi
  echo "fuzz_$t: ${runs:-?} executions"
done
if [ $status -ne 0 ]; then
  echo "a fuzz target found a problem; see $BUILD/findings/" >&2
  for t in bank decompress bin2mid mid2bin sysex song manifest; do tail -30 "$BUILD/findings/$t.log" | grep -E 'ERROR|property failed|SUMMARY' || true; done
fi
exit $status
