#!/usr/bin/env bash
# Shows the forms layer's sample form inside Wine's virtual desktop (with window frames) and
# writes a screenshot to build/screenshots/forms-demo.png. Needs a built test tree (tools/build.sh win64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/session.sh"
qv_start_display
qv_start_wineserver
out=$root/build/screenshots
mkdir -p "$out"
exe=$root/build/win64/tests/platform_FormsDemo_test.exe
[ -f "$exe" ] || { echo "forms_demo.sh: $exe is missing; build it first (tools/build.sh win64)" >&2; exit 1; }
QV_DEMO_SECONDS=8 qv_spawn "$root/tools/wine.sh" explorer /desktop=QvDemo,1024x768 "$exe" >/dev/null 2>&1
pid=$qv_last_pid
sleep 6
import -window root "$out/forms-demo.png"
wait $pid || true
echo "$out/forms-demo.png"
