#!/usr/bin/env bash
# Figures for the link at the board's pace: korvane-send into korvane-board at
# 9600 baud, for texts of 1, 80 and 781 blocks, against the line time
# (4 + 256 B) x 10 / 9600 s, with the sender's CPU time; and the same frame
# written by `cat` to the raw tty for comparison. The 781-block frame takes
# about 208 s each way, so this part takes about 8 minutes.
# Then the picture (--png): the board's wall time and peak memory for frames
# of 781 and 4096 blocks at full speed, with and without a picture (the peak
# memory needs GNU time, /usr/bin/time).
# Usage: bench/board_figures.sh [BUILD_DIR] [line|picture]   (default build/, both)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}/bin" && pwd)
part=${2:-both}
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
  board=$(grep -o '[0-9.]*秒，[0-9]*字节/秒' "$work/board.log" | sed 's/秒.*//')
}

calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }

# The frame of a text of 16 * (blocks - 1) bytes of ASCII (n div 16 + 1 =
# blocks), as the board received it from korvane-send, in $work/frame-BLOCKS.
make_frame() {
  local blocks=$1 text="$work/text-$1.txt"
  yes 'The board shows one line. ' | tr -d '\n' | head -c $((16 * (blocks - 1))) >"$text" || true
  "$bin/korvane-board" --link "$work/tty" --baud 0 --frames 1 --quiet --dump "$work/frame-$blocks" >/dev/null &
  board_pid=$!
  for _ in $(seq 100); do [ -L "$work/tty" ] && break; sleep 0.05; done
  (cd "$bin" && ./korvane-send --com1 "$work/no-com1" --com2 "$work/tty" "$text" >/dev/null)
  wait "$board_pid"
  board_pid=
}

# One frame from `cat` at full speed into a board with the given options;
# prints its wall time in seconds and its peak memory in KB ("-" without GNU time).
board_run() {
  local frame=$1
  shift
  local timer=()
  [ -x /usr/bin/time ] && timer=(/usr/bin/time -f '%e %M' -o "$work/time")
  local start=$SECONDS
  "${timer[@]}" "$bin/korvane-board" --link "$work/tty" --baud 0 --frames 1 --quiet "$@" >"$work/board.log" 2>&1 &
  board_pid=$!
  for _ in $(seq 100); do [ -L "$work/tty" ] && break; sleep 0.05; done
  stty -F "$work/tty" raw
  cat "$frame" >"$work/tty"
  wait "$board_pid"
  board_pid=
  if [ -x /usr/bin/time ]; then cat "$work/time"; else echo "$((SECONDS - start)) -"; fi
}

picture_figures() {
  make_frame 781
  # 4096 blocks, the longest frame the board takes: the 781-block image over
  # and over, under the header of a text of 65520 bytes.
  tail -c +5 "$work/frame-781" >"$work/image-781"
  { printf '\001\377\000\015'; for _ in 1 2 3 4 5; do cat "$work/image-781"; done
    head -c $(((4096 - 5 * 781) * 256)) "$work/image-781"; } >"$work/frame-4096"
  printf '%7s | %9s %8s | %9s %8s %9s\n' blocks plain_s plain_kb png_s png_kb png_bytes
  for blocks in 781 4096; do
    read -r plain_s plain_kb <<<"$(board_run "$work/frame-$blocks")"
    rm -f "$work/board.png"
    read -r png_s png_kb <<<"$(board_run "$work/frame-$blocks" --png "$work/board.png")"
    printf '%7d | %9s %8s | %9s %8s %9d\n' "$blocks" "$plain_s" "$plain_kb" "$png_s" "$png_kb" \
      "$(stat -c %s "$work/board.png")"
  done
  echo "plain: the board's wall time (the frame, the half-second gap) and peak memory; png: the same with --png"
}

if [ "$part" = picture ]; then
  picture_figures
  exit 0
fi

TIMEFORMAT='%R %U %S'
printf '%7s %8s %8s | %9s %6s %8s %8s | %9s %6s %8s\n' blocks bytes line_s \
  send_s ratio cpu_s board_s cat_s ratio cpu_s
for blocks in 1 80 781; do
  # The frame, also for cat below: the bytes as the board received them.
  make_frame "$blocks"
  text="$work/text-$blocks.txt"
  bytes=$((4 + 256 * blocks))
  line=$(calc "$bytes * 10 / 9600")

  start_board
  send=$( { time (cd "$bin" && ./korvane-send --com1 "$work/no-com1" --com2 "$work/tty" "$text" >/dev/null); } 2>&1)
  wait_board
  send_board=$board
  read -r send_real send_user send_sys <<<"$send"

  # The same bytes by cat, for comparison.
  start_board
  cat_time=$( { time (stty -F "$work/tty" raw 9600 && cat "$work/frame-$blocks" >"$work/tty"); } 2>&1)
  wait_board
  read -r cat_real cat_user cat_sys <<<"$cat_time"

  printf '%7d %8d %8.3f | %9.3f %6.3f %8.3f %8.3f | %9.3f %6.3f %8.3f\n' "$blocks" "$bytes" "$line" \
    "$send_real" "$(calc "$send_real / $line")" "$(calc "$send_user + $send_sys")" \
    "$send_board" "$cat_real" "$(calc "$cat_real / $line")" "$(calc "$cat_user + $cat_sys")"
done
echo "send_s/cat_s: the sender's wall time; ratio: that over line_s; board_s: first to last byte at the board"
[ "$part" = line ] || picture_figures
