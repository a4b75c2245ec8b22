#!/usr/bin/env bash
# Qt 6 for 64-bit Windows, cross-built with Debian's MinGW-w64 from Debian's own
# source package qt6-base (the same version as the host's Qt tools), and kept in a
# cache folder outside the work tree so that only the first run on a machine pays
# for it.
#
#   bash scripts/qt-windows.sh          build it unless the cache has it; print its prefix
#   bash scripts/qt-windows.sh --prefix print the prefix the cache would hold, build nothing
#
# The cache folder is named after the Qt version and a hash of everything that
# shapes the build (the configure options below, the toolchain, the compiler), so a
# change to any of them builds a new Qt beside the old one. The build runs under a
# lock (two runs at once: the second waits for the first and reuses its Qt) and is
# installed into a temporary prefix that is renamed into place only when complete.
# Everything the script says goes to standard error; standard output is the prefix.
#
# JOBS=N caps the build's parallelism (default: every core).
set -euo pipefail
shopt -s inherit_errexit
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
CACHE=${TARROW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarrow-midi-tool}

say() { echo "qt-windows: $*" >&2; }
as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    say "need root or sudo to add a deb-src entry"; return 1; fi
}

# The Qt built: qtbase with what the window and its tests use (Core, Gui, Widgets,
# Test, the Windows platform plugin and the Windows styles), the third-party
# libraries bundled in Qt's source (the MinGW root has none of them), and no
# examples or tests of Qt's own. Two settings are forced by 6.4.2's source:
# tablet events need wintab.h, which Debian's source lacks, and the Windows
# platform plugin does not compile with OpenGL off, so OpenGL stays on (dynamic:
# it loads opengl32 only when something asks for it).
QT_CONFIGURE_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
)

# The cross toolchain Qt is built with: the compilers the programs are built with,
# without the rest of the programs' toolchain (their linker flags, the emulator),
# so that a change there builds no new Qt (nor does a change of its comments).
QT_TOOLCHAIN="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-compilers.cmake"

# The Debian version of the host's Qt tools: the source built is the same version.
host_version() { dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null; }

qt_prefix() {
  local version upstream key
  version=$(host_version)
  if [ -z "$version" ]; then say "qt6-base-dev-tools is not installed"; return 1; fi
  upstream=${version%%+*}
  upstream=${upstream%%-*}
  key=$( { printf '%s\n' "$version" "${QT_CONFIGURE_OPTIONS[@]}"; grep -v -e "^ *#" -e "^ *$" "$QT_TOOLCHAIN";
           x86_64-w64-mingw32-g++-posix --version | head -1; } | sha256sum | cut -c1-12)
  echo "$CACHE/qt-$upstream-mingw-$key"
}

# Debian's source of qt6-base, unpacked with Debian's patches into $1.
fetch_source() {  # folder
  local folder=$1 version codename list=/etc/apt/sources.list.d/tarrow-deb-src.sources
  version=$(host_version)
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    say "adding a deb-src entry for Debian $codename (main) to $list"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$codename" "$codename" | as_root tee "$list" >/dev/null
    as_root apt-get -o DPkg::Lock::Timeout=600 update -q >&2
  fi
  mkdir -p "$folder"
  # The exact version of the host's tools; if the archive has moved on, its newest
  # source of the same upstream version (the host tools must match that).
  (cd "$folder" && { apt-get source -q "qt6-base=$version" >&2 || apt-get source -q qt6-base >&2; })
  local tree
  tree=$(find "$folder" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  if [ -z "$tree" ] || [ ! -f "$tree/CMakeLists.txt" ]; then say "no qt6-base source in $folder"; return 1; fi
  local got=${tree##*/qt6-base-}
  if [ "${got%%+*}" != "${version%%+*}" ]; then
    say "the archive's qt6-base is $got, the host's Qt tools are $version: install the matching qt6-base-dev-tools"
    return 1
  fi
  echo "$tree"
}

QT_WORK=""
# A failed or interrupted build leaves nothing behind: the next run starts afresh.
trap '[ -z "$QT_WORK" ] || rm -rf "$QT_WORK"' EXIT

build_qt() {  # prefix
  local prefix=$1 work tree started
  work=$(mktemp -d "$prefix.build.XXXXXX")
  QT_WORK=$work
  started=$(date +%s)
  say "building Qt for Windows into $prefix (once per machine; about 40 CPU-minutes)"
  tree=$(fetch_source "$work/source")
  cp "$QT_TOOLCHAIN" "$work/toolchain.cmake"
  cmake -S "$tree" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" \
    "${QT_CONFIGURE_OPTIONS[@]}" >"$work/configure.log" 2>&1 ||
    { tail -40 "$work/configure.log" >&2; say "configure failed"; return 1; }
  cmake --build "$work/build" -j "$JOBS" >"$work/build.log" 2>&1 ||
    { grep -B2 -A20 -m3 'FAILED:' "$work/build.log" >&2 || tail -40 "$work/build.log" >&2; say "build failed"; return 1; }
  cmake --install "$work/build" >"$work/install.log" 2>&1 ||
    { tail -20 "$work/install.log" >&2; say "install failed"; return 1; }
  # The MinGW runtime that Qt's DLLs load, beside them: a program run from the build
  # tree finds all it needs in this one folder.
  local dll
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")" "$work/prefix/bin/"
  done
  # Where the Qt came from, for the licence notes of the Windows package.
  local dsc
  dsc=$(find "$work/source" -maxdepth 1 -name 'qt6-base_*.dsc' | head -1)
  dsc=${dsc##*/qt6-base_}
  printf 'qt6-base %s\n' "${dsc%.dsc}" >"$work/prefix/debian-source.txt"
  printf '%s\n' "${QT_CONFIGURE_OPTIONS[@]}" >"$work/prefix/configure-options.txt"
  cp "$tree/LICENSES/LGPL-3.0-only.txt" "$work/prefix/LGPL-3.0-only.txt" 2>/dev/null ||
    cp "$tree/LICENSE.LGPL3" "$work/prefix/LGPL-3.0-only.txt"
  cp "$tree/LICENSES/GPL-3.0-only.txt" "$work/prefix/GPL-3.0-only.txt" 2>/dev/null ||
    cp "$tree/LICENSE.GPL3" "$work/prefix/GPL-3.0-only.txt"
  cp "$tree/debian/copyright" "$work/prefix/debian-copyright.txt"
  mv "$work/prefix" "$prefix"
  say "Qt for Windows built in $(( ($(date +%s) - started) / 60 )) min: $prefix"
}

main() {
  local prefix
  prefix=$(qt_prefix)
  if [ "${1:-}" = --prefix ]; then echo "$prefix"; return; fi
  if [ ! -f "$prefix/bin/qt-cmake" ]; then
    mkdir -p "$CACHE"
    exec 9>"$prefix.lock"
    if ! flock -n 9; then
      say "another run is building Qt for Windows: waiting for it"
      flock 9
    fi
    if [ ! -f "$prefix/bin/qt-cmake" ]; then
      # What a build killed outright left (no other build of it runs: the lock is ours).
      rm -rf "$prefix".build.*
      build_qt "$prefix"
    fi
  fi
  echo "$prefix"
}

main "$@"
