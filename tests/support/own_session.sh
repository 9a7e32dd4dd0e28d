#!/usr/bin/env bash
# Runs a program in a D-Bus session of its own, with a runtime folder of its
# own, both ended with it:
#   own_session.sh PROGRAM [ARGUMENT...]
# The accessibility bus puts its socket in $XDG_RUNTIME_DIR: two tests
# sharing one would each find the other's bus, and miss their own program.
set -euo pipefail
(($#)) || { echo "own_session.sh: no program to run" >&2; exit 2; }
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
status=0
XDG_RUNTIME_DIR=$runtime dbus-run-session -- "$@" || status=$?
exit "$status"
