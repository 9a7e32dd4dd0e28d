#!/usr/bin/env bash
# Runs the whole test suite: a normal build, then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "$0")/setup.sh"
korvane_install

export QT_QPA_PLATFORM=offscreen
korvane_build "$KORVANE_ROOT/build"
ctest --test-dir "$KORVANE_ROOT/build" --output-on-failure

korvane_build "$KORVANE_ROOT/build-sanitize" -DKORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$KORVANE_ROOT/build-sanitize" --output-on-failure
