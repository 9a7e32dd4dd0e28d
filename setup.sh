# Installs what a job needs (Debian 12 packages, only those missing),
# builds into the folder given as $1 with the CMake options that follow it,
# gives the Windows build a wine prefix of its own, and keeps a virtual board
# in the background. Sourced by run.sh, test.sh, package.sh and
# tests/windows_zip_test.sh.
set -euo pipefail

# The Debian packages each job needs, in groups: run.sh installs only what
# the Linux window needs (on a fresh machine its first window comes within
# 2 minutes: bench/fresh_run.sh), --windows adds the cross tool chain and
# wine, and test.sh installs what the stages it runs need
# (korvane_stage_packages). The window's group is the compiler without build-essential's Debian packaging tools, and Ninja,
# which compiles the layers side by side where Make finishes each library
# before the next; qt6-base-dev brings Qt's moc, uic and rcc and the OpenGL
# headers its CMake files ask for, and the CJK UI font, Qt's own Chinese
# and the help page's opener (F1) are the window's.
KORVANE_RUN_PACKAGES=(
  g++ make ninja-build cmake
  unifont
  qt6-base-dev qt6-translations-l10n
  fonts-wqy-microhei
  libpng-dev
  xdg-utils
)
KORVANE_TEST_PACKAGES=(
  build-essential pkg-config
  clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool dbus at-spi2-core python3-pyatspi
  imagemagick python3 scdoc desktop-file-utils
)
KORVANE_WINDOWS_PACKAGES=(
  mingw-w64 g++-mingw-w64-x86-64-posix googletest wine wine64 python3
)
KORVANE_PACKAGE_PACKAGES=(
  build-essential imagemagick dpkg-dev file lintian unzip scdoc
)
KORVANE_PACKAGES=(
  "${KORVANE_RUN_PACKAGES[@]}" "${KORVANE_TEST_PACKAGES[@]}"
  "${KORVANE_WINDOWS_PACKAGES[@]}" "${KORVANE_PACKAGE_PACKAGES[@]}"
)

# What each stage of test.sh needs: its own build's and suite's groups (the
# network line's tests serve the virtual board through ser2net), and the
# release build's where the stage makes that build when it is missing.
korvane_stage_packages() {
  case $1 in
    format) echo clang-format git ;;
    layering) echo git ;;
    release | asan) echo "${KORVANE_RUN_PACKAGES[@]}" "${KORVANE_TEST_PACKAGES[@]}" ser2net ;;
    tidy) echo "${KORVANE_RUN_PACKAGES[@]}" "${KORVANE_TEST_PACKAGES[@]}" ;;
    fuzz) echo "${KORVANE_RUN_PACKAGES[@]}" clang libclang-rt-14-dev ;;
    windows)
      echo "${KORVANE_RUN_PACKAGES[@]}" "${KORVANE_TEST_PACKAGES[@]}" \
        "${KORVANE_WINDOWS_PACKAGES[@]}" ser2net
      ;;
    windows-tidy) echo "${KORVANE_WINDOWS_PACKAGES[@]}" cmake ninja-build clang clang-tidy xvfb ;;
    # The zip's check runs korvane-send.exe's window on a display of its own.
    package)
      echo "${KORVANE_RUN_PACKAGES[@]}" "${KORVANE_WINDOWS_PACKAGES[@]}" \
        "${KORVANE_PACKAGE_PACKAGES[@]}" xvfb xauth
      ;;
    *) return 1 ;;
  esac
}

# korvane_install [PACKAGE...]: installs those of the packages named (every
# group's when none is named) that are missing. With KORVANE_INSTALL_DRY_RUN=1
# it only says which it would install.
korvane_install() {
  local wanted=("$@") missing=()
  ((${#wanted[@]})) || wanted=("${KORVANE_PACKAGES[@]}")
  for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
  done
  if [ "${KORVANE_INSTALL_DRY_RUN:-}" = 1 ]; then
    echo "Would install what is missing of: $(printf '%s\n' "${wanted[@]}" | sort -u | xargs)"
    echo "Missing: ${missing[*]:-none}"
    return 0
  fi
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
  fi
}

# korvane_build DIR [CMAKE-OPTION...] [--target TARGET...]: configures DIR
# and builds the targets named, or all. A new DIR is made with Ninja when it
# is installed; one made before keeps its generator.
korvane_build() {
  local dir=$1 options=() targets=()
  shift
  while (($#)) && [ "$1" != --target ]; do options+=("$1"); shift; done
  (($#)) && shift && targets=(--target "$@")
  [ -f "$dir/CMakeCache.txt" ] || ! command -v ninja >/dev/null || options=(-G Ninja "${options[@]}")
  cmake -S "$KORVANE_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
}

# korvane_ninja_folder DIR: the presets build with Ninja, and cmake refuses a
# folder another generator configured; such a folder (a build made with Make
# before) loses its cache and is configured anew, its objects made again.
korvane_ninja_folder() {
  local cache=$1/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    echo "(${1#"$KORVANE_ROOT/"} was made with another generator: configuring it anew with Ninja)"
    rm -rf "$cache" "$1/CMakeFiles"
  fi
}

# A wine prefix for the Windows build's programs, in the folder $1 (kept
# between runs) or else in a temporary folder of its own:
# cmake/wine-emulator.sh maps its COM ports before any program runs. The
# caller ends its wine, and removes a temporary folder, with korvane_wine_end,
# set as its EXIT trap before this runs.
korvane_wine_folder=
korvane_wine_prefix=
korvane_wine() {
  local folder=${1:-}
  [ -n "$folder" ] || { korvane_wine_folder=$(mktemp -d); folder=$korvane_wine_folder; }
  korvane_wine_prefix=$folder/prefix
  export KORVANE_WINEPREFIX="$korvane_wine_prefix" WINEPREFIX="$korvane_wine_prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
  "$KORVANE_ROOT/cmake/wine-emulator.sh" --prefix >/dev/null
}

# Only the prefix korvane_wine made: a wine of the user's own is left alone.
korvane_wine_end() {
  if [ -n "$korvane_wine_prefix" ]; then
    WINEPREFIX=$korvane_wine_prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$korvane_wine_prefix wineserver -w 2>/dev/null || true
  fi
  [ -z "$korvane_wine_folder" ] || rm -rf "$korvane_wine_folder"
  korvane_wine_prefix=
  korvane_wine_folder=
}

# A virtual board started in the background as $korvane_board_pid:
# korvane_board_wait LINK waits until its line is at LINK (10 s at most) and
# fails if it is not; korvane_board_stop ends the board if it still runs.
korvane_board_pid=
korvane_board_wait() {
  for _ in $(seq 200); do
    [ -L "$1" ] && return 0
    kill -0 "$korvane_board_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

korvane_board_stop() {
  if [ -n "$korvane_board_pid" ]; then
    kill "$korvane_board_pid" 2>/dev/null || true
    wait "$korvane_board_pid" 2>/dev/null || true
    korvane_board_pid=
  fi
}

# ser2net (Debian's serial device server) on a free port of 127.0.0.1, in the
# background as $korvane_ser2net_pid, serving DEVICE (a virtual board's line)
# over SCHEME, tcp or rfc2217: korvane_ser2net_start DEVICE SCHEME sets
# $korvane_ser2net_name to the console's name for it, once it listens (5 s at
# most). -u: no UUCP lock, which a pseudo-terminal's name has no folder for.
# korvane_ser2net_stop ends it if it still runs.
korvane_ser2net_pid=
korvane_ser2net_name=
korvane_ser2net_start() {
  local device=$1 scheme=$2 accepter=tcp port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  [ "$scheme" = tcp ] || accepter='telnet(rfc2217),tcp'
  ser2net -n -d -u -Y "connection: &board#  accepter: $accepter,127.0.0.1,$port#  connector: serialdev,$device,9600n81,local" \
    >/dev/null 2>&1 &
  korvane_ser2net_pid=$!
  korvane_ser2net_name=$scheme:127.0.0.1:$port
  local hex
  hex=$(printf ':%04X' "$port")
  for _ in $(seq 100); do
    awk -v port="$hex" '$2 ~ port"$" && $4 == "0A" { found = 1 } END { exit !found }' /proc/net/tcp && return 0
    kill -0 "$korvane_ser2net_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

korvane_ser2net_stop() {
  if [ -n "$korvane_ser2net_pid" ]; then
    kill "$korvane_ser2net_pid" 2>/dev/null || true
    wait "$korvane_ser2net_pid" 2>/dev/null || true
    korvane_ser2net_pid=
  fi
}

KORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
