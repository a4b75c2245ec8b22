#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine in a fresh prefix with a
# virtual X server and the openbox window manager: it installs silently
# ("setup.exe /S") exactly the files of the package, a Start-menu entry and an
# entry in Add/Remove Programs; the installed command-line tool writes a demo
# library and dumps a song under names with non-ASCII letters; the installed
# window starts on that library (a screenshot of it goes to SHOTS), keeps its
# size in the registry when closed; the uninstaller removes every file, the entry
# and the shortcut again.
# Usage: scripts/windows-install-test.sh PACKAGE_DIR VERSION SHOTS
set -euo pipefail
PACKAGE=$(cd "$1" && pwd)
VERSION=$2
SHOTS=$3
mkdir -p "$SHOTS"
SHOTS=$(cd "$SHOTS" && pwd)
STAGED="$PACKAGE/tarrow-midi-tool-$VERSION-win64"
SETUP="$PACKAGE/tarrow-midi-tool-$VERSION-setup.exe"
WORK="$PACKAGE/install-test"

fail() { echo "windows-install-test: $*" >&2; exit 1; }
for tool in Xvfb openbox wine wineserver import wmctrl; do
  command -v "$tool" >/dev/null || fail "$tool is missing (packages xvfb, openbox, wine, imagemagick, wmctrl)"
done
# shellcheck source=scripts/wine-session.sh
. "$(dirname "$0")/wine-session.sh"

rm -rf "$WORK"
mkdir -p "$WORK"
trap wine_session_stop EXIT
wine_session_start "$WORK/prefix" 1280x800 96 wm

# Waits up to a minute for a condition (a command) to hold.
wait_for() {
  local _
  for _ in $(seq 120); do "$@" && return 0; sleep 0.5; done
  return 1
}

# Everything the prefix's own drives hold, apart from Wine's own: what a step added.
drive_c="$WINEPREFIX/drive_c"
files_now() { (cd "$drive_c" && find . -type f -o -type l | sort); }
files_now >"$WORK/before.txt"
# The file types and programs the registry knows, for all users and this one.
classes() {
  local scope
  for scope in HKLM HKCU; do
    wine reg export "$scope\\Software\\Classes" 'C:\classes.reg' /y >/dev/null 2>&1 || true
    iconv -f UTF-16 -t UTF-8 "$drive_c/classes.reg" 2>/dev/null || true
    rm -f "$drive_c/classes.reg"
  done
}
classes >"$WORK/classes-before.txt"
[ -s "$WORK/classes-before.txt" ] || fail "cannot read the registry's file types"

echo "windows-install-test: setup.exe /S"
wine "$SETUP" /S </dev/null >"$WORK/setup.log" 2>&1 || fail "setup.exe /S failed ($(cat "$WORK/setup.log"))"
folder="$drive_c/Program Files/Tarrow MIDI Tool"
[ -d "$folder" ] || fail "nothing installed in C:\\Program Files\\Tarrow MIDI Tool"
(cd "$STAGED" && find . -type f | sort; echo ./uninstall.exe) | sort >"$WORK/expected.txt"
(cd "$folder" && find . -type f | sort) >"$WORK/installed.txt"
diff -u "$WORK/expected.txt" "$WORK/installed.txt" >&2 || fail "the installed files are not the package's"
for file in $(cd "$STAGED" && find . -type f -name '*.dll' -o -type f -name '*.exe'); do
  cmp -s "$STAGED/$file" "$folder/$file" || fail "$file differs from the package's"
done
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarrow MIDI Tool.lnk"
[ -f "$shortcut" ] || fail "no Start-menu entry"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TarrowMidiTool'
wine reg query "$key" >"$WORK/uninstall-key.txt" 2>&1 || fail "no entry in Add/Remove Programs"
grep -q "DisplayName.*Tarrow MIDI Tool" "$WORK/uninstall-key.txt" || fail "the Add/Remove Programs entry has no name"
grep -q "DisplayVersion.*$VERSION" "$WORK/uninstall-key.txt" || fail "the Add/Remove Programs entry has no version"
grep -q 'UninstallString.*uninstall.exe' "$WORK/uninstall-key.txt" || fail "the Add/Remove Programs entry has no uninstaller"
# No file type is claimed: the classes are the ones Wine had before.
classes >"$WORK/classes-after.txt"
diff -u "$WORK/classes-before.txt" "$WORK/classes-after.txt" >&2 || fail "the installer registered file types"

# The installed programs on names with non-ASCII letters.
program='C:\Program Files\Tarrow MIDI Tool'
library='C:\Tarrow\Spiele – Überfall\MIDIOUT.DLL'
song='C:\Tarrow\Musik\Überfall – Thema.mid'
mkdir -p "$drive_c/Tarrow/Spiele – Überfall" "$drive_c/Tarrow/Musik"
wine "$program\\tarrow-midi.exe" demo-library "$library" </dev/null >"$WORK/cli.log" 2>&1 ||
  fail "the installed tarrow-midi did not write the demo library: $(cat "$WORK/cli.log")"
wine "$program\\tarrow-midi.exe" dump "$library" 60 "$song" </dev/null >>"$WORK/cli.log" 2>&1 ||
  fail "the installed tarrow-midi did not dump a song: $(cat "$WORK/cli.log")"
[ -s "$drive_c/Tarrow/Musik/Überfall – Thema.mid" ] || fail "no Überfall – Thema.mid"
head -c 4 "$drive_c/Tarrow/Musik/Überfall – Thema.mid" | grep -q MThd || fail "Überfall – Thema.mid is no MIDI file"

echo "windows-install-test: the installed window on the demo library"
wine "$program\\tarrow-midi-tool.exe" "$library" </dev/null >"$WORK/window.log" 2>&1 &
title="MIDIOUT.DLL – Tarrow MIDI Tool"
window_shown() { wmctrl -l 2>/dev/null | grep -qF "$title"; }
window_gone() { ! window_shown; }
wait_for window_shown || fail "the window did not open on the library: $(wmctrl -l)"
sleep 2
import -window root "$SHOTS/00-installed-program.png"
# Closed as a user closes it: the window keeps its size and place on the way.
wmctrl -c "$title"
wait_for window_gone || fail "the window did not close"
sleep 1
wine reg query 'HKCU\Software\tarrow-midi-tool\tarrow-midi-tool\window' >"$WORK/settings.txt" 2>&1 ||
  fail "the window kept no settings in the registry"
grep -q geometry "$WORK/settings.txt" || fail "the window kept no size in the registry"

echo "windows-install-test: uninstall.exe /S"
wine "$program\\uninstall.exe" /S </dev/null >"$WORK/uninstall.log" 2>&1 || fail "uninstall.exe /S failed"
# The uninstaller goes on from a copy of itself in the temporary folder.
folder_gone() { [ ! -e "$folder" ]; }
wait_for folder_gone || true
[ ! -e "$folder" ] || fail "the uninstaller left: $(cd "$folder" && find . | sort | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the uninstaller left the Start-menu entry"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstaller left the Add/Remove Programs entry"; fi
# Nothing else of the installer's is left on the drive (the user's own files stay).
files_now | grep -v '^./Tarrow/' | grep -v '^./users/[^/]*/\(Temp\|AppData/Local/Temp\)/' >"$WORK/after.txt" || true
grep -v '^./users/[^/]*/\(Temp\|AppData/Local/Temp\)/' "$WORK/before.txt" >"$WORK/before-kept.txt" || true
diff -u "$WORK/before-kept.txt" "$WORK/after.txt" >&2 || fail "the install left files behind"
echo "windows-install-test: installed, started, uninstalled: ok"
