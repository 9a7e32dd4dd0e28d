#!/bin/sh
# The Windows build's emulator: runs a Windows program under wine, in a wine
# prefix of its own whose COM ports cannot reach the machine's serial ports.
# Wine by itself links COM1 to /dev/ttyS0. Here, before any program runs,
# COM1 and COM4 to COM9 lead to paths that do not exist, and COM2 and COM3 to
# links in the prefix's korvane-ports folder that exist only while
# tests/wine_ports.py (or --com2 below) leads them to pseudo-terminals. Wine
# puts a serial device of the machine's own at COM10 or above, which nothing
# here opens.
#
#   wine-emulator.sh PROGRAM [ARGUMENT...]   runs PROGRAM under wine
#   wine-emulator.sh --prefix                prepares the prefix, prints its path
#
# Before PROGRAM, for a run by hand or a script's:
#   --com2 DEVICE   COM2 leads to DEVICE (an absolute path: a virtual board's
#                   line, say) while PROGRAM runs, as tests/wine_ports.py leads it
#   --display       keeps $DISPLAY, for a program with a window
#
# The prefix is $KORVANE_WINEPREFIX, by default a folder of this user's in the
# temporary folder; a WINEPREFIX set for other uses is never touched.
set -eu

com2=
display=
while :; do
  case ${1:-} in
    --com2) com2=$2; shift 2 ;;
    --display) display=${DISPLAY:-}; shift ;;
    *) break ;;
  esac
done

prefix=${KORVANE_WINEPREFIX:-${TMPDIR:-/tmp}/korvane-wine-$(id -u)}
ports=$prefix/korvane-ports
export WINEPREFIX="$prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
# No Mono or Gecko installer, no menu entries, nothing on a display.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY

port_path() {
  case $1 in
    2 | 3) echo "$ports/com$1" ;;
    *) echo "/nonexistent/korvane/com$1" ;;
  esac
}

# What wine opens for \\.\COMn is the link dosdevices/comn.
mapped() {
  for n in 1 2 3 4 5 6 7 8 9; do
    [ "$(readlink "$prefix/dosdevices/com$n" 2>/dev/null)" = "$(port_path "$n")" ] || return 1
  done
}

prepare() {
  echo "wine-emulator.sh: preparing $prefix, its COM ports leading nowhere" >&2
  ports_reg=$(mktemp)
  {
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
    for n in 1 2 3 4 5 6 7 8 9; do printf '"COM%s"="%s"\n' "$n" "$(port_path "$n")"; done
    printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n'
    # Wine's own dialog fonts have no Chinese, which Windows finds by font
    # linking: here the dialogs take the Chinese font the build installs.
    printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n'
    for font in "MS Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" Tahoma; do
      printf '"%s"="WenQuanYi Micro Hei"\n' "$font"
    done
  } >"$ports_reg"
  # The first program in a new prefix; wine reads the ports when it starts anew.
  wine reg import "Z:$ports_reg" >/dev/null 2>&1
  rm -f "$ports_reg"
  wineserver -k || true
  listed=$(wine reg query 'HKLM\Software\Wine\Ports' 2>/dev/null | tr -d '\r')
  for n in 1 2 3 4 5 6 7 8 9; do
    if ! printf '%s\n' "$listed" | grep -q "COM${n}[[:space:]]*REG_SZ[[:space:]]*$(port_path "$n")\$"; then
      echo "wine-emulator.sh: COM$n is not mapped in $prefix" >&2
      exit 1
    fi
  done
  if ! mapped; then
    echo "wine-emulator.sh: wine did not take the COM port mapping in $prefix" >&2
    exit 1
  fi
}

if ! mapped; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    mapped || prepare
  ) 9>"$prefix.lock"
fi

# Links left by a run of tests/wine_ports.py that did not end cleanly, when
# none runs now: they would lead to pseudo-terminals that are no longer ours.
if [ -d "$ports" ]; then
  flock -n "$ports/lock" rm -f "$ports/com2" "$ports/com3" 2>/dev/null || true
fi

# The prefix's server and wine's own background programs start apart from
# the program's output, which they would hold open until they end, and stay
# half a minute after the last program, which saves wine's start-up.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi

if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi
[ -z "$display" ] || export DISPLAY="$display"
[ -n "$com2" ] || exec wine "$@"

# The lock keeps tests/wine_ports.py and the clean-up above off the link
# while PROGRAM runs; PROGRAM itself does not hold it.
mkdir -p "$ports"
exec 9>"$ports/lock"
flock 9
ln -sfn "$com2" "$ports/com2"
status=0
wine "$@" 9>&- || status=$?
rm -f "$ports/com2"
exit "$status"
