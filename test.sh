#!/usr/bin/env bash
# Runs the test suite, warnings as errors, in stages (the CMake presets of
# the same names make the builds):
#   format        the format check (clang-format)
#   layering      the layering check (tools/check_layers.sh)
#   release       a GCC release build in build/ and its suite
#   tidy          clang-tidy over the release build
#   asan          a Clang debug build with AddressSanitizer and
#                 UndefinedBehaviorSanitizer in build-sanitize/, and the suite
#   fuzz          the fuzz targets in build-fuzz/, 20 seconds each
#   windows       the Windows build (MinGW-w64) in build-windows/ and its
#                 suite under wine
#   windows-tidy  clang-tidy over the Windows build, platform/win32/ included
#   package       the packages (./package.sh), each checked
#
#   ./test.sh              every stage, in this order, as CI does
#   ./test.sh STAGE...     only these, e.g. ./test.sh windows
#   ./test.sh --packages [STAGE...]
#                          says which Debian packages those stages need, and
#                          which of them are missing, and installs nothing
#
# Each stage installs only the packages it needs (setup.sh's
# korvane_stage_packages). The builds run as many compilers as the machine
# has cores ($KORVANE_JOBS sets another number), and each suite twice as many
# tests side by side ($KORVANE_TEST_JOBS), since its tests mostly wait on
# the line's pace.
#
# A stage that needs another stage's build makes it when it is missing: tidy
# and windows the release build (windows compares korvane-send.exe with its
# korvane-send), windows-tidy the Windows build's compile database.
source "$(dirname "$0")/setup.sh"

all_stages=(format layering release tidy asan fuzz windows windows-tidy package)

stages=()
packages_only=
for arg in "$@"; do
  case $arg in
    -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --packages) packages_only=1 ;;
    *)
      if [[ " ${all_stages[*]} " != *" $arg "* ]]; then
        echo "test.sh: no stage '$arg'; the stages: ${all_stages[*]}" >&2
        exit 2
      fi
      stages+=("$arg")
      ;;
  esac
done
((${#stages[@]})) || stages=("${all_stages[@]}")

wanted=()
for stage in "${stages[@]}"; do
  read -r -a needs <<<"$(korvane_stage_packages "$stage")"
  wanted+=("${needs[@]}")
done
if [ -n "$packages_only" ]; then
  KORVANE_INSTALL_DRY_RUN=1 korvane_install "${wanted[@]}"
  exit 0
fi
korvane_install "${wanted[@]}"
cd "$KORVANE_ROOT"

jobs=${KORVANE_JOBS:-$(nproc)}
test_jobs=${KORVANE_TEST_JOBS:-$((2 * $(nproc)))}

# configure BUILD PRESET [CMAKE-OPTION...]: the preset's build in BUILD.
configure() {
  korvane_ninja_folder "$KORVANE_ROOT/$1"
  cmake --preset "${@:2}" >/dev/null
}

make_release() {
  configure build release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build --preset release -j"$jobs"
}

need_release() {
  if [ ! -f build/compile_commands.json ] || [ ! -x build/bin/korvane-send ] ||
    [ ! -x build/bin/korvane-board ]; then
    echo "(the release build is missing: making it)"
    make_release
  fi
}

configure_windows() {
  configure build-windows windows -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DKORVANE_NATIVE_BIN_DIR="$KORVANE_ROOT/build/bin"
}

# run_tidy BUILD REGEX [COMPILER_ARG...]: clang-tidy over the sources of
# BUILD's compile database that REGEX matches, each compiled with the
# arguments given added; the log goes to BUILD/clang-tidy.log.
run_tidy() {
  local build=$1 regex=$2
  shift 2
  local extra=()
  for arg in "$@"; do extra+=("-extra-arg=$arg"); done
  run-clang-tidy -quiet -p "$build" -j "$jobs" "${extra[@]}" "$regex" \
    >"$build/clang-tidy.log" 2>&1 || {
    grep -E -A3 'warning:|error:' "$build/clang-tidy.log" | head -100
    echo "clang-tidy found problems: ${build#"$KORVANE_ROOT/"}/clang-tidy.log" >&2
    exit 1
  }
}

# How clang reads the sources as the MinGW g++ of build-windows compiles
# them: for its target, and with that compiler's headers in its order, clang's
# own in place of GCC's, and none of the build machine's.
mingw_tidy_args() {
  local gxx gcc_include dirs dir
  gxx=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' build-windows/compile_commands.json | sed -n 1p)
  gcc_include=$("$gxx" -print-file-name=include)
  mapfile -t dirs < <("$gxx" -xc++ -E -v /dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list/s/^ //p')
  echo "--target=$("$gxx" -dumpmachine)"
  echo -nostdinc
  for dir in "${dirs[@]}"; do
    case $dir in
      "$gcc_include") echo "-isystem$(clang++ -print-resource-dir)/include" ;;
      "$gcc_include-fixed") ;;
      *) echo "-isystem$dir" ;;
    esac
  done
}

stage_format() {
  echo "== format (clang-format)"
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
}

stage_layering() {
  echo "== layering"
  tools/check_layers.sh
}

stage_release() {
  echo "== GCC, Release"
  make_release
  ctest --preset release --parallel "$test_jobs"
}

stage_tidy() {
  echo "== clang-tidy"
  need_release
  run_tidy build "$KORVANE_ROOT/(platform|text|render|link|store|core|board|tools|tests|bench|ui)/.*\.cpp\$"
}

stage_asan() {
  echo "== Clang, Debug, AddressSanitizer and UndefinedBehaviorSanitizer"
  configure build-sanitize asan -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build --preset asan -j"$jobs"
  ctest --preset asan --parallel "$test_jobs"
}

stage_fuzz() {
  echo "== Fuzzing, each target for 20 seconds (libFuzzer, ASan, UBSan)"
  korvane_ninja_folder "${KORVANE_FUZZ_BUILD:-$KORVANE_ROOT/build-fuzz}"
  fuzz/run.sh 20
}

stage_windows() {
  echo "== Windows: MinGW-w64, the suite under wine"
  need_release
  # A wine prefix of this stage's own, in a temporary folder, its COM ports
  # leading nowhere; its wine is ended when the stage (or the run) ends.
  trap korvane_wine_end EXIT
  korvane_wine
  configure_windows
  cmake --build --preset windows -j"$jobs"
  ctest --preset windows --parallel "$test_jobs"
  korvane_wine_end
}

stage_windows_tidy() {
  echo "== clang-tidy over the Windows build"
  [ -f build-windows/compile_commands.json ] || configure_windows
  local args
  mapfile -t args < <(mingw_tidy_args)
  run_tidy build-windows "$KORVANE_ROOT/(platform|text|render|link|store|core|tools|tests|ui)/.*\.cpp\$" \
    "${args[@]}"
}

stage_package() {
  echo "== The packages, each with its own check"
  # The Debian package (lintian) and the Windows zip (unzipped and run under
  # wine against a virtual board), from a build of their own.
  korvane_ninja_folder "$KORVANE_ROOT/build-package"
  korvane_ninja_folder "$KORVANE_ROOT/build-windows"
  ./package.sh
}

for stage in "${stages[@]}"; do
  "stage_${stage//-/_}"
done
