#!/usr/bin/env bash
# Runs the whole test suite, warnings as errors:
#   - the format check and the layering check;
#   - a GCC release build, its suite, and clang-tidy over it;
#   - a Clang debug build with AddressSanitizer and UndefinedBehaviorSanitizer,
#     and the same suite again; the fuzz targets, half a minute each;
#   - the Windows build (MinGW-w64) and its suite under wine;
#   - the packages (./package.sh), each checked.
source "$(dirname "$0")/setup.sh"
korvane_install
cd "$KORVANE_ROOT"

echo "== format (clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== layering"
tools/check_layers.sh

export QT_QPA_PLATFORM=offscreen
echo "== GCC, Release"
korvane_build "$KORVANE_ROOT/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_CXX_COMPILER=g++ -DBUILD_TESTING=ON
ctest --test-dir "$KORVANE_ROOT/build" --output-on-failure

echo "== clang-tidy"
run-clang-tidy -quiet -p "$KORVANE_ROOT/build" -j "$(nproc)" \
  "$KORVANE_ROOT/(platform|posix|text|render|link|store|core|board|tools|tests|bench|ui)/.*\.cpp\$" \
  >"$KORVANE_ROOT/build/clang-tidy.log" 2>&1 || {
  grep -E -A3 'warning:|error:' "$KORVANE_ROOT/build/clang-tidy.log" | head -100
  echo "clang-tidy found problems: build/clang-tidy.log" >&2
  exit 1
}

echo "== Clang, Debug, AddressSanitizer and UndefinedBehaviorSanitizer"
korvane_build "$KORVANE_ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_CXX_COMPILER=clang++
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$KORVANE_ROOT/build-sanitize" --output-on-failure

echo "== Fuzzing, each target for half a minute (libFuzzer, ASan, UBSan)"
"$KORVANE_ROOT/fuzz/run.sh" 30

echo "== Windows: MinGW-w64, the suite under wine"
# A wine prefix of this run's own, in a temporary folder, its COM ports
# leading nowhere; its wine is ended when the run ends.
trap korvane_wine_end EXIT
korvane_wine
cmake --preset windows -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DKORVANE_NATIVE_BIN_DIR="$KORVANE_ROOT/build/bin" >/dev/null
cmake --build --preset windows -j"$(nproc)"
ctest --preset windows

echo "== The packages, each with its own check"
# The Debian package (lintian) and the Windows zip (unzipped and run under
# wine against a virtual board), from a build of their own.
korvane_wine_end
"$KORVANE_ROOT/package.sh"
