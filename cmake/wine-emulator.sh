#!/bin/sh
# The Windows build's emulator: runs a Windows program under wine, in a wine
# prefix of its own whose COM ports cannot reach the machine's serial ports.
# Wine by itself links COM1 to /dev/ttyS0, and each time its server starts,
# its device manager links every serial device of the machine to a COM name
# that the prefix's registry leaves free (COM10 and up here). Here COM1 and
# COM4 to COM9 lead to paths that do not exist, and COM2 and COM3 to links in
# the prefix's korvane-ports folder that exist only while tests/wine_ports.py
# (or --com2 below) leads them to pseudo-terminals. Every other COM name of
# the prefix, whatever made it, is led to nowhere before any program runs, in
# the server the program then runs in, and the run fails if any COM name of
# the prefix still leads to a device of the machine.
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

# What wine opens for \\.\COMn is the link dosdevices/comn; the registry's
# HKLM\Software\Wine\Ports names COM1 to COM9.
last_named=9

# Each COM name of the prefix that does not lead where port_path says, as
# "NAME<tab>WHERE IT SHOULD LEAD", one a line, those of COM1 to COM9 that are
# missing too. Read in one look, as before every run.
strays() {
  find "$prefix/dosdevices" -maxdepth 1 -name 'com*' -printf '%f\t%l\n' 2>/dev/null |
    awk -F '\t' -v ports="$ports" -v last="$last_named" '
      function want(name, n) {
        n = substr(name, 4)
        return n == "2" || n == "3" ? ports "/" name : "/nonexistent/korvane/" name
      }
      {
        seen[$1] = 1
        if ($2 != want($1)) print $1 "\t" want($1)
      }
      END {
        for (n = 1; n <= last; n++) if (!(("com" n) in seen)) print "com" n "\t" want("com" n)
      }'
}

# Leads every COM name wine made by itself to nowhere, its own kind of link
# in its place: wine once read a missing com1 to com9 as /dev/ttyS0 to
# /dev/ttyS8. Then fails if any COM name still leads to a device.
neutralise() {
  strays | while IFS="$(printf '\t')" read -r name target; do
    rm -rf -- "${prefix:?}/dosdevices/$name"
    ln -s "$target" "$prefix/dosdevices/$name"
  done
  devices=$(readlink -m -- "$prefix"/dosdevices/com* | grep '^/dev/' | grep -v '^/dev/pts/' || true)
  if [ -n "$devices" ] || [ -n "$(strays)" ]; then
    echo "wine-emulator.sh: a COM port of $prefix leads to a device of this machine:" "$devices" >&2
    exit 1
  fi
}

# What the prefix's registry is given: its COM ports, no crash dialog, and
# wine's own dialog fonts replaced by a Chinese one (they have none, which
# Windows finds by font linking): the font the build installs.
registry() {
  # The key anew: no COM name is left of what an older run gave it.
  printf 'REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
  printf '\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
  n=1
  while [ "$n" -le "$last_named" ]; do
    case $n in
      2 | 3) printf '"COM%s"="%s"\n' "$n" "$ports/com$n" ;;
      *) printf '"COM%s"="/nonexistent/korvane/com%s"\n' "$n" "$n" ;;
    esac
    n=$((n + 1))
  done
  printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n'
  printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n'
  for font in "MS Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" Tahoma; do
    printf '"%s"="WenQuanYi Micro Hei"\n' "$font"
  done
}

# The prefix keeps a copy of what its registry took, once wine took it.
taken=$prefix/korvane-registry.reg
prepared() {
  registry | cmp -s - "$taken"
}

prepare() {
  echo "wine-emulator.sh: preparing $prefix, its COM ports leading nowhere" >&2
  rm -f "$taken"
  ports_reg=$(mktemp)
  registry >"$ports_reg"
  # The first program in a new prefix; wine reads the ports when it starts
  # anew. None of wine's programs keeps the lock: a server left running would
  # hold it.
  wine reg import "Z:$ports_reg" >/dev/null 2>&1 9>&-
  wineserver -k 9>&- || true
  listed=$(wine reg query 'HKLM\Software\Wine\Ports' 2>/dev/null 9>&- | tr -d '\r')
  for n in 1 2 3 4 5 6 7 8 9; do
    if ! printf '%s\n' "$listed" | grep -q "COM${n}[[:space:]]*REG_SZ[[:space:]]*$(port_path "$n")\$"; then
      echo "wine-emulator.sh: COM$n is not mapped in $prefix" >&2
      rm -f "$ports_reg"
      exit 1
    fi
  done
  mv "$ports_reg" "$taken"
}

if ! prepared; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    prepared || prepare
  ) 9>"$prefix.lock"
fi

# Links left by a run of tests/wine_ports.py that did not end cleanly, when
# none runs now: they would lead to pseudo-terminals that are no longer ours.
if [ -d "$ports" ]; then
  flock -n "$ports/lock" rm -f "$ports/com2" "$ports/com3" 2>/dev/null || true
fi

# The prefix's server and wine's own background programs start apart from
# the program's output, which they would hold open until they end, and stay
# half a minute after the last program, which saves wine's start-up. Wine's
# device manager links the machine's serial devices as its server starts:
# those links are led to nowhere, under the lock, after a program of wine's
# own has run, so that the server (and its links) stays for the half minute
# in which PROGRAM starts.
(
  flock 9
  wineserver -p30 </dev/null >/dev/null 2>&1 9>&- || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  neutralise
) 9>"$prefix.lock"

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
