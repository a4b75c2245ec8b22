#!/usr/bin/env bash
# Starts the real window under Xvfb on the demo library and saves screenshots of
# it (start-up, loaded, menus, both dialogs, a question, a wide window with long
# titles, the batch progress) into BUILD_DIR/screenshots.
# Usage: scripts/screenshots.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
TOUR="$BUILD/tests/gui/tarrow-gui-tour"
WINDOW="$BUILD/src/gui/tarrow-midi-tool"
OUT="$BUILD/screenshots"

if [ ! -x "$TOUR" ] || [ ! -x "$WINDOW" ]; then
  cmake --build "$BUILD" --target tarrow-gui-tour tarrow-midi-tool
fi
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing (package xvfb)" >&2; exit 1; }

rm -rf "$OUT"
mkdir -p "$OUT"
# The real platform plugin under a real (virtual) X server, not the offscreen one.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
timeout 180 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$TOUR" "$OUT"

# The window program itself starts on a library given as its argument and shows it.
"$BUILD/src/cli/tarrow-midi" demo-library "$OUT/MIDIOUT.DLL" >/dev/null 2>&1 || true
if [ -f "$OUT/MIDIOUT.DLL" ]; then
  timeout 60 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash -c '
    "$1" "$2" & pid=$!
    sleep 3
    import -window root -crop 480x320+0+0 "$3" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true' _ "$WINDOW" "$OUT/MIDIOUT.DLL" "$OUT/00-program-with-argument.png"
fi

count=$(find "$OUT" -name '*.png' | wc -l)
echo "screenshots: $count pictures in $OUT"
[ "$count" -ge 10 ]
