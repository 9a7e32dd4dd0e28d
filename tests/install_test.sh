#!/usr/bin/env bash
# Installs the build into a fresh prefix and sends a message with the
# installed programs from a folder that holds no font: the installed
# korvane-send must find hg16d.dat in <prefix>/share/korvane.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
board_pid=
cleanup() {
  [ -z "$board_pid" ] || kill "$board_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/korvane-send bin/korvane-board share/korvane/hg16d.dat share/korvane/korvane.html; do
  [ -e "$work/prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
# The manual pages, where the build made them (scdoc was there), and that man
# reads each one, Chinese and English.
for page in "$build"/man/*.1.gz; do
  [ -e "$page" ] || continue
  name=$(basename "$page")
  installed=$work/prefix/share/man/man1/$name
  [ -e "$installed" ] || { echo "not installed: share/man/man1/$name" >&2; exit 1; }
  command -v man >/dev/null || continue
  text=$(MANWIDTH=80 man -l "$installed" 2>&1)
  grep -q '^DESCRIPTION (English)' <<<"$text" && grep -q '^NAME' <<<"$text" ||
    { echo "man cannot read $name:" >&2; echo "$text" >&2; exit 1; }
done

# The menu entry, where the window is built: a valid desktop entry whose
# Chinese fields a Chinese desktop shows and searches (显示屏 finds it).
entry=$work/prefix/share/applications/korvane.desktop
if [ -e "$build/bin/korvane" ]; then
  [ -e "$entry" ] || { echo "not installed: share/applications/korvane.desktop" >&2; exit 1; }
  desktop-file-validate "$entry" || exit 1
  python3 - "$entry" <<'CHECK' || exit 1
import re, sys
keys, faults = {}, []
for line in open(sys.argv[1], encoding="utf-8").read().split("\n"):
    key, equals, value = line.partition("=")
    if equals and not line.startswith("#"):
        keys[key] = value
for key in ("Name", "GenericName", "Comment", "Keywords"):
    value = keys.get(key + "[zh_CN]", "")
    if not re.search(r"[\u4e00-\u9fff]", value):
        faults.append("no Chinese %s[zh_CN]" % key)
words = keys.get("Keywords[zh_CN]", "").split(";")
for word in ("显示屏", "LED", "串口"):
    if word not in words:
        faults.append("Keywords[zh_CN] lacks " + word)
for fault in faults:
    print("korvane.desktop: " + fault, file=sys.stderr)
sys.exit(1 if faults else 0)
CHECK
fi

# The window's first-frame figures (KORVANE_FIRST_FRAME, for the benchmarks)
# touch nothing but what their user owns: a name in a folder others may write
# in does nothing (the window stays up), a file or link standing at the name
# is left as it was, and only a new name in the user's own folder gets them.
if [ -e "$work/prefix/bin/korvane" ] && command -v xvfb-run >/dev/null; then
  mkdir -m 0700 "$work/own" "$work/window"
  mkdir -m 1777 "$work/shared"
  echo theirs >"$work/theirs"
  ln -s "$work/theirs" "$work/own/planted"
  ln -s "$work/theirs" "$work/shared/planted"
  # Whether the installed window given FILE ended by itself within SECONDS.
  first_frame() {
    (cd "$work/window" && KORVANE_FIRST_FRAME=$1 QT_QPA_PLATFORM=xcb \
      timeout "$2" xvfb-run -a -s "-screen 0 1280x1024x24" "$work/prefix/bin/korvane" \
      >/dev/null 2>&1) && echo ended || echo "went on ($?)"
  }
  said=$(first_frame "$work/own/figures" 40)
  [ "$said" = ended ] && [ -f "$work/own/figures" ] && [ ! -L "$work/own/figures" ] &&
    [ "$(stat -c %a "$work/own/figures")" = 600 ] &&
    grep -Eq '^[0-9]+ [0-9]+ 0 [0-9]+$' "$work/own/figures" ||
    { echo "no first-frame figures in the user's own folder ($said)" >&2; exit 1; }
  said=$(first_frame "$work/own/planted" 40)
  [ "$said" = ended ] && [ "$(cat "$work/theirs")" = theirs ] && [ -L "$work/own/planted" ] ||
    { echo "the first-frame figures went through a planted link ($said)" >&2; exit 1; }
  for name in planted figures; do
    said=$(first_frame "$work/shared/$name" 10)
    [ "$said" != ended ] && [ "$(cat "$work/theirs")" = theirs ] && [ ! -e "$work/shared/figures" ] ||
      { echo "the first-frame figures took a shared folder ($name: $said)" >&2; exit 1; }
  done
fi

mkdir "$work/elsewhere"
cd "$work/elsewhere"
"$work/prefix/bin/korvane-board" --link "$work/board-tty" --baud 0 --frames 1 --quiet \
  >"$work/board.log" 2>&1 &
board_pid=$!
for _ in $(seq 100); do
  [ -L "$work/board-tty" ] && break
  sleep 0.05
done
out=$("$work/prefix/bin/korvane-send" --com1 "$work/no-com1" --com2 "$work/board-tty" --text 'A')
[ "$out" = "ok!" ] || { echo "korvane-send said: $out" >&2; exit 1; }
wait "$board_pid"
board_pid=
grep -q '第1帧：完好' "$work/board.log" || { cat "$work/board.log" >&2; exit 1; }
echo "installed programs found their font and sent a good frame"
