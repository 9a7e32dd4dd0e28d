#!/usr/bin/env bash
# The main job: builds the console and shows how to run it.
source "$(dirname "$0")/setup.sh"
korvane_install
korvane_build "$KORVANE_ROOT/build"
cat <<MSG
Built into $KORVANE_ROOT/build/bin:
  korvane-send [--com1 DEVICE] [--com2 DEVICE] [FILE]   send leddata.txt to the board
Run it from that folder, which holds the font hg16d.dat:
  cd $KORVANE_ROOT/build/bin && ./korvane-send --com2 /dev/ttyUSB0 /path/to/leddata.txt
MSG
