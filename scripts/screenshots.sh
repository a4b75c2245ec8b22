#!/usr/bin/env bash
# Starts the real window under Xvfb, with the openbox window manager so that title
# bars and dialog frames show as on a desktop, on the demo library and saves
# screenshots of it (see tests/gui/tour) into BUILD_DIR/screenshots; then the
# program itself, started with a library and with a file that is no library. The
# tour runs once more at twice the scale (192 DPI) into BUILD_DIR/screenshots/hidpi.
# A song of the shared MIDI corpus, given section markers ("Start solo" ...
# "Ending") that the import turns into a loop, is imported into a song for the song
# window's stops (skipped without the corpus or python3-mido).
# A Windows build (the windows preset, build-win) is toured the same way under Wine,
# its window in the Windows style with Wine's fonts; 192 DPI is then the system's
# setting (the registry's LogPixels), as a Windows user sets it.
# Usage: scripts/screenshots.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
OUT="$BUILD/screenshots"
if [ -f "$BUILD/tests/gui/tarrow-gui-tour.exe" ]; then
  WINDOWS=1
  TOUR="$BUILD/tests/gui/tarrow-gui-tour.exe"
  WINDOW="$BUILD/src/gui/tarrow-midi-tool.exe"
  CLI="$BUILD/src/cli/tarrow-midi.exe"
else
  WINDOWS=""
  TOUR="$BUILD/tests/gui/tarrow-gui-tour"
  WINDOW="$BUILD/src/gui/tarrow-midi-tool"
  CLI="$BUILD/src/cli/tarrow-midi"
fi

if [ ! -f "$TOUR" ] || [ ! -f "$WINDOW" ]; then
  cmake --build "$BUILD" --target tarrow-gui-tour tarrow-midi-tool
fi
for tool in xvfb-run openbox import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (packages xvfb, openbox, imagemagick)" >&2; exit 1; }
done

rm -rf "$OUT"
mkdir -p "$OUT"
head -c 4096 /dev/zero >"$OUT/NOT-A-LIBRARY.DLL"

# The corpus song with section markers, as a user's file might have them.
CORPUS=${TARROW_CORPUS_DIR:-../shared/corpus/midi}
THEME="$CORPUS/nfroidure/sounds/Yubatake/MainTheme.mid"
IMPORT=""
for py in /usr/bin/python3 python3; do
  if [ -f "$THEME" ] && command -v "$py" >/dev/null && "$py" -c 'import mido' 2>/dev/null; then
    "$py" - "$THEME" "$OUT/MainTheme-sections.mid" <<'PY' && IMPORT="$OUT/MainTheme-sections.mid"
import sys, mido
song = mido.MidiFile(sys.argv[1])
tick = 0
for event in song.tracks[0]:
    tick += event.time
    if event.type == 'marker' and event.text == 'GMajor':
        event.text = 'Start solo'
    elif event.type == 'marker' and event.text == 'RunDown' and tick == 122880:
        event.text = 'Ending'
song.save(sys.argv[2])
PY
    break
  fi
done


# ---- Windows: the same tour under Wine --------------------------------------

windows_tour() {
  command -v wine >/dev/null || { echo "screenshots: wine is missing" >&2; exit 1; }
  # shellcheck source=scripts/wine-session.sh
  . scripts/wine-session.sh
  trap wine_session_stop EXIT
  # Qt's DLLs and the MinGW runtime on the programs' path (Wine makes WINEPATH the PATH).
  local qt import_arg="" rc=0
  qt=$(bash scripts/qt-windows.sh --prefix)
  WINEPATH=$(windows_path "$qt/bin")
  export WINEPATH
  wine_session_start "$OUT/wine" 1280x800 96 wm
  wine "$CLI" demo-library "$(windows_path "$OUT/MIDIOUT.DLL")" </dev/null >/dev/null 2>&1 || true
  [ -z "$IMPORT" ] || import_arg=$(windows_path "$IMPORT")
  timeout 240 wine "$TOUR" "$(windows_path "$OUT")" ${import_arg:+"$import_arg"} </dev/null || rc=$?
  # The program itself, as a user starts it: a library given as its argument, and
  # a file that is none (the box is centred on the window).
  local run pid
  for run in "00-program-with-argument:MIDIOUT.DLL" "00-program-start-up-error:NOT-A-LIBRARY.DLL"; do
    wine "$WINDOW" "$(windows_path "$OUT/${run#*:}")" </dev/null >/dev/null 2>&1 &
    pid=$!
    sleep 4
    import -window root "$OUT/${run%%:*}.png" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  wine_session_stop
  # The same tour with the system set to 192 DPI, on a screen twice as large.
  mkdir -p "$OUT/hidpi"
  wine_session_start "$OUT/wine-hidpi" 2560x1600 192 wm
  timeout 240 wine "$TOUR" "$(windows_path "$OUT/hidpi")" ${import_arg:+"$import_arg"} </dev/null || rc=$?
  wine_session_stop
  rm -rf "$OUT/wine" "$OUT/wine-hidpi"
  return $rc
}

if [ -n "$WINDOWS" ]; then
  windows_tour
  count=$(find "$OUT" -maxdepth 1 -name '*.png' | wc -l)
  echo "screenshots: $count pictures of the Windows window in $OUT"
  [ "$count" -ge 19 ]
  exit 0
fi

"$CLI" demo-library "$OUT/MIDIOUT.DLL" >/dev/null 2>&1 || true
# The real platform plugin under a real (virtual) X server, not the offscreen one;
# settings of this run only.
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$OUT/config"
unset WAYLAND_DISPLAY QT_STYLE_OVERRIDE
timeout 240 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash -c '
  set -u
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  rc=0
  "$1" "$2" ${4:+"$4"} || rc=$?
  # The program itself, as a user starts it: a library given as its argument, and
  # a file that is none (the box is centred on the window).
  for run in "00-program-with-argument:$2/MIDIOUT.DLL" "00-program-start-up-error:$2/NOT-A-LIBRARY.DLL"; do
    "$3" "${run#*:}" & pid=$!
    sleep 3
    import -window root "$2/${run%%:*}.png" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  kill "$wm" 2>/dev/null || true
  exit $rc' _ "$TOUR" "$OUT" "$WINDOW" "$IMPORT"

# The same tour at twice the scale, on a screen twice as large.
mkdir -p "$OUT/hidpi"
QT_SCALE_FACTOR=2 XDG_CONFIG_HOME="$OUT/hidpi/config" timeout 240 xvfb-run -a -s "-screen 0 2560x1600x24 -dpi 96" \
  bash -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 1; rc=0; "$1" "$2" ${3:+"$3"} || rc=$?; kill "$wm" 2>/dev/null; exit $rc' \
  _ "$TOUR" "$OUT/hidpi" "$IMPORT"

count=$(find "$OUT" -maxdepth 1 -name '*.png' | wc -l)
echo "screenshots: $count pictures in $OUT"
[ "$count" -ge 19 ]
