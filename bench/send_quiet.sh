#!/usr/bin/env bash
# Figures for the quiet before the first byte: a 20-block text (5124 bytes,
# 5.3 s at 9600 baud) by korvane-send, against `stty raw; cat` of the same
# frame, each to korvane-board on a pty at 9600 baud, timed from the sender's
# start until the board has reported the frame good (it does so once the line
# was quiet for its gap after the last byte). The port's record then shows a
# frame that ended long before, so korvane-send keeps no quiet first; the
# median of RUNS of each, and the load they were measured at.
# About a minute. Usage: bench/send_quiet.sh [BUILD_DIR] [RUNS]   (default build/, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}/bin" && pwd)
runs=${2:-5}
work=$(mktemp -d)
board_pid=
cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

blocks=20
bytes=$((4 + 256 * blocks))
yes 'The board shows one line. ' | tr -d '\n' | head -c $((16 * (blocks - 1))) >"$work/text" || true

start_board() {
  "$bin/korvane-board" --link "$work/tty" "$@" --frames 1 --quiet >"$work/board.log" 2>&1 &
  board_pid=$!
  for _ in $(seq 200); do [ -L "$work/tty" ] && return; sleep 0.05; done
  echo "korvane-board did not start" >&2
  exit 1
}

# Waits for the board, which must have had the frame good.
end_board() {
  wait "$board_pid"
  board_pid=
  grep -q "完好，${bytes}字节" "$work/board.log" || { cat "$work/board.log" >&2; exit 1; }
}

send() { (cd "$bin" && ./korvane-send --com1 "$work/no-com1" --com2 "$work/tty" "$work/text" >/dev/null); }

# The frame as the board received it, for cat; this also leaves the port's
# record showing a frame that ended.
start_board --baud 0 --dump "$work/frame"
send
end_board

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/send_times"
: >"$work/cat_times"
for _ in $(seq "$runs"); do
  sleep 1  # long past the board's gap since the last frame
  start_board --baud 9600
  start=$(now)
  send
  end_board
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }' >>"$work/send_times"

  sleep 1
  start_board --baud 9600
  start=$(now)
  stty -F "$work/tty" raw 9600
  cat "$work/frame" >"$work/tty"
  end_board
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }' >>"$work/cat_times"
done
send_s=$(median <"$work/send_times")
cat_s=$(median <"$work/cat_times")
echo "load: $(uptime)"
printf '%7s %8s %8s | %9s %9s %6s\n' blocks bytes line_s send_s cat_s ratio
awk -v b="$blocks" -v n="$bytes" -v s="$send_s" -v c="$cat_s" \
  'BEGIN { printf "%7d %8d %8.3f | %9.3f %9.3f %6.3f\n", b, n, n * 10 / 9600, s, c, s / c }'
echo "send_s, cat_s: median of $runs, from the sender's start to the board's report of the frame"
echo "(korvane-send: $(tr '\n' ' ' <"$work/send_times"); cat: $(tr '\n' ' ' <"$work/cat_times"))"
