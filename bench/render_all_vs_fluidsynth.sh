#!/usr/bin/env bash
# Whole processes: `tarrow-midi render-all` of the demo library against Debian's
# `fluidsynth -F` rendering the 112 exported MIDI files (the loop written out
# twice, as dump-all writes them), each song through the same SoundFont.
#
#   one core:  fluidsynth -F file after file, and render-all --jobs 1, both
#              pinned to one core;
#   all cores: fluidsynth -F run in parallel, one process per core at a time
#              (xargs -P), and render-all with its default of one job per core.
#
# Compared per second of audio (the two write different lengths: render-all
# plays intro, two passes and the fade), medians of RUNS runs; the peak memory
# of render-all's process on all cores and on one.
#
# Usage: bench/render_all_vs_fluidsynth.sh [BUILD_DIR] [RUNS] [CORE] [SOUNDFONTS]
#   BUILD_DIR   a Release build with the command-line tool (default build-bench)
#   RUNS        runs of each measurement (default 3)
#   CORE        the core of the one-core runs (default 1)
#   SOUNDFONTS  small: every song through the small General MIDI SoundFont
#               (TimGM6mb, or TARROW_SOUNDFONT); default: each song through its
#               kind's default, the FM songs through opl3-soundfont and the GM
#               songs through fluid-soundfont-gm (default: small)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
RUNS=${2:-3}
CORE=${3:-1}
SOUNDFONTS=${4:-small}
TOOL=$BUILD/src/cli/tarrow-midi
SMALL=${TARROW_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
FM_SF=/usr/share/sounds/sf2/OPL-3_FM_128M.sf2
GM_SF=/usr/share/sounds/sf2/FluidR3_GM.sf2
PYTHON=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3 )
if [ "$SOUNDFONTS" = small ]; then
  FM_SF=$SMALL GM_SF=$SMALL OURS_SF=(--soundfont "$SMALL")
else
  OURS_SF=()
fi
for need in "$TOOL" "$FM_SF" "$GM_SF" /usr/bin/time; do
  [ -e "$need" ] || { echo "missing: $need" >&2; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "missing: fluidsynth (Debian package fluidsynth)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "missing: taskset (Debian package util-linux)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$TOOL" demo-library "$WORK/MIDIOUT.DLL" >/dev/null
"$TOOL" dump-all "$WORK/MIDIOUT.DLL" "$WORK/mid" --format mid >/dev/null
# The song's kind is in its name: FM_.. or GM_..
export FM_SF GM_SF WORK

one_fluidsynth() {  # file.mid: rendered into $WORK/fluidsynth
  local sf=$GM_SF
  case $(basename "$1") in FM_*) sf=$FM_SF ;; esac
  fluidsynth -ni -q -F "$WORK/fluidsynth/$(basename "$1" .mid).wav" -r 44100 "$sf" "$1" >/dev/null 2>&1
}
export -f one_fluidsynth
fluidsynth_one_core() {
  rm -rf "$WORK/fluidsynth" && mkdir -p "$WORK/fluidsynth"
  for file in "$WORK"/mid/*.mid; do taskset -c "$CORE" bash -c 'one_fluidsynth "$0"' "$file"; done
}
fluidsynth_all_cores() {
  rm -rf "$WORK/fluidsynth" && mkdir -p "$WORK/fluidsynth"
  printf '%s\0' "$WORK"/mid/*.mid | xargs -0 -n 1 -P "$(nproc)" bash -c 'one_fluidsynth "$0"'
}
ours() {  # [prefix...] -- [render-all options...]: the peak memory in kB goes to $WORK/peak
  local prefix=()
  while [ "$1" != "--" ]; do prefix+=("$1"); shift; done
  shift
  rm -rf "$WORK/ours"
  /usr/bin/time -f %M -o "$WORK/peak" "${prefix[@]}" "$TOOL" render-all "$WORK/MIDIOUT.DLL" "$WORK/ours" \
    "${OURS_SF[@]}" "$@" >/dev/null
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
peak_all="" peak_one=""
for run in $(seq "$RUNS"); do
  times[fluid_all]+=" $(seconds_of fluidsynth_all_cores)"
  times[ours_all]+=" $(seconds_of ours --)"
  peak_all+=" $(cat "$WORK/peak")"
  times[fluid_one]+=" $(seconds_of fluidsynth_one_core)"
  times[ours_one]+=" $(seconds_of ours taskset -c "$CORE" -- --jobs 1)"
  peak_one+=" $(cat "$WORK/peak")"
  echo "run $run of $RUNS done" >&2
done
fluid_audio=$(audio_seconds "$WORK/fluidsynth")
ours_audio=$(audio_seconds "$WORK/ours")

"$PYTHON" - "$fluid_audio" "$ours_audio" "$(nproc)" "$SOUNDFONTS" "${times[fluid_all]}" "${times[ours_all]}" \
  "${times[fluid_one]}" "${times[ours_one]}" "$peak_all" "$peak_one" <<'EOF'
import statistics, sys
fluid_audio, ours_audio, cores, fonts = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3], sys.argv[4]
fluid_all, ours_all, fluid_one, ours_one = [statistics.median(float(t) for t in a.split()) for a in sys.argv[5:9]]
peak_all, peak_one = [statistics.median(int(k) for k in a.split()) / 1024 for a in sys.argv[9:11]]
print(f"SoundFonts: {fonts}; audio: fluidsynth -F {fluid_audio:.0f} s (the exported files), "
      f"render-all {ours_audio:.0f} s (intro, 2 passes, fade)")
fr, orate = fluid_audio / fluid_one, ours_audio / ours_one
print(f"one core: fluidsynth -F {fluid_one:.2f} s = {fr:.1f} s of audio a second, render-all --jobs 1 "
      f"{ours_one:.2f} s = {orate:.1f} s a second -> {orate / fr:.2f}x (goal 2.5x); peak {peak_one:.0f} MB")
fr, orate = fluid_audio / fluid_all, ours_audio / ours_all
print(f"all {cores} cores: fluidsynth -F in parallel {fluid_all:.2f} s = {fr:.1f} s of audio a second, render-all "
      f"{ours_all:.2f} s = {orate:.1f} s a second -> {orate / fr:.2f}x (goal 4x); peak {peak_all:.0f} MB")
EOF
