# Windows programs under Wine on a virtual X server, for the scripts that run them
# (run's test-windows and windows-package, scripts/screenshots.sh,
# scripts/windows-install-test.sh). Source it, then:
#   wine_session_start PREFIX [SIZE [DPI [wm]]]   a Wine prefix of its own on a new
#       virtual screen (default 1280x800) at DPI (default 96, the system's setting
#       as Windows keeps it), with the openbox window manager when "wm" is given
#   wine_session_stop                             ends the programs, Wine and the screen
#   windows_path PATH                             a path of this machine as Wine names it
# Wine hands a Windows program no QT_* variable of Linux: set WINEQT_* instead.

WINE_SESSION_XVFB=""
WINE_SESSION_WM=""

windows_path() {
  local full
  full=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  echo "Z:${full//\//\\}"
}

wine_session_start() {  # prefix [size [dpi [wm]]]
  local size=${2:-1280x800} dpi=${3:-96}
  mkdir -p "$1"
  # Wine takes only a full path.
  WINEPREFIX=$(cd "$1" && pwd)
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  WINE_SESSION_XVFB=$!
  local i
  for i in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$fd_file")"
  rm -f "$fd_file"
  if [ "${4:-}" = wm ]; then
    openbox >/dev/null 2>&1 &
    WINE_SESSION_WM=$!
  fi
  # A detached, persistent wineserver, and the prefix with its background services
  # made under it once: started by a program run from a test or a pipe instead,
  # they would inherit and keep open its output, and the reader would wait forever.
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  sleep 1
  setsid wineboot -i </dev/null >/dev/null 2>&1 || true
  # Wine's own Tahoma-like fonts (fonts-wine): Debian's Wine does not look for them
  # where the package puts them, but it reads every font in C:\windows\Fonts.
  local font
  for font in /usr/share/wine/fonts/*.ttf; do
    [ -e "$font" ] && ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
  done
  if [ "$dpi" != 96 ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  fi
  # Started afresh, Wine reads the fonts and the DPI.
  wineserver -k >/dev/null 2>&1 || true
  sleep 1
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  sleep 1
  setsid wineboot </dev/null >/dev/null 2>&1 || true
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$WINE_SESSION_WM" ] || kill "$WINE_SESSION_WM" 2>/dev/null || true
  [ -z "$WINE_SESSION_XVFB" ] || kill "$WINE_SESSION_XVFB" 2>/dev/null || true
  WINE_SESSION_WM=""
  WINE_SESSION_XVFB=""
}
