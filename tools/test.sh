#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds both targets and runs every test.
# Exits non-zero on any failure. Extra arguments go to ctest (e.g. -R model).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
if [ -z "${QV_FAST:-}" ]; then
  qv_set_up
fi
# QV_FAST=1 skips the 32-bit build while iterating.
if [ -n "${QV_FAST:-}" ]; then qv_build win64; else qv_build all; fi
. "$root/tools/session.sh"
qv_start_display
qv_start_wineserver
cd "$root/build/win64"
# In a process group of its own, so that the clean-up also ends what a test left running.
qv_spawn ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@"
status=0
wait "$qv_last_pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "test.sh: tests failed (ctest status $status), listed above; tools/test.sh -R NAME runs one again" >&2
  exit "$status"
fi
# The whole run also executes the 32-bit release build (emulated); a run of chosen tests or
# QV_FAST=1 does not.
if [ -z "${QV_FAST:-}" ] && [ "$#" -eq 0 ]; then
  qv_cleanup
  trap - EXIT
  qv_hint="the 32-bit run failed; see its summary above and the logs in build/test32/"
  "$root/tools/test32.sh"
fi
