# Installs what the build needs (Debian 12 packages, only those missing),
# builds into the folder given as $1 with the CMake options that follow it,
# gives the Windows build a wine prefix of its own, and keeps a virtual board
# in the background. Sourced by run.sh, test.sh, package.sh and
# tests/windows_zip_test.sh.
set -euo pipefail

KORVANE_PACKAGES=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  unifont
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  fonts-wqy-microhei
  libpng-dev
  xvfb xauth xdotool xdg-utils dbus at-spi2-core python3-pyatspi
  imagemagick
  mingw-w64 g++-mingw-w64-x86-64-posix googletest wine wine64 python3
)

korvane_install() {
  local missing=()
  for package in "${KORVANE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
  fi
}

korvane_build() {
  local dir=$1
  shift
  cmake -S "$KORVANE_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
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
