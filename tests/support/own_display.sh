#!/usr/bin/env bash
# Runs a program on an X server of its own, ended with it:
#   own_display.sh [XVFB-OPTION...] -- PROGRAM [ARGUMENT...]
# Xvfb takes the first free display itself (-displayfd) and says which, so
# that tests started side by side never pick the same one, as xvfb-run -a's
# look at the lock files can. The exit status is PROGRAM's.
set -euo pipefail

options=()
while (($#)) && [ "$1" != -- ]; do options+=("$1"); shift; done
(($#)) && shift
(($#)) || { echo "own_display.sh: no program to run" >&2; exit 2; }

work=$(mktemp -d)
xvfb=
end() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap end EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp "${options[@]}" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
display=
read -r display <"$work/display" || true
if [ -z "$display" ]; then
  echo "own_display.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
status=0
DISPLAY=:$display "$@" || status=$?
exit "$status"
