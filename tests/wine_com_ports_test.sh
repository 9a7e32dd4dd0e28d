#!/usr/bin/env bash
# The emulator's wine prefix never lets a program reach the machine's serial
# ports, whatever COM names wine made in it: links from com10 to com20 to
# /dev/ttyS0 to /dev/ttyS10 (as wine makes them for the machine's devices),
# one far past what wine names and one that is a folder, planted
# once while the prefix's wine is down (wine starts anew over them) and once
# while it runs (only the emulator sees them). After each, no COM name of the
# prefix leads to a device of the machine, and korvane-send.exe given COM10
# fails with its message for that port. No device is ever opened here:
# links are only made and read.
#   wine_com_ports_test.sh EMULATOR KORVANE_SEND_EXE
set -euo pipefail
emulator=$1
send=$2
work=$(mktemp -d)
export KORVANE_WINEPREFIX=$work/prefix WINEPREFIX=$work/prefix WINEDEBUG=-all
end() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap end EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

plant() {
  local n
  for n in $(seq 10 20); do
    rm -rf "$WINEPREFIX/dosdevices/com$n"
    ln -s "/dev/ttyS$((n - 10))" "$WINEPREFIX/dosdevices/com$n"
  done
  ln -sfn /dev/ttyS0 "$WINEPREFIX/dosdevices/com300"
  rm -rf "$WINEPREFIX/dosdevices/com12"
  mkdir "$WINEPREFIX/dosdevices/com12"
}

# Every COM name of the prefix leads where the emulator leads it: nowhere, or
# COM2 and COM3 to the prefix's own links.
check_prefix() {
  local when=$1 entry target
  for entry in "$WINEPREFIX"/dosdevices/com*; do
    target=$(readlink -m -- "$entry")
    case $target in
      /dev/*) fail "$when: $(basename "$entry") leads to $target" ;;
    esac
    [ -L "$entry" ] || fail "$when: $(basename "$entry") is no link"
  done
  for n in 10 20 300; do
    target=$(readlink "$WINEPREFIX/dosdevices/com$n" || true)
    [ "$target" = "/nonexistent/korvane/com$n" ] ||
      fail "$when: com$n leads to '$target', not nowhere"
  done
}

# korvane-send.exe on COM10 fails, and says so of COM10.
check_send() {
  local when=$1 status=0
  "$emulator" "$send" --com1 COM10 --text A >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -ne 0 ] || fail "$when: korvane-send.exe sent to COM10"
  grep -q 'COM10' "$work/err" || fail "$when: korvane-send.exe said nothing of COM10: $(cat "$work/err")"
  check_prefix "$when, after the send"
}

"$emulator" --prefix >/dev/null
wineserver -k || true
wineserver -w || true
plant
"$emulator" --prefix >/dev/null || fail "the emulator refused the prefix wine restarts over"
check_prefix "wine restarted"
check_send "wine restarted"

# Wine runs on (for half a minute after the last program): only the emulator
# comes between these links and the program.
plant
"$emulator" --prefix >/dev/null || fail "the emulator refused the prefix while wine runs"
check_prefix "wine running"
check_send "wine running"

if ((failures)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "no COM name of the prefix leads to a device"
