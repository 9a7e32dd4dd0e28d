#!/usr/bin/env bash
# Builds the fuzz targets (clang++, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: the preset fuzz) in build-fuzz, or
# $KORVANE_FUZZ_BUILD, and runs each for SECONDS (default 60), one after the
# other, from a copy of its seed corpus in a temporary folder, so the tree is
# never written, with the dictionary fuzz/TARGET.dict where the input has
# words of its own (options, schemes, sections). Fails on the first target
# that crashes or breaks what it checks; the input that did is kept in the
# build folder's fuzz-crashes/.
#
#   fuzz/run.sh [SECONDS] [TARGET...]   targets: frame_receiver gb2312 compose message_file
#                                       telnet_reader network_line port_names port_settings
#                                       command_line png_picture
set -euo pipefail

seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVANE_FUZZ_BUILD:-$root/build-fuzz}
targets=("$@")
((${#targets[@]})) || targets=(frame_receiver gb2312 compose message_file telnet_reader network_line port_names
  port_settings command_line png_picture)

# The longest input a target is given: enough for the longest text the board
# takes, and for a message file longer than the bytes the console reads of it.
max_len() {
  case $1 in
    compose) echo 12600 ;;
    message_file) echo 20100 ;;
    *) echo 4096 ;;
  esac
}

(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# On a memory file system if there is one: the message file target saves on
# every run.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  echo "== fuzz_$target, ${seconds}s"
  mkdir -p "$scratch/$target/corpus" "$scratch/$target/tmp"
  cp "$root/fuzz/corpus/$target/"* "$scratch/$target/corpus/"
  dict=()
  [ ! -f "$root/fuzz/$target.dict" ] || dict=(-dict="$root/fuzz/$target.dict")
  if ! TMPDIR="$scratch/$target/tmp" "$build/bin/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" \
    -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/$target/" "$scratch/$target/corpus" \
    >"$scratch/$target/log" 2>&1; then
    tail -50 "$scratch/$target/log" >&2
    mkdir -p "$build/fuzz-crashes"
    cp "$scratch/$target/"{crash,leak,timeout,oom}-* "$build/fuzz-crashes/" 2>/dev/null || true
    echo "fuzz_$target failed; its input is in $build/fuzz-crashes/" >&2
    exit 1
  fi
  grep -E '^#[0-9]+.*DONE|^stat::number_of_executed_units' "$scratch/$target/log" || true
done
