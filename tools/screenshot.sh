#!/usr/bin/env bash
# Photographs the console window on a virtual X display, for people to look at:
#
#   tools/screenshot.sh [BUILD_DIR] [OUT.png]     (defaults: build/, BUILD_DIR/screenshot.png)
#
# The console runs in a scratch folder with the sample message. Its COM2 is the
# virtual board when BUILD_DIR/bin/korvane-board exists; otherwise both port
# names point at paths that do not exist (and the shot shows the start-up
# message). The machine's own serial ports are never opened. Needs xvfb-run
# and ImageMagick's import (setup.sh installs both). The screen is
# $KORVANE_SCREEN pixels (800x600 unless set: 1366x768, say, with
# QT_SCALE_FACTOR=2 for a laptop's screen at 200 %).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$(realpath -m "${2:-$build/screenshot.png}")
bin=$build/bin
[ -x "$bin/korvane" ] || { echo "screenshot.sh: $bin/korvane is not built" >&2; exit 1; }

work=$(mktemp -d)
board_pid=
cleanup() {
  if [ -n "$board_pid" ]; then
    kill "$board_pid" 2>/dev/null || true
    wait "$board_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cp "$bin/hg16d.dat" "$work/"
cp "$root/res/leddata.txt" "$work/"

ports=(--com1 "$work/no-com1" --com2 "$work/no-com2")
if [ -x "$bin/korvane-board" ]; then
  "$bin/korvane-board" --link "$work/board-tty" --baud 0 --quiet >"$work/board.log" 2>&1 &
  board_pid=$!
  for _ in $(seq 100); do
    [ -L "$work/board-tty" ] && break
    sleep 0.05
  done
  [ -L "$work/board-tty" ] && ports=(--com1 "$work/no-com1" --com2 "$work/board-tty")
fi

# Inside the display: start the window, give it time to draw, photograph the
# whole screen, end the window.
xvfb-run -a -s "-screen 0 ${KORVANE_SCREEN:-800x600}x24" bash -c '
  out=$1; shift
  "$@" &
  pid=$!
  sleep 3
  import -window root "$out"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' screenshot "$out" bash -c 'cd "$0" && exec "$1" "${@:2}"' "$work" "$bin/korvane" "${ports[@]}"
echo "$out"
