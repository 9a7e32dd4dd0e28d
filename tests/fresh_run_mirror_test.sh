#!/usr/bin/env bash
# bench/fresh_run.sh's mirror, read from a table of apt folders: each case
# writes its files, then the mirror found must be the one named (- for none,
# when the script must say so and fail), and a MIRROR given must win; where a
# case names one, the security source found too.
#   fresh_run_mirror_test.sh FRESH_RUN_SH
set -euo pipefail
# shellcheck source=bench/fresh_run.sh
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

debian_key=/usr/share/keyrings/debian-archive-keyring.gpg
failures=0

# check NAME EXPECTED [SECURITY]: the apt folder $work/apt as the case wrote it.
check() {
  local name=$1 expected=$2 security=${3:-} found status=0 said
  found=$(mirror_or_fail "$work/apt" 2>"$work/said") || status=$?
  said=$(cat "$work/said")
  if [ "$expected" = - ]; then
    if [ "$status" -eq 0 ] || [ -n "$found" ] || [[ $said != *"no Debian bookworm main source"* ]]; then
      echo "FAIL $name: wanted a refusal, got status $status, \"$found\", \"$said\"" >&2
      failures=$((failures + 1))
    fi
  elif [ "$status" -ne 0 ] || [ "$found" != "$expected" ]; then
    echo "FAIL $name: wanted $expected, got status $status, \"$found\", \"$said\"" >&2
    failures=$((failures + 1))
  fi
  found=$(debian_source "$work/apt" bookworm-security)
  if [ -n "$security" ] && [ "$found" != "$security" ]; then
    echo "FAIL $name: wanted the security source $security, got \"$found\"" >&2
    failures=$((failures + 1))
  fi
  # The mirror given on the command line wins over any source.
  found=$(mirror_or_fail "$work/apt" http://given.example/debian)
  if [ "$found" != http://given.example/debian ]; then
    echo "FAIL $name: a given MIRROR lost to \"$found\"" >&2
    failures=$((failures + 1))
  fi
  rm -rf "$work/apt"
}

fresh() { mkdir -p "$work/apt/sources.list.d"; }

fresh
cat >"$work/apt/sources.list.d/debian.sources" <<END
Types: deb
# http://snapshot.example/archive/debian/20250520T000000Z
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $debian_key

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: $debian_key
END
check "deb822, as Debian 12 installs it" http://mirror.example/debian \
  http://mirror.example/debian-security

fresh
cat >"$work/apt/sources.list" <<END
# deb cdrom:[Debian GNU/Linux 12]/ bookworm main
deb-src http://source.example/debian bookworm main
deb http://mirror.example/debian bookworm-updates main
deb http://mirror.example/debian bookworm contrib
   deb  [ arch=amd64 signed-by=$debian_key ]  http://second.example/debian/  bookworm main contrib  # ours
deb http://third.example/debian bookworm main
END
check "one-line, past deb-src, another suite and component, with options" \
  http://second.example/debian

fresh
echo "deb [signed-by=/usr/share/keyrings/vendor.gpg] https://vendor.example/php bookworm main" \
  >"$work/apt/sources.list.d/a-vendor.list"
cat >"$work/apt/sources.list.d/b-debian.sources" <<END
Types: deb-src deb
URIs: https://mirror.example/debian/
Suites: bookworm
Components: non-free main
END
check "another vendor's bookworm main, named first" https://mirror.example/debian

fresh
cat >"$work/apt/sources.list.d/debian.sources" <<END
Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
URIs: cdrom:/media/cdrom/
  http://first.example/debian
  http://second.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 -----END PGP PUBLIC KEY BLOCK-----
END
echo "deb http://listed.example/debian bookworm main" >"$work/apt/sources.list.d/listed.list"
check "deb822 past a disabled stanza and an inline key, then a .list named after it" \
  http://listed.example/debian

fresh
cat >"$work/apt/sources.list.d/debian.sources" <<END
Types: deb
URIs: cdrom:/media/cdrom/ http://first.example/debian
  http://second.example/debian
Suites: bookworm
Components: main
END
check "deb822's first URI that debootstrap can fetch from" http://first.example/debian

fresh
echo "deb http://mirror.example/debian bookworm main" >"$work/apt/sources.list.d/z.list"
cat >"$work/apt/sources.list.d/a.sources" <<END
Types: deb
URIs: http://first.example/debian
Suites: bookworm
Components: main
END
check "sources.list.d/ in the order of the names, a .sources before a .list" \
  http://first.example/debian

fresh
cat >"$work/apt/sources.list" <<END
deb http://mirror.example/debian trixie main
deb http://mirror.example/debian-security bookworm-security main
END
echo "not a source" >"$work/apt/sources.list.d/notes.txt"
check "no bookworm main: only trixie, security and a file apt ignores" -

mkdir -p "$work/apt"
check "no apt folder's files at all" -

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "all mirror cases pass"
