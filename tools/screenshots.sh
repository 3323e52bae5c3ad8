#!/usr/bin/env bash
# Pictures of what a user sees: starts the main window in Wine's virtual desktop under Xvfb,
# opens it from the tray, walks every page of the three guides, the questions and the dialogs, and
# writes one PNG per view into build/screenshots/.
# Usage: tools/screenshots.sh   (builds the 64-bit test build first unless QV_NO_BUILD=1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
[ -n "${QV_NO_BUILD:-}" ] || qv_build win64 >/dev/null
out=$root/build/screenshots
rm -rf "$out"
mkdir -p "$out"
. "$root/tools/session.sh"
qv_start_display
qv_start_wineserver
tour=$root/build/win64/tests/ui_ScreenTour_test.exe
win_out="Z:$(echo "$out" | tr / '\\')"
[ -f "$tour" ] || { echo "screenshots.sh: $tour is missing; run without QV_NO_BUILD to build it" >&2; exit 1; }
QV_SCREENSHOT_DIR=$win_out qv_spawn "$root/tools/wine.sh" explorer /desktop=Quorvel,1024x768 "$tour" \
  >"$out/tour.log" 2>&1
tour_pid=$qv_last_pid
# The walk announces each view as <name>.req and waits for <name>.png.
while kill -0 "$tour_pid" 2>/dev/null; do
  for req in "$out"/*.req; do
    [ -e "$req" ] || continue
    name=$(basename "$req" .req)
    import -window root "$out/$name.tmp.png"
    mv "$out/$name.tmp.png" "$out/$name.png"
    rm -f "$req"
  done
  sleep 0.2
done
wait "$tour_pid" || true
echo "pictures: $(find "$out" -name '*.png' | wc -l) in $out"
if grep -E "FAILED|Failure" "$out/tour.log"; then
  echo "screenshots.sh: the tour found the faults above (whole log: $out/tour.log)" >&2
  exit 1
fi
