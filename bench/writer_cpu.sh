#!/usr/bin/env bash
# Figures for the writer's cost at the line's pace: one 100-block frame
# (25604 bytes, 26.7 s at 9600 baud) to 1 board, then to 32 boards at once,
# each a korvane-board on its own pty at 9600 baud; the writer's CPU time
# (user + sys of the writing process, by getrusage) against the frame's time
# on the line. Every board must report the frame good ("完好"), or the figures
# are not printed. The load the figures were measured at comes first: other
# programs on the machine lengthen the wall time, not the CPU time.
# About a minute. Usage: bench/writer_cpu.sh [BUILD_DIR] [BLOCKS] [BOARDS...]
#   (default build/, 100 blocks, 1 and 32 boards)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}/bin" && pwd)
blocks=${2:-100}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 32)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

bytes=$((4 + 256 * blocks))
echo "load: $(uptime)"
printf '%7s %7s %8s %8s %8s %9s %11s %11s\n' writers blocks bytes line_s wall_s cpu_s \
  cpu_s/writer of_line
for count in "${counts[@]}"; do
  pids=()
  ttys=()
  for i in $(seq "$count"); do
    "$bin/korvane-board" --link "$work/tty$i" --baud 9600 --frames 1 --quiet >"$work/board$i.log" 2>&1 &
    pids+=($!)
    ttys+=("$work/tty$i")
  done
  for tty in "${ttys[@]}"; do
    for _ in $(seq 200); do [ -L "$tty" ] && break; sleep 0.05; done
  done
  "$bin/writer_cpu" "$blocks" "${ttys[@]}" >"$work/figures"
  good=0
  for i in $(seq "$count"); do
    wait "${pids[$((i - 1))]}" || true
    grep -q "完好，${bytes}字节" "$work/board$i.log" && good=$((good + 1))
  done
  pids=()
  if [ "$good" -ne "$count" ]; then
    echo "only $good of $count boards had the frame good:" >&2
    cat "$work"/board*.log >&2
    exit 1
  fi
  cat "$work/figures"
  rm -f "$work"/board*.log
done
echo "cpu_s: user + sys of all writers; of_line: one writer's CPU over the frame's line time"
echo "every frame good at its board (完好，${bytes}字节)"
