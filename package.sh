#!/usr/bin/env bash
# Makes the packages into dist/, named after the project's version, each only
# once it has passed its check:
#   dist/korvane_VERSION_amd64.deb   the Debian package (CPack) of a Linux
#                                    Release build; lintian finds no error in it
#   dist/korvane-VERSION-win64.zip   the Windows build's zip; its korvane-send.exe,
#                                    unzipped and run under wine, puts on a virtual
#                                    board's line what the Linux one does
# Installs what is missing and builds what it needs: the Linux build in
# build-package (cmake --preset package), the Windows build in build-windows
# (cmake --preset windows). Refuses, before it builds, a version that
# CHANGELOG.md does not name (tools/check_version.sh): while it lists
# unreleased changes, the packages are named for the next version.
source "$(dirname "$0")/setup.sh"
korvane_install "${KORVANE_RUN_PACKAGES[@]}" "${KORVANE_WINDOWS_PACKAGES[@]}" \
  "${KORVANE_PACKAGE_PACKAGES[@]}"
cd "$KORVANE_ROOT"

echo "== Linux, Release, and its Debian package"
linux=$KORVANE_ROOT/build-package
# The compiler and linker flags Debian builds its own packages with, all the
# hardening included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
korvane_ninja_folder "$linux"
cmake --preset package \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
tools/check_version.sh "$version"
cmake --build --preset package -j"$(nproc)"
deb=$linux/korvane_${version}_amd64.deb
rm -f "$deb"
(cd "$linux" && cpack -G DEB >/dev/null)
dpkg-deb --info "$deb" control
# The manual pages are made only where scdoc is, which the package needs.
# The listing is read whole first: grep -q would leave at its first match
# and dpkg-deb, writing on, would fail the pipeline on the broken pipe.
contents=$(dpkg-deb --contents "$deb")
for page in korvane korvane-send korvane-board; do
  grep -q "/usr/share/man/man1/$page.1.gz\$" <<<"$contents" ||
    { echo "package.sh: the package lacks the manual page $page.1" >&2; exit 1; }
done
# Lintian says so when it runs as root, as CI does; its findings follow.
lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no errors"

echo "== Windows, Release, and its zip"
trap korvane_wine_end EXIT
korvane_wine
korvane_ninja_folder "$KORVANE_ROOT/build-windows"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target windows_zip
zip=$KORVANE_ROOT/build-windows/korvane-${version}-win64.zip
unzip -l "$zip"
tests/windows_zip_test.sh "$zip" "$linux/bin"

mkdir -p dist
cp "$deb" "$zip" dist/
echo "Made dist/$(basename "$deb") and dist/$(basename "$zip")"
