#!/usr/bin/env bash
# Checks that a package named for VERSION says what it holds: the newest
# section of ROOT/CHANGELOG.md is "## VERSION", or "## Unreleased" over
# sections of older versions only (the version was raised for the changes to
# come), and the Windows manifest (ROOT/res/korvane.manifest) names VERSION
# too. So a tree with unreleased changes never makes packages named for the
# last release. Run by ./package.sh before it builds, and by the suite.
#
#   tools/check_version.sh VERSION [ROOT]
set -euo pipefail
(($# >= 1 && $# <= 2)) || { echo "usage: tools/check_version.sh VERSION [ROOT]" >&2; exit 2; }
version=$1
root=${2:-$(cd "$(dirname "$0")/.." && pwd)}
changelog=$root/CHANGELOG.md
manifest=$root/res/korvane.manifest

fail() {
  echo "check_version: $*" >&2
  exit 1
}

[ -f "$changelog" ] || fail "$changelog is missing"
mapfile -t sections < <(sed -n 's/^## \{1,\}\([^[:space:]]*\).*$/\1/p' "$changelog")
((${#sections[@]})) || fail "$changelog has no section"

# The newest release the changelog lists.
released=
for section in "${sections[@]}"; do
  if [ "$section" != Unreleased ]; then
    released=$section
    break
  fi
done

if [ "${sections[0]}" = Unreleased ]; then
  newer=$(printf '%s\n' "$released" "$version" | sort -V | tail -n 1)
  if [ -n "$released" ] && { [ "$released" = "$version" ] || [ "$newer" != "$version" ]; }; then
    fail "CHANGELOG.md lists changes after $released, but the packages would be named" \
      "$version: raise project(VERSION) in CMakeLists.txt for the next release"
  fi
elif [ "${sections[0]}" != "$version" ]; then
  fail "the newest section of CHANGELOG.md is ${sections[0]}, but the packages would be" \
    "named $version"
fi

if [ -f "$manifest" ]; then
  named=$(sed -n '/assemblyIdentity/,/>/s/.*[[:space:]]version="\([^"]*\)".*/\1/p' "$manifest" |
    head -n 1)
  [ "$named" = "$version" ] ||
    fail "res/korvane.manifest names version ${named:-none}, the packages $version"
fi
echo "CHANGELOG.md and the manifest name version $version."
