#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds both targets and runs every test.
# Exits non-zero on any failure. Extra arguments go to ctest (e.g. -R model).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -n "${QV_FAST:-}" ] || "$root/tools/setup.sh"
# QV_FAST=1 skips the 32-bit build while iterating.
if [ -n "${QV_FAST:-}" ]; then "$root/tools/build.sh" win64; else "$root/tools/build.sh" all; fi
. "$root/tools/session.sh"
qv_start_display
qv_start_wineserver
cd "$root/build/win64"
ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@"
