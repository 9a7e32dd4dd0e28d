# Installs what the build needs (Debian 12 packages, only those missing) and
# builds into the folder given as $1 with the CMake options that follow it.
# Sourced by run.sh and test.sh.
set -euo pipefail

KORVANE_PACKAGES=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  unifont
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-wqy-microhei
  libpng-dev
  xvfb xauth xdotool xdg-utils
  imagemagick
  mingw-w64 g++-mingw-w64-x86-64-posix googletest wine wine64 python3
)

korvane_install() {
  local missing=()
  for package in "${KORVANE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
  fi
}

korvane_build() {
  local dir=$1
  shift
  cmake -S "$KORVANE_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

KORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
