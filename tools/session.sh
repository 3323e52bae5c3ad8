# Sourced by the test, bench and run scripts: an X display and a wineserver for the project's
# prefix. The clean-up on exit ends only what this script started: its display and the Wine
# process trees it started through qv_spawn. The wineserver is never killed, since another
# script may be using the same prefix; it ends by itself a little after its last client.
root=${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
. "$root/tools/failure.sh"
export WINEPREFIX=$root/build/wineprefix
mkdir -p "$WINEPREFIX"
qv_started_xvfb=""
qv_spawned=()
qv_cleanup() {
  local g
  for g in "${qv_spawned[@]}"; do
    kill -TERM -- "-$g" 2>/dev/null || true
  done
  for g in "${qv_spawned[@]}"; do
    for _ in $(seq 30); do kill -0 -- "-$g" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$g" 2>/dev/null || true
  done
  if [ -n "$qv_started_xvfb" ]; then kill "$qv_started_xvfb" 2>/dev/null || true; fi
  return 0
}
trap qv_cleanup EXIT
qv_start_display() {
  [ -n "${QV_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && return 0
  local n=90
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n+1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  qv_started_xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && return 0; sleep 0.1; done
  echo "$qv_script: the virtual display Xvfb :$n did not start; check that xvfb is installed (tools/setup.sh)" >&2
  exit 1
}
qv_start_wineserver() {
  # One server for the whole run keeps every start short; it stays up for 30 seconds after
  # its last client (prefix.sh below is the first). Status 2 means a server for this prefix is
  # already running: used as it is. The server keeps every file it is given open for as long
  # as it lives, so it gets none: a pipe reading this script's output would wait for it, and a
  # lock the caller holds (flock) would outlive the caller.
  local status=0
  (
    for fd in /proc/$BASHPID/fd/*; do
      n=${fd##*/}
      if [ "$n" -gt 2 ]; then eval "exec $n>&-"; fi
    done
    exec /usr/lib/wine/wineserver -p30 </dev/null >/dev/null 2>&1
  ) || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    echo "$qv_script: starting the wineserver for $WINEPREFIX failed (status $status); check that wine64 is installed (tools/setup.sh)" >&2
    exit 1
  fi
  "$root/tools/prefix.sh"
}
# Runs a command in a process group of its own, in the background, and records it so that the
# clean-up ends it and every Wine process it started; the group's id is left in qv_last_pid.
qv_spawn() {
  setsid "$@" &
  qv_last_pid=$!
  qv_spawned+=("$qv_last_pid")
}
