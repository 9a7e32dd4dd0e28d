#!/usr/bin/env bash
# Unzips the Windows zip into a fresh folder and sends with the
# korvane-send.exe in it, under wine in a fresh prefix, on its default ports:
# COM2 leads to a virtual board's line, COM1 and the rest nowhere. The board
# must receive, byte for byte, what it receives from the Linux korvane-send
# (with the Linux build's font) for the same message: the zip's sample
# leddata.txt, and a text typed on the command line. Then the zip's korvane.exe
# opens "Led Display Board" on a display of its own, and Esc ends it.
#   windows_zip_test.sh ZIP LINUX_BIN_DIR
source "$(dirname "$0")/../setup.sh"
(($# == 2)) || { echo "usage: windows_zip_test.sh ZIP LINUX_BIN_DIR" >&2; exit 2; }
zip=$(realpath "$1")
bin=$(realpath "$2")
work=$(mktemp -d)
cleanup() {
  korvane_board_stop
  korvane_wine_end
  rm -rf "$work"
}
trap cleanup EXIT
korvane_wine "$work/wine"

unzip -q "$zip" -d "$work/unzipped"
windows=$(find "$work/unzipped" -mindepth 1 -maxdepth 1 -type d)
linux=$work/linux
mkdir "$linux"
cp "$bin/hg16d.dat" "$KORVANE_ROOT/res/leddata.txt" "$linux/"

passed=0
failed=0
check() {
  local name=$1 detail=$2
  shift 2
  if "$@"; then
    echo "ok      $name"
    passed=$((passed + 1))
  else
    echo "FAILED  $name: $detail"
    failed=$((failed + 1))
  fi
}

for file in korvane.exe korvane-send.exe hg16d.dat leddata.txt korvane.html README.txt LICENSE.txt; do
  check "the zip holds $file" "not in $(basename "$zip")'s folder" test -f "$windows/$file"
done

# The sample message a clerk may send as it is: the tree's (whose line
# breaks store_test checks), Chinese in GB2312, no Latin letter.
sample_is_chinese() {
  cmp -s "$windows/leddata.txt" "$KORVANE_ROOT/res/leddata.txt" &&
    iconv -f GB2312 -t UTF-8 "$windows/leddata.txt" >/dev/null &&
    ! LC_ALL=C grep -q '[A-Za-z]' "$windows/leddata.txt"
}
check "the zip's leddata.txt is Chinese in GB2312" \
  "$(iconv -f GB2312 -t UTF-8 "$windows/leddata.txt" 2>&1 | head -c 400)" sample_is_chinese

# receive NAME FOLDER PROGRAM...: runs PROGRAM in FOLDER against a virtual
# board taking bytes at full speed; what it received goes to $work/NAME.bytes,
# its status line to NAME.board, what PROGRAM printed to NAME.out and, apart
# (wine's own server may write there too), its messages to NAME.err.
receive() {
  local name=$1 folder=$2
  shift 2
  "$bin/korvane-board" --link "$work/board-tty" --baud 0 --frames 1 --quiet \
    --dump "$work/$name.bytes" >"$work/$name.board" 2>&1 &
  korvane_board_pid=$!
  korvane_board_wait "$work/board-tty" || { cat "$work/$name.board" >&2; exit 1; }
  # A sender that fails leaves the board waiting for its frame.
  (cd "$folder" && timeout 120 "$@") >"$work/$name.out" 2>"$work/$name.err" </dev/null ||
    kill "$korvane_board_pid" 2>/dev/null || true
  wait "$korvane_board_pid" || true
  korvane_board_pid=
}

said_ok() {
  [ "$(tr -d '\r' <"$work/$1.out")" = "ok!" ] && grep -q '第1帧：完好' "$work/$1.board"
}
same_frame() {
  [ -s "$work/windows-$1.bytes" ] && cmp -s "$work/windows-$1.bytes" "$work/linux-$1.bytes"
}

message=('--text' '欢迎光临 Korvane\n显示屏 · LED board')
for case in sample text; do
  args=()
  [ "$case" = sample ] || args=("${message[@]}")
  receive "windows-$case" "$windows" \
    "$KORVANE_ROOT/cmake/wine-emulator.sh" --com2 "$work/board-tty" "$windows/korvane-send.exe" "${args[@]}"
  receive "linux-$case" "$linux" \
    "$bin/korvane-send" --com1 "$work/no-com1" --com2 "$work/board-tty" "${args[@]}"
  for side in windows linux; do
    check "$case: the $side korvane-send said ok! and the board took a good frame" \
      "$(tr -d '\r' <"$work/$side-$case.out") / $(head -c 2000 "$work/$side-$case.err") / $(
        cat "$work/$side-$case.board")" said_ok "$side-$case"
  done
  check "$case: the same frame on the line" \
    "$(wc -c <"$work/windows-$case.bytes") and $(wc -c <"$work/linux-$case.bytes") bytes; $(
      cmp "$work/windows-$case.bytes" "$work/linux-$case.bytes" 2>&1 | head -1)" \
    same_frame "$case"
done
# The window, on an Xvfb display, on the board's line; Esc is the operator's
# Cancel, pressed on the X side, as a keyboard would.
window_opens_and_cancels() {
  "$bin/korvane-board" --link "$work/board-tty" --baud 0 --quiet >"$work/window.board" 2>&1 &
  korvane_board_pid=$!
  korvane_board_wait "$work/board-tty" || return 1
  local status=0
  (cd "$windows" && xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" --display --com2 "$2" ./korvane.exe & program=$!
    # Wine names its window before it maps it, and focus can only go to a
    # viewable one: press Esc on the visible window until the program ends.
    seen=
    for _ in $(seq 160); do
      kill -0 "$program" 2>/dev/null || break
      window=$(xdotool search --onlyvisible --name "^Led Display Board\$" 2>/dev/null | head -1)
      if [ -n "$window" ]; then
        seen=1
        xdotool windowfocus "$window" key Escape 2>/dev/null || true
      fi
      sleep 0.5
    done
    if kill -0 "$program" 2>/dev/null; then
      kill "$program"
      exit 1
    fi
    [ -n "$seen" ]' _ "$KORVANE_ROOT/cmake/wine-emulator.sh" "$work/board-tty") </dev/null ||
    status=1
  korvane_board_stop
  return $status
}
check "korvane.exe opens Led Display Board and Esc ends it" "no such window, or it stayed" \
  window_opens_and_cancels

# The first-frame figures (KORVANE_FIRST_FRAME, for the benchmarks) go to a
# new file only: a link planted at the name is left, and so is its target.
first_frame_takes_no_link() {
  mkdir -p "$work/own"
  echo theirs >"$work/theirs"
  ln -sfn "$work/theirs" "$work/own/planted"
  "$bin/korvane-board" --link "$work/board-tty" --baud 0 --quiet >"$work/frame.board" 2>&1 &
  korvane_board_pid=$!
  korvane_board_wait "$work/board-tty" || return 1
  local status=0 name
  for name in planted figures; do
    (cd "$windows" && KORVANE_FIRST_FRAME="Z:${work//\//\\}\\own\\$name" timeout 120 \
      xvfb-run -a -s "-screen 0 1280x1024x24" "$KORVANE_ROOT/cmake/wine-emulator.sh" --display \
      --com2 "$work/board-tty" ./korvane.exe) </dev/null >/dev/null 2>&1 || status=1
  done
  korvane_board_stop
  ((status == 0)) && [ "$(cat "$work/theirs")" = theirs ] && [ -L "$work/own/planted" ] &&
    grep -Eq '^[0-9]+ [0-9]+ [0-9]+ [0-9]+$' "$work/own/figures"
}
check "korvane.exe writes its first-frame figures through no planted link" \
  "the planted link's target written, or no figures in a new file" first_frame_takes_no_link

echo "$passed passed, $failed failed"
((failed == 0))
