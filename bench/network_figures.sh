#!/usr/bin/env bash
# Figures for the network line: korvane-send into korvane-board at 9600 baud,
# through ser2net on 127.0.0.1 over raw TCP and over RFC 2217, and straight
# into the board's pseudo-terminal, for texts of 1, 20 and 80 blocks. Each
# line gives the sender's time to "ok!", the line time (4 + 256 B) x 10 /
# 9600 s, and their ratio. The 80-block frame takes about 21 s a run, so this
# takes about two minutes. Needs ser2net (Debian's package).
# Usage: bench/network_figures.sh [BUILD_DIR]   (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}/bin" && pwd)
source "$root/setup.sh"
work=$(mktemp -d)
cleanup() {
  korvane_ser2net_stop
  korvane_board_stop
  rm -rf "$work"
}
trap cleanup EXIT

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

printf '%-8s %7s %7s %9s %9s %7s\n' path blocks bytes sender_s line_s ratio
for blocks in 1 20 80; do
  text="$work/text-$blocks.txt"
  yes 'The board shows one line. ' | tr -d '\n' | head -c $((16 * (blocks - 1))) >"$text" || true
  bytes=$((4 + 256 * blocks))
  line=$(calc "$bytes * 10 / 9600")
  for path in pty tcp rfc2217; do
    "$bin/korvane-board" --link "$work/tty" --baud 9600 --frames 1 --quiet >"$work/board.log" 2>&1 &
    korvane_board_pid=$!
    korvane_board_wait "$work/tty" || { echo "korvane-board did not start" >&2; exit 1; }
    com2=$work/tty
    if [ "$path" != pty ]; then
      korvane_ser2net_start "$(readlink -f "$work/tty")" "$path" ||
        { echo "ser2net did not start" >&2; exit 1; }
      com2=$korvane_ser2net_name
    fi
    start=$(date +%s.%N)
    (cd "$bin" && ./korvane-send --quiet --com1 "$work/no-com1" --com2 "$com2" "$text" >/dev/null)
    end=$(date +%s.%N)
    korvane_ser2net_stop
    wait "$korvane_board_pid"
    korvane_board_pid=
    grep -q '：完好' "$work/board.log" || { echo "the board did not get a good frame:" >&2; cat "$work/board.log" >&2; exit 1; }
    sender=$(calc "$end - $start")
    printf '%-8s %7d %7d %9s %9s %7s\n' "$path" "$blocks" "$bytes" "$sender" "$line" \
      "$(calc "$sender / $line")"
  done
done
