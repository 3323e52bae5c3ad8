#!/usr/bin/env bash
# Builds what is needed and runs one benchmark under Wine.
# Usage: bench.sh NAME [args...]   (runs bench/NAME; its last line holds the figures)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
name=${1:-}
if [ -z "$name" ] || [ ! -d "$root/bench/$name" ]; then
  echo "bench.sh: name one of the benchmarks: $(cd "$root/bench" && ls -d */ | tr -d / | tr '\n' ' ')" >&2
  exit 2
fi
shift
qv_set_up
qv_build win64
. "$root/tools/session.sh"
qv_start_display
qv_start_wineserver
# Run as a child, not in this script's place, so that the clean-up runs after it.
status=0
if [ -x "$root/bench/$name/run.sh" ]; then
  "$root/bench/$name/run.sh" "$root" "$@" || status=$?
else
  "$root/tools/wine.sh" "$root/build/win64/bench/bench_$name.exe" "$@" || status=$?
fi
if [ "$status" -ne 0 ]; then
  echo "bench.sh: the benchmark $name failed (status $status); its messages above say why" >&2
  exit "$status"
fi
