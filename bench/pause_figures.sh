#!/usr/bin/env bash
# The shortest pause in mid-frame that korvane-send no longer calls "ok!", on
# each line kind: korvane-send of an 8-block text (2052 B, 2.1 s at 9600
# baud) into korvane-board (9600 baud, its own 500 ms gap), straight into the
# board's pseudo-terminal and through ser2net on 127.0.0.1 over raw TCP and
# RFC 2217. 0.7 s into the frame the sender (every kind) or ser2net (the
# network kinds) is held still with SIGSTOP for each pause, then let go. A
# line a run: who was held, the pause, korvane-send's exit status and first
# words, and the board's verdict (good, or split into frames); then, for each
# kind, the shortest pause that failed the outcome and the shortest that
# split the frame at the board. About three minutes. Needs ser2net.
# Usage: bench/pause_figures.sh [BUILD_DIR]   (default build/)
set -euo pipefail
# Each program in a process group of its own: a group held still whose
# parent's group ended would be sent SIGHUP by the system.
set -m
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

text="$work/text.txt"
head -c $((16 * 7)) /dev/zero | tr '\0' 'A' >"$text"
pauses="0.2 0.4 0.6 0.8 1.0 1.2 1.4 1.6 1.8 2.0 2.4"

printf '%-8s %-7s %6s %6s %-10s %s\n' path held pause_s status sender board
summary=
for path in pty tcp rfc2217; do
  for held in sender server; do
    [ "$path" = pty ] && [ "$held" = server ] && continue
    failed=- split=-
    for pause in $pauses; do
      "$bin/korvane-board" --link "$work/tty" --baud 9600 --quiet >"$work/board.log" 2>&1 &
      korvane_board_pid=$!
      korvane_board_wait "$work/tty" || { echo "korvane-board did not start" >&2; exit 1; }
      com2=$work/tty
      if [ "$path" != pty ]; then
        korvane_ser2net_start "$(readlink -f "$work/tty")" "$path" ||
          { echo "ser2net did not start" >&2; exit 1; }
        com2=$korvane_ser2net_name
      fi
      (cd "$bin" && exec ./korvane-send --quiet --com1 "$work/no-com1" --com2 "$com2" "$text" \
        >"$work/send.out" 2>"$work/send.err") &
      sender=$!
      # The quiet before the first byte, then 0.7 s of the frame.
      sleep 1.2
      target=$sender
      [ "$held" = server ] && target=$korvane_ser2net_pid
      kill -STOP "$target"
      sleep "$pause"
      kill -CONT "$target"
      # Under job control wait also returns when the sender stops (147).
      while :; do
        status=0
        wait "$sender" || status=$?
        [ "$status" = 147 ] && kill -0 "$sender" 2>/dev/null || break
      done
      sleep 1.2  # the board ends the frame after its gap
      korvane_ser2net_stop
      korvane_board_stop
      frames=$(grep -c '^第[0-9]*帧' "$work/board.log" || true)
      if grep -q '^第1帧：完好' "$work/board.log" && [ "$frames" = 1 ]; then
        board=good
      else
        board="split:$frames"
        [ "$split" = - ] && split=$pause
      fi
      [ "$status" != 0 ] && [ "$failed" = - ] && failed=$pause
      words="$(head -n1 "$work/send.out")$(head -n1 "$work/send.err")"
      printf '%-8s %-7s %6s %6s %-10s %s\n' "$path" "$held" "$pause" "$status" "$board" "$words"
    done
    summary+=$(printf '%-8s %-7s shortest failing pause %s s, shortest split at the board %s s' \
      "$path" "$held" "$failed" "$split")$'\n'
  done
done
echo
printf '%s' "$summary"
