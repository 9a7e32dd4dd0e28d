#!/usr/bin/env bash
# The build enforces the layer order (each layer sees only the include/
# folders of the layers below it); this checks the other half of the seam:
# no header outside the platform folders includes an operating-system header.
# The Windows window (ui/win32/) is written on the system's own API, as the
# Qt window is on Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(termios|unistd|fcntl|iconv|windows|pty|poll|spawn|dirent)\.h>|^[[:space:]]*#[[:space:]]*include[[:space:]]*<sys/'
found=$(git ls-files '*.h' ':!platform/posix/' ':!platform/win32/' ':!ui/win32/' | xargs grep -n -E "$pattern" || true)
if [ -n "$found" ]; then
  echo "Operating-system headers outside platform/posix/ and platform/win32/:" >&2
  echo "$found" >&2
  exit 1
fi
echo "No header outside platform/posix/ and platform/win32/ includes an operating-system header."
