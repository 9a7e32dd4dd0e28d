#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the console.
#
#   ./run.sh                     the console against the virtual board
#   ./run.sh --board DEVICE      the console on a real board, e.g. /dev/ttyUSB0
#
# With a display ($DISPLAY or $WAYLAND_DISPLAY) the console window opens; with
# none (a server, CI) korvane-send sends the message once and the board shows
# what it received. The work folder build/work holds the font, the message
# leddata.txt (the sample is copied there once; the operator's saved message is
# never overwritten) and the board's picture board.png. $KORVANE_BUILD names
# another build folder (default build/).
source "$(dirname "$0")/setup.sh"

usage() {
  echo "usage: ./run.sh [--board DEVICE]" >&2
  exit 2
}
device=
while (($#)); do
  case $1 in
    --board) (($# >= 2)) || usage; device=$2; shift 2 ;;
    --board=*) device=${1#--board=}; shift ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) usage ;;
  esac
done

korvane_install
build=${KORVANE_BUILD:-$KORVANE_ROOT/build}
korvane_build "$build"
bin=$build/bin
work=$build/work
mkdir -p "$work"
cp "$bin/hg16d.dat" "$work/hg16d.dat"
[ -e "$work/leddata.txt" ] || cp "$KORVANE_ROOT/res/leddata.txt" "$work/leddata.txt"

board_pid=
stop_board() {
  if [ -n "$board_pid" ]; then
    kill "$board_pid" 2>/dev/null || true
    wait "$board_pid" 2>/dev/null || true
    board_pid=
  fi
}
trap stop_board EXIT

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
  board_pid=$!
  for _ in $(seq 200); do
    [ -L "$link" ] && return 0
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "run.sh: the virtual board did not start" >&2
  exit 1
}

window=
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x "$bin/korvane" ]; then
  window=1
fi

if [ -n "$window" ]; then
  [ -n "$device" ] || start_board
  (cd "$work" && "$bin/korvane" "${ports[@]}")
else
  [ -n "$device" ] || start_board --frames 1
  (cd "$work" && "$bin/korvane-send" "${ports[@]}" leddata.txt)
  if [ -n "$device" ]; then
    echo "Sent $work/leddata.txt to $device."
  else
    wait "$board_pid"
    board_pid=
    echo "The board's picture: $work/board.png"
  fi
fi
