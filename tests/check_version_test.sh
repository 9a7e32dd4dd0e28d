#!/usr/bin/env bash
# tools/check_version.sh over a table of trees: the version the packages
# would be named for, the changelog's section headings (| between them), the
# manifest's version (- for no manifest), the status and what the message
# must say.
#   check_version_test.sh CHECK_VERSION_SH
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=(
  '1.0.0.2;## 1.0.0.2|## 1.0.0.1;1.0.0.2;0;name version 1.0.0.2'
  '1.0.0.2;## Unreleased|## 1.0.0.1;1.0.0.2;0;name version 1.0.0.2'
  '1.0.0.10;## Unreleased|## 1.0.0.9;1.0.0.10;0;name version 1.0.0.10'
  '1.0.0.1;## Unreleased;1.0.0.1;0;name version 1.0.0.1'
  '1.0.0.1;## Unreleased|## 1.0.0.1;1.0.0.1;1;lists changes after 1.0.0.1'
  '1.0.0.1;## Unreleased|## 1.0.0.2|## 1.0.0.1;1.0.0.1;1;lists changes after 1.0.0.2'
  '1.0.0.9;## Unreleased|## 1.0.0.10;1.0.0.9;1;lists changes after 1.0.0.10'
  '1.0.0.1;## 1.0.0.2|## 1.0.0.1;1.0.0.1;1;newest section of CHANGELOG.md is 1.0.0.2'
  '1.0.0.3;## 1.0.0.2;1.0.0.3;1;newest section of CHANGELOG.md is 1.0.0.2'
  '1.0.0.2;# Changelog;1.0.0.2;1;has no section'
  '1.0.0.2;## 1.0.0.2;1.0.0.1;1;manifest names version 1.0.0.1'
  '1.0.0.2;## 1.0.0.2;-;0;name version 1.0.0.2'
)

failures=0
for entry in "${cases[@]}"; do
  IFS=';' read -r version headings manifest status said <<<"$entry"
  tree=$work/tree
  rm -rf "$tree"
  mkdir -p "$tree/res"
  {
    echo '# Changelog'
    tr '|' '\n' <<<"$headings" | while read -r heading; do
      [ "$heading" = '# Changelog' ] || printf '\n%s\n\n- A change.\n' "$heading"
    done
  } >"$tree/CHANGELOG.md"
  if [ "$manifest" != - ]; then
    printf '<?xml version="1.0"?>\n<assembly manifestVersion="1.0">\n  <assemblyIdentity type="win32" name="Korvane.Console" version="%s"\n    processorArchitecture="amd64"/>\n</assembly>\n' \
      "$manifest" >"$tree/res/korvane.manifest"
  fi
  got=0
  out=$("$check" "$version" "$tree" 2>&1) || got=$?
  if [ "$got" != "$status" ] || [[ $out != *"$said"* ]]; then
    echo "FAILED: $entry: status $got, said: $out" >&2
    failures=$((failures + 1))
  fi
done
# Neither a VERSION nor a changelog: a usage error, and a missing file.
got=0
"$check" >/dev/null 2>&1 || got=$?
[ "$got" = 2 ] || { echo "FAILED: no arguments gave status $got" >&2; failures=$((failures + 1)); }
got=0
"$check" 1.0.0.2 "$work/nowhere" >/dev/null 2>&1 || got=$?
[ "$got" = 1 ] || { echo "FAILED: a missing CHANGELOG.md gave status $got" >&2; failures=$((failures + 1)); }

((failures == 0)) || exit 1
echo "${#cases[@]} trees and two usage faults checked"
