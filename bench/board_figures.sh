#!/usr/bin/env bash
# Figures for the link at the board's pace: korvane-send into korvane-board at
# 9600 baud, for texts of 1, 80 and 781 blocks, against the line time
# (4 + 256 B) x 10 / 9600 s, with the sender's CPU time; and the same frame
# written by `cat` to the raw tty for comparison. The 781-block frame takes
# about 208 s each way, so the whole run takes about 8 minutes.
# Usage: bench/board_figures.sh [BUILD_DIR]   (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}/bin" && pwd)
work=$(mktemp -d)
board_pid=
cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_board() {
  "$bin/korvane-board" --link "$work/tty" --baud 9600 --frames 1 --quiet >"$work/board.log" 2>&1 &
  board_pid=$!
  for _ in $(seq 100); do [ -L "$work/tty" ] && return; sleep 0.05; done
  echo "korvane-board did not start" >&2
  exit 1
}

# Waits for the board to report its frame (in this shell: the board is its
# child), then sets `board` to the frame's duration at the board in seconds.
wait_board() {
  wait "$board_pid"
  board_pid=
  board=$(grep -o '[0-9.]* s, [0-9]* B/s' "$work/board.log" | cut -d' ' -f1)
}

calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

TIMEFORMAT='%R %U %S'
printf '%7s %8s %8s | %9s %6s %8s %8s | %9s %6s %8s\n' blocks bytes line_s \
  send_s ratio cpu_s board_s cat_s ratio cpu_s
for blocks in 1 80 781; do
  text="$work/text-$blocks.txt"
  # n div 16 + 1 = blocks: 16 * (blocks - 1) bytes of ASCII text.
  yes 'The board shows one line. ' | tr -d '\n' | head -c $((16 * (blocks - 1))) >"$text" || true
  bytes=$((4 + 256 * blocks))
  line=$(calc "$bytes * 10 / 9600")

  start_board
  send=$( { time (cd "$bin" && ./korvane-send --com1 "$work/no-com1" --com2 "$work/tty" "$text" >/dev/null); } 2>&1)
  wait_board
  send_board=$board
  read -r send_real send_user send_sys <<<"$send"

  # The same bytes by cat, for comparison: the frame as the board received it.
  "$bin/korvane-board" --link "$work/tty" --baud 0 --frames 1 --quiet --dump "$work/frame" >/dev/null &
  board_pid=$!
  for _ in $(seq 100); do [ -L "$work/tty" ] && break; sleep 0.05; done
  (cd "$bin" && ./korvane-send --com1 "$work/no-com1" --com2 "$work/tty" "$text" >/dev/null)
  wait "$board_pid"
  board_pid=
  start_board
  cat_time=$( { time (stty -F "$work/tty" raw 9600 && cat "$work/frame" >"$work/tty"); } 2>&1)
  wait_board
  read -r cat_real cat_user cat_sys <<<"$cat_time"

  printf '%7d %8d %8.3f | %9.3f %6.3f %8.3f %8.3f | %9.3f %6.3f %8.3f\n' "$blocks" "$bytes" "$line" \
    "$send_real" "$(calc "$send_real / $line")" "$(calc "$send_user + $send_sys")" \
    "$send_board" "$cat_real" "$(calc "$cat_real / $line")" "$(calc "$cat_user + $cat_sys")"
done
echo "send_s/cat_s: the sender's wall time; ratio: that over line_s; board_s: first to last byte at the board"
