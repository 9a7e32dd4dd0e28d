#!/usr/bin/env bash
# Figures for ./run.sh on a fresh machine: makes a minimal Debian 12 in
# FOLDER (debootstrap's minbase, with the security and updates sources an
# installed system has, and no compiler), clones this repository's HEAD into
# it, and runs ./run.sh there as root, as the README says, on a virtual X
# display of this machine's (Xvfb, its socket folder bound into FOLDER) until
# the console's first drawn frame (KORVANE_FIRST_FRAME). Prints the time from
# run.sh's start to that frame, split into apt-get update, the packages'
# download and their install, CMake's configure, the build and the start,
# with the download's size.
# The split comes from stand-ins for apt-get and cmake in FOLDER's
# /usr/local/bin that note the time around the real ones; the one for
# `apt-get install` downloads first (--download-only), then installs.
# Needs root, debootstrap and Xvfb here, and the network to the mirror;
# test.sh never runs it. FOLDER must be absent or empty; it is kept, with
# nothing mounted in it, for a look afterwards (rm -rf it when done).
# Usage: bench/fresh_run.sh FOLDER [MIRROR]
# MIRROR defaults to the first Debian bookworm main source of this machine's
# own apt (/etc/apt/sources.list, then sources.list.d/ in apt's order), so
# that the fresh machine fetches from where this one does.
set -euo pipefail

# The first Debian source of suite $2's main component under the apt folder
# $1, in apt's own order: sources.list, then sources.list.d/ by name,
# one-line *.list and deb822 *.sources files alike. A source signed by a key
# other than Debian's archive key is another vendor's that happens to call
# its suite bookworm. Prints its URI, without a trailing slash; nothing when
# there is none.
debian_source() {
  local apt=$1 suite=$2 file
  local files=()
  [ -f "$apt/sources.list" ] && files+=("$apt/sources.list")
  # apt reads sources.list.d/ in the order of the names, whatever their kind.
  for file in "$apt"/sources.list.d/*; do
    case $file in
      *.list | *.sources) [ -f "$file" ] && files+=("$file") ;;
    esac
  done
  [ ${#files[@]} -gt 0 ] || return 0
  LC_ALL=C awk -v suite="$suite" '
    function has(list, word, n, words, i) {
      n = split(list, words, /[ \t]+/)
      for (i = 1; i <= n; i++) if (words[i] == word) return 1
      return 0
    }
    function debian_key(signed) { return signed == "" || signed ~ /debian-archive-keyring/ }
    function take(uris, n, each, i) {
      n = split(uris, each, /[ \t]+/)
      for (i = 1; i <= n; i++) {
        if (each[i] ~ /^(https?|ftp):\/\/|^file:\//) {
          sub(/\/+$/, "", each[i])
          print each[i]
          found = 1
          exit
        }
      }
    }
    # deb822: a stanza ends at a blank line or at the end of its file.
    function stanza_end() {
      if (has(field["types"], "deb") && has(field["suites"], suite) &&
          has(field["components"], "main") && tolower(field["enabled"]) != "no" &&
          debian_key(field["signed-by"])) take(field["uris"])
      split("", field)
      name = ""
    }
    FNR == 1 {
      if (deb822) stanza_end()
      deb822 = FILENAME ~ /\.sources$/
    }
    deb822 {
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]*$/) { stanza_end(); next }
      if ($0 ~ /^[ \t]/) { field[name] = field[name] " " $0; next }
      colon = index($0, ":")
      if (colon == 0) next
      name = tolower(substr($0, 1, colon - 1))
      value = substr($0, colon + 1)
      sub(/^[ \t]+/, "", value)
      sub(/[ \t]+$/, "", value)
      field[name] = value
      next
    }
    {
      sub(/#.*/, "")
      if ($1 != "deb") next
      options = ""
      i = 2
      if ($2 ~ /^\[/) {
        for (; i <= NF; i++) {
          options = options " " $i
          if ($i ~ /\]$/) break
        }
        i++
      }
      components = ""
      for (j = i + 2; j <= NF; j++) components = components " " $j
      signed = ""
      if (match(options, /signed-by=[^] \t]*/)) signed = substr(options, RSTART + 10, RLENGTH - 10)
      if ($(i + 1) == suite && has(components, "main") && debian_key(signed)) take($i)
    }
    END { if (!found && deb822) stanza_end() }
  ' "${files[@]}"
}

# MIRROR as given, or else the machine's own; says so when there is none.
mirror_or_fail() {
  local apt=$1 given=${2:-} found
  if [ -n "$given" ]; then
    echo "$given"
    return 0
  fi
  found=$(debian_source "$apt" bookworm)
  if [ -z "$found" ]; then
    echo "fresh_run.sh: $apt names no Debian bookworm main source (sources.list," \
      "sources.list.d/*.list or *.sources): give the mirror as MIRROR" >&2
    return 1
  fi
  echo "$found"
}

# Sourced (by its test), it only defines the above.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: bench/fresh_run.sh FOLDER [MIRROR]" >&2
  exit 2
fi
mirror=$(mirror_or_fail /etc/apt "${2:-}")
[ "$(id -u)" -eq 0 ] || { echo "fresh_run.sh: debootstrap and chroot need root" >&2; exit 1; }
for tool in debootstrap Xvfb git; do
  command -v "$tool" >/dev/null || { echo "fresh_run.sh: $tool is missing" >&2; exit 1; }
done
if [ -e "$1" ] && [ -n "$(ls -A "$1")" ]; then
  echo "fresh_run.sh: $1 is not empty: a fresh machine needs a folder of its own" >&2
  exit 1
fi
mkdir -p "$1"
fresh=$(cd "$1" && pwd)

xvfb_pid=
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || umount -l "${mounted[i]}"; done
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -f "${display_file:-}"
}
trap cleanup EXIT

now() { tr -d . <<<"$EPOCHREALTIME"; }

echo "Making a minimal Debian 12 in $fresh ..."
made=$(now)
debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$fresh.debootstrap.log" 2>&1 ||
  { echo "fresh_run.sh: debootstrap failed, see $fresh.debootstrap.log" >&2; exit 1; }
rm -f "$fresh.debootstrap.log"
# The machine's own security source goes with its own mirror, whose path
# need not end in /debian (a snapshot's does not).
security=
[ -n "${2:-}" ] || security=$(debian_source /etc/apt bookworm-security)
[ -n "$security" ] || security=${mirror%/debian}/debian-security
cat >"$fresh/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$fresh/etc/resolv.conf"
# debootstrap leaves its own packages in apt's cache, which would count as downloaded.
rm -f "$fresh"/var/cache/apt/archives/*.deb
git clone -q "$root" "$fresh/root/korvane"
echo "  made in $(((($(now) - made) + 500000) / 1000000)) s, project at $(git -C "$fresh/root/korvane" log -1 --format=%h)"

# The stand-ins: each notes "PHASE START END" (microseconds) in the phase log.
cat >"$fresh/usr/local/bin/apt-get" <<'EOF'
#!/bin/bash
log=/var/tmp/korvane-phases
stamp() { date +%s%6N; }
if [ "${1:-}" = install ]; then
  start=$(stamp)
  /usr/bin/apt-get "$@" --download-only >/dev/null
  echo "download $start $(stamp)" >>"$log"
fi
start=$(stamp)
status=0
/usr/bin/apt-get "$@" || status=$?
echo "${1:-apt-get} $start $(stamp)" >>"$log"
exit $status
EOF
cat >"$fresh/usr/local/bin/cmake" <<'EOF'
#!/bin/bash
phase=configure
for arg in "$@"; do [ "$arg" = --build ] && phase=build; done
start=$(date +%s%6N)
status=0
/usr/bin/cmake "$@" || status=$?
echo "$phase $start $(date +%s%6N)" >>/var/tmp/korvane-phases
exit $status
EOF
chmod +x "$fresh/usr/local/bin/apt-get" "$fresh/usr/local/bin/cmake"

display_file=$(mktemp)
exec 8>"$display_file"
Xvfb -displayfd 8 -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
display=:$(cat "$display_file")

mount -t proc proc "$fresh/proc" && mounted+=("$fresh/proc")
mount -t sysfs sys "$fresh/sys" && mounted+=("$fresh/sys")
mount --bind /dev/pts "$fresh/dev/pts" && mounted+=("$fresh/dev/pts")
mkdir -p "$fresh/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$fresh/tmp/.X11-unix" && mounted+=("$fresh/tmp/.X11-unix")

# The first frame's figures go only to a folder of their user's own.
install -d -m 0700 "$fresh/var/tmp/korvane-figures"
echo "Running ./run.sh in it (display $display) ..."
started=$(now)
status=0
timeout 3600 chroot "$fresh" /usr/bin/env -i HOME=/root TERM=dumb DISPLAY="$display" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  KORVANE_FIRST_FRAME=/var/tmp/korvane-figures/first-frame \
  /bin/bash -c 'cd /root/korvane && ./run.sh' >"$fresh/var/tmp/run.log" 2>&1 || status=$?
if [ ! -s "$fresh/var/tmp/korvane-figures/first-frame" ]; then
  echo "fresh_run.sh: ./run.sh (status $status) drew no window; its output:" >&2
  tail -20 "$fresh/var/tmp/run.log" >&2
  exit 1
fi
read -r frame _ <"$fresh/var/tmp/korvane-figures/first-frame"

phases=$fresh/var/tmp/korvane-phases
archives=("$fresh"/var/cache/apt/archives/*.deb)
bytes=$(cat "${archives[@]}" | wc -c)
awk -v started="$started" -v frame="$frame" -v debs="${#archives[@]}" -v bytes="$bytes" '
  function s(us) { return us / 1000000 }
  { first[$1] = ($1 in first) ? first[$1] : $2; last[$1] = $3; took[$1] += $3 - $2 }
  END {
    total = frame - started
    printf "apt-get update       %6.1f s\n", s(took["update"])
    printf "download             %6.1f s  (%d packages, %.1f MB, %.1f MB/s)\n", s(took["download"]), debs,
      bytes / 1e6, took["download"] ? bytes / 1e6 / s(took["download"]) : 0
    printf "install              %6.1f s\n", s(took["install"])
    printf "cmake configure      %6.1f s\n", s(took["configure"])
    printf "build                %6.1f s\n", s(took["build"])
    printf "start (to the frame) %6.1f s\n", s(frame - last["build"])
    rest = total - took["update"] - took["download"] - took["install"] - took["configure"] - \
      took["build"] - (frame - last["build"])
    printf "the rest of run.sh   %6.1f s\n", s(rest)
    printf "run.sh to the first window %.1f s\n", s(total)
  }' "$phases"
echo "($(nproc) cores; load average at the end $(cut -d" " -f1-3 /proc/loadavg))"
