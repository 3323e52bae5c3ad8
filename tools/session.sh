# Sourced by the test and run scripts: an X display and one persistent
# wineserver for the project's prefix, both stopped again on exit
# (only what this script started).
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=$root/build/wineprefix
mkdir -p "$WINEPREFIX"
qv_started_xvfb=""
qv_cleanup() {
  WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$qv_started_xvfb" ] && kill "$qv_started_xvfb" 2>/dev/null || true
}
trap qv_cleanup EXIT
qv_start_display() {
  [ -n "${QV_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && return 0
  local n=90
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n+1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  qv_started_xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
}
qv_start_wineserver() {
  /usr/lib/wine/wineserver -p
  # The first start in a fresh prefix creates it; do it once, before anything runs in parallel.
  "$root/tools/wine.sh" cmd /c exit >/dev/null 2>&1 || true
}
