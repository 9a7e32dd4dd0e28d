#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the console.
#
#   ./run.sh                     the console against the virtual board
#   ./run.sh --board DEVICE      the console on a real board, e.g. /dev/ttyUSB0
#   ./run.sh --windows           the Windows console korvane.exe under wine,
#                                against the virtual board (or --board DEVICE)
#   ./run.sh --network           the virtual board behind ser2net (a serial
#                                device server) on 127.0.0.1, and the console
#                                on rfc2217:127.0.0.1:PORT (also --windows)
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the console window opens; with
# none (a server, CI) korvane-send sends the message once and the board shows
# what it received. The work folder build/work holds the font, the message
# leddata.txt (the sample is copied there once; the operator's saved message is
# never overwritten) and the board's picture board.png. $KORVANE_BUILD names
# another build folder (default build/).
#
# It installs only what the Linux window needs; --windows adds MinGW-w64 and
# wine, ./test.sh the rest. It builds in Release only what it runs (the
# target run_programs), and a fresh build with Ninja and without the tests.
#
# --windows needs an X display ($DISPLAY). It builds build-windows too, works
# in build-windows/work, and runs wine in the prefix build-windows/wine, whose
# COM2 leads to the board and COM1 and COM3 to COM9 nowhere, checked before
# every run.
source "$(dirname "$0")/setup.sh"

usage() {
  echo "usage: ./run.sh [--board DEVICE | --network] [--windows]" >&2
  exit 2
}
device=
windows=
network=
while (($#)); do
  case $1 in
    --board) (($# >= 2)) || usage; device=$2; shift 2 ;;
    --board=*) device=${1#--board=}; shift ;;
    --windows) windows=1; shift ;;
    --network) network=1; shift ;;
    -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) usage ;;
  esac
done
# Wine draws only on an X display.
if [ -n "$windows" ] && [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: --windows needs an X display, and \$DISPLAY is not set" >&2
  exit 1
fi

[ -z "$network" ] || [ -z "$device" ] || usage
packages=("${KORVANE_RUN_PACKAGES[@]}")
[ -z "$windows" ] || packages+=("${KORVANE_WINDOWS_PACKAGES[@]}")
[ -z "$network" ] || packages+=(ser2net)
korvane_install "${packages[@]}"
build=${KORVANE_BUILD:-$KORVANE_ROOT/build}
# Optimised, as the operator meets it, and only the programs and the font:
# the tests, manual pages and benchmarks are ./test.sh's. A fresh build
# leaves the tests out, one that has them keeps them.
testing=OFF
grep -qs '^BUILD_TESTING:BOOL=ON' "$build/CMakeCache.txt" && testing=ON
korvane_build "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$testing --target run_programs
bin=$build/bin
work=$build/work
font=$bin/hg16d.dat

trap 'korvane_ser2net_stop; korvane_board_stop' EXIT

if [ -n "$windows" ]; then
  windows_build=$KORVANE_ROOT/build-windows
  trap 'korvane_ser2net_stop; korvane_board_stop; korvane_wine_end' EXIT
  korvane_wine "$windows_build/wine"
  korvane_ninja_folder "$windows_build"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j"$(nproc)"
  console=$windows_build/bin/korvane.exe
  if [ ! -f "$console" ]; then
    echo "run.sh: $console is missing: this build has no Windows console (target korvane_window)" >&2
    exit 1
  fi
  work=$windows_build/work
  font=$windows_build/bin/hg16d.dat
fi
mkdir -p "$work"
cp "$font" "$work/hg16d.dat"
[ -e "$work/leddata.txt" ] || cp "$KORVANE_ROOT/res/leddata.txt" "$work/leddata.txt"

# Both port names go to the one device: the console falls back from COM2 to
# COM1, and must never fall back to the machine's own /dev/ttyS0.
if [ -z "$device" ]; then
  link=$work/board-tty
  ports=(--com1 "$work/no-com1" --com2 "$link")
else
  ports=(--com1 "$device" --com2 "$device")
fi

start_board() {
  local board=("$bin/korvane-board" --link "$link" --png "$work/board.png" "$@")
  if [ -n "${window:-}" ] && command -v x-terminal-emulator >/dev/null; then
    x-terminal-emulator -e "${board[@]}" &
  elif [ -n "${window:-}" ]; then
    "${board[@]}" --quiet >"$work/board.log" 2>&1 &
    echo "The virtual board runs in the background: $work/board.log, $work/board.png"
  else
    "${board[@]}" &
  fi
  korvane_board_pid=$!
  korvane_board_wait "$link" || { echo "run.sh: the virtual board did not start" >&2; exit 1; }
  if [ -n "$network" ]; then
    korvane_ser2net_start "$(readlink -f "$link")" rfc2217 ||
      { echo "run.sh: ser2net did not start" >&2; exit 1; }
    echo "The virtual board is served by ser2net as $korvane_ser2net_name"
    ports=(--com1 "$work/no-com1" --com2 "$korvane_ser2net_name")
  fi
}

window=
if [ -n "$windows" ] ||
  { { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$bin/korvane" ]; }; then
  window=1
fi

if [ -n "$windows" ]; then
  # The Windows console on its default ports: COM2, else COM1, which leads nowhere.
  [ -n "$device" ] || start_board
  network_ports=()
  [ -z "$network" ] || network_ports=(--com2 "$korvane_ser2net_name")
  (cd "$work" && "$KORVANE_ROOT/cmake/wine-emulator.sh" --display --com2 "${device:-$link}" "$console" \
    "${network_ports[@]}")
elif [ -n "$window" ]; then
  [ -n "$device" ] || start_board
  (cd "$work" && "$bin/korvane" "${ports[@]}")
else
  [ -n "$device" ] || start_board --frames 1
  (cd "$work" && "$bin/korvane-send" "${ports[@]}" leddata.txt)
  if [ -n "$device" ]; then
    echo "Sent $work/leddata.txt to $device."
  else
    wait "$korvane_board_pid"
    korvane_board_pid=
    echo "The board's picture: $work/board.png"
  fi
fi
