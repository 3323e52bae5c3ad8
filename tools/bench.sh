#!/usr/bin/env bash
# Builds what is needed and runs one benchmark under Wine.
# Usage: bench.sh NAME [args...]   (runs bench/NAME; its last line holds the figures)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: bench.sh NAME}; shift
"$root/tools/setup.sh"
"$root/tools/build.sh" win64
. "$root/tools/session.sh"
qv_start_display
qv_start_wineserver
if [ -x "$root/bench/$name/run.sh" ]; then
  exec "$root/bench/$name/run.sh" "$root" "$@"
fi
"$root/tools/wine.sh" "$root/build/win64/bench/bench_$name.exe" "$@"
