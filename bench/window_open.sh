#!/usr/bin/env bash
# Figures for the window's opening: the console window against a minimal
# dialog of the same toolkit, started in turn (A, B, A, B ...) on a virtual X
# display of their own, each ending at its first drawn frame
# (KORVANE_FIRST_FRAME): the time from the process's start to that frame and
# the peak memory then, with the ratio of the medians. The console opens COM2
# on a virtual board, loads the sample message and the font, and shows no box.
#   qt:    minimal_qt_dialog against korvane (from the Linux build)
#   win32: minimal_win32_dialog.exe against korvane.exe under wine, through
#          cmake/wine-emulator.sh --display (from the Windows build), timed
#          from the process's creation as Windows records it, with wine's
#          desktop kept up between the runs by a console program that waits
# Usage: bench/window_open.sh [qt|win32|both] [RUNS] (default both, 20 runs
# each after one unmeasured)   BUILD_DIR, WINDOWS_BUILD_DIR: the builds
# (default build/ and build-windows/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-both}
runs=${2:-20}
bin=$(cd "${BUILD_DIR:-$root/build}/bin" && pwd)
work=$(mktemp -d)
xvfb_pid=
board_pid=
holder_pid=
cleanup() {
  if [ -n "$holder_pid" ]; then
    exec 7>&-  # the holder's input ends, and with it the holder
    kill "$holder_pid" 2>/dev/null || true
  fi
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 8>"$work/display"
Xvfb -displayfd 8 -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")

"$bin/korvane-board" --link "$work/tty" --baud 9600 --quiet >"$work/board.log" 2>&1 &
board_pid=$!
for _ in $(seq 100); do [ -L "$work/tty" ] && break; sleep 0.05; done
cp "$root/res/leddata.txt" "$bin/hg16d.dat" "$work/"

# One run of "$@" in the work folder: prints "milliseconds peak-KB cpu-ms".
# $start_from: "launch" (this shell's time before it) or "created" (the
# program's own record of its creation, the third figure it writes).
run_once() {
  local figures=$work/figures
  rm -f "$figures"
  local launched
  launched=$(tr -d . <<<"$EPOCHREALTIME")
  (cd "$work" && KORVANE_FIRST_FRAME=$frame_file "$@" >/dev/null 2>&1) || true
  if [ ! -s "$figures" ]; then
    echo "window_open.sh: $* drew no frame" >&2
    exit 1
  fi
  read -r frame rss created cpu < <(tr -d '\r' <"$figures")
  local from=$launched
  [ "$start_from" = created ] && from=$created
  awk -v t="$((frame - from))" -v m="$rss" -v c="$cpu" 'BEGIN { printf "%.1f %d %.1f\n", t / 1000, m, c / 1000 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare NAME_A NAME_B -- A... -- B...
compare() {
  local name_a=$1 name_b=$2
  shift 3
  local a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  run_once "${a[@]}" >/dev/null
  run_once "${b[@]}" >/dev/null
  : >"$work/a" && : >"$work/b"
  for _ in $(seq "$runs"); do
    run_once "${a[@]}" >>"$work/a"
    run_once "${b[@]}" >>"$work/b"
  done
  local ta tb ma mb la lb ca cb
  ta=$(cut -d' ' -f1 "$work/a" | median)
  tb=$(cut -d' ' -f1 "$work/b" | median)
  la=$(cut -d' ' -f1 "$work/a" | sort -n | head -1)
  lb=$(cut -d' ' -f1 "$work/b" | sort -n | head -1)
  ca=$(cut -d' ' -f3 "$work/a" | median)
  cb=$(cut -d' ' -f3 "$work/b" | median)
  ma=$(cut -d' ' -f2 "$work/a" | median)
  mb=$(cut -d' ' -f2 "$work/b" | median)
  printf '%-24s first frame %6.1f ms median, %6.1f least; CPU %6.1f ms; RSS %5.1f MB\n' \
    "$name_a" "$ta" "$la" "$ca" "$(awk "BEGIN { print $ma / 1024 }")"
  printf '%-24s first frame %6.1f ms median, %6.1f least; CPU %6.1f ms; RSS %5.1f MB\n' \
    "$name_b" "$tb" "$lb" "$cb" "$(awk "BEGIN { print $mb / 1024 }")"
  awk -v ta="$ta" -v tb="$tb" -v la="$la" -v lb="$lb" -v ca="$ca" -v cb="$cb" -v ma="$ma" \
    -v mb="$mb" -v n="$runs" 'BEGIN { printf "ratio (%d runs each)     time %.2f median, %.2f least; CPU %.2f; RSS %.2f\n",
    n, tb / ta, lb / la, cb / ca, mb / ma }'
}

if [ "$which" = qt ] || [ "$which" = both ]; then
  frame_file=$work/figures start_from=launch
  export QT_QPA_PLATFORM=xcb
  compare minimal_qt_dialog korvane -- "$bin/minimal_qt_dialog" -- \
    "$bin/korvane" --com1 "$work/no-com1" --com2 "$work/tty"
fi

if [ "$which" = win32 ] || [ "$which" = both ]; then
  wbin=$(cd "${WINDOWS_BUILD_DIR:-$root/build-windows}/bin" && pwd)
  emulator=$root/cmake/wine-emulator.sh
  "$emulator" --prefix >/dev/null
  # Wine's desktop (explorer.exe) ends a second after the last program that
  # used it, and the next program waits for a new one, which would fall on A
  # or B by chance: a console program that waits for its input holds it, as
  # Windows' own desktop is always there.
  mkfifo "$work/hold"
  "$emulator" cmd /c pause <"$work/hold" >/dev/null 2>&1 &
  holder_pid=$!
  exec 7>"$work/hold"
  frame_file="Z:${work//\//\\}\\figures" start_from=created
  compare minimal_win32_dialog.exe korvane.exe -- \
    "$emulator" --display "$wbin/minimal_win32_dialog.exe" -- \
    "$emulator" --display --com2 "$work/tty" "$wbin/korvane.exe"
fi
