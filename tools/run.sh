#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program and starts it under Wine
# on the user's display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" all
exe=$root/build/win64/Quorvel.exe
if [ ! -f "$exe" ]; then
  echo "run.sh: the program itself is not built yet (ui/program/WinMain.cpp does not exist); only the libraries and tests are." >&2
  exit 1
fi
QV_KEEP_DISPLAY=1
. "$root/tools/session.sh"
[ -n "${DISPLAY:-}" ] || qv_start_display
qv_start_wineserver
"$root/tools/wine.sh" "$exe"
