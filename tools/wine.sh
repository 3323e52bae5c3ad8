#!/usr/bin/env bash
# Runs a Windows program of the test build under Wine's 64-bit loader with a fixed,
# project-local environment, so code pages, month names and times are the same everywhere.
# QV_USER_RUN=1 (tools/run.sh) is the program a user runs: it keeps the machine's time zone,
# since the schedule's start times are the user's local times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LANG=C.UTF-8 LC_ALL=C.UTF-8
[ -n "${QV_USER_RUN:-}" ] || export TZ=UTC
# tools/wine32.sh names the loader of its own 32-bit capable set.
loader=${QV_WINELOADER:-/usr/lib/wine/wine64}
[ -x "$loader" ] || { echo "wine.sh: $loader missing (install wine64)" >&2; exit 127; }
mkdir -p "$WINEPREFIX"
exec "$loader" "$@"
