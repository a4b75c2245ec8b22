#!/usr/bin/env bash
# Whole processes: `tarrow-midi render-all` of the demo library against Debian's
# `fluidsynth -F` rendering the 112 exported MIDI files (the loop written out
# twice, as dump-all writes them) one after another, with the same SoundFont.
# Measured on all cores and pinned to one core; medians of RUNS runs, and the
# ratios: wall time on all cores, and seconds of audio per second on one core.
#
# Usage: bench/render_all_vs_fluidsynth.sh [BUILD_DIR] [RUNS] [CORE]
#   BUILD_DIR  a Release build with the command-line tool (default build-bench)
#   RUNS       runs of each measurement (default 3)
#   CORE       the core of the one-core runs (default 1)
# TARROW_SOUNDFONT chooses the SoundFont (default: the small General MIDI one).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RUNS=${2:-3}
CORE=${3:-1}
TOOL=$BUILD/src/cli/tarrow-midi
SOUNDFONT=${TARROW_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
PYTHON=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3 )
for need in "$TOOL" "$SOUNDFONT"; do
  [ -e "$need" ] || { echo "missing: $need" >&2; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "missing: fluidsynth (Debian package fluidsynth)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "missing: taskset (Debian package util-linux)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$TOOL" demo-library "$WORK/MIDIOUT.DLL" >/dev/null
"$TOOL" dump-all "$WORK/MIDIOUT.DLL" "$WORK/mid" --format mid >/dev/null

fluidsynth_all() {  # [taskset prefix...]
  rm -rf "$WORK/fluidsynth" && mkdir -p "$WORK/fluidsynth"
  for file in "$WORK"/mid/*.mid; do
    "$@" fluidsynth -ni -q -F "$WORK/fluidsynth/$(basename "$file" .mid).wav" -r 44100 "$SOUNDFONT" "$file" \
      >/dev/null 2>&1
  done
}
ours_all() {  # [taskset prefix...] -- [render-all options...]
  local prefix=()
  while [ "$1" != "--" ]; do prefix+=("$1"); shift; done
  shift
  rm -rf "$WORK/ours"
  "${prefix[@]}" "$TOOL" render-all "$WORK/MIDIOUT.DLL" "$WORK/ours" --soundfont "$SOUNDFONT" "$@" >/dev/null
}
seconds_of() {  # command...: its wall time in seconds
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 ))e-3"
}
audio_seconds() {  # folder: the seconds of audio in its WAV files
  "$PYTHON" - "$1" <<'EOF'
import glob, sys, soundfile
print(sum(soundfile.info(f).duration for f in glob.glob(sys.argv[1] + "/*.wav")))
EOF
}

declare -A times
for run in $(seq "$RUNS"); do
  times[fluid_all]+=" $(seconds_of fluidsynth_all)"
  times[ours_all]+=" $(seconds_of ours_all --)"
  times[fluid_one]+=" $(seconds_of fluidsynth_all taskset -c "$CORE")"
  times[ours_one]+=" $(seconds_of ours_all taskset -c "$CORE" -- --jobs 1)"
  echo "run $run of $RUNS done" >&2
done
fluid_audio=$(audio_seconds "$WORK/fluidsynth")
ours_audio=$(audio_seconds "$WORK/ours")

"$PYTHON" - "$fluid_audio" "$ours_audio" "$(nproc)" "${times[fluid_all]}" "${times[ours_all]}" \
  "${times[fluid_one]}" "${times[ours_one]}" <<'EOF'
import statistics, sys
fluid_audio, ours_audio, cores = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
med = [statistics.median(float(t) for t in arg.split()) for arg in sys.argv[4:8]]
fluid_all, ours_all, fluid_one, ours_one = med
print(f"audio: fluidsynth -F {fluid_audio:.0f} s (the exported files), render-all {ours_audio:.0f} s (intro, 2 passes, fade)")
print(f"all {cores} cores: fluidsynth -F one after another {fluid_all:.2f} s, render-all {ours_all:.2f} s "
      f"-> {fluid_all / ours_all:.1f}x faster")
fluid_rate, ours_rate = fluid_audio / fluid_one, ours_audio / ours_one
print(f"one core: fluidsynth -F {fluid_one:.2f} s = {fluid_rate:.1f} s of audio a second, "
      f"render-all --jobs 1 {ours_one:.2f} s = {ours_rate:.1f} s of audio a second -> {ours_rate / fluid_rate:.2f}x")
EOF
