#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program, starts a local FTP
# server with the demo account (see README) and then the program under Wine,
# in a Windows-like desktop window on the user's display. The server is
# stopped when the program ends.
# Usage: tools/run.sh   (QV_NO_BUILD=1 skips the set-up and the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
# What the run needs and nothing supplies is said before the set-up and the build, not after.
[ "$(id -u)" -eq 0 ] ||
  { echo "run.sh: needs root (the demo FTP server listens on port 21); run tools/run.sh again as root (su -)" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] ||
  { echo "run.sh: no display (DISPLAY is not set); set DISPLAY to an X display and run tools/run.sh again" >&2; exit 1; }
if [ -z "${QV_NO_BUILD:-}" ]; then
  qv_set_up
  qv_build win64
fi
exe=$root/build/win64/Quorvel.exe
[ -f "$exe" ] || { echo "run.sh: $exe is missing; run without QV_NO_BUILD to build it" >&2; exit 1; }

. "$root/tools/session.sh"

# The demo server: account demouser / demopass (names the account page accepts), its files in build/demo-ftp.
ftp_home=$root/build/demo-ftp
ftp_log=$root/build/demo-ftp.log
: >"$ftp_log"
/usr/bin/python3 "$root/tools/demo_ftp.py" --addr 127.0.0.1 --port 21 --home "$ftp_home" \
  --user demouser --password demopass >"$ftp_log" 2>&1 &
ftp_pid=$!
stop_all() {
  kill "$ftp_pid" 2>/dev/null || true
  wait "$ftp_pid" 2>/dev/null || true
  qv_cleanup
}
trap stop_all EXIT
trap 'echo "run.sh: stopped by a signal; the program and the demo server are ended" >&2; exit 130' INT TERM
demo_server_failed() {
  # Port 21 taken: most often a system FTP service (vsftpd enabled by its package) or an
  # earlier run left behind.
  local holder
  holder=$(/usr/bin/python3 "$root/tools/port_holder.py" 127.0.0.1 21)
  if [ -n "$holder" ]; then
    echo "run.sh: the demo FTP server cannot listen on 127.0.0.1:21, which $holder holds; end that program" \
      "(a system service: systemctl disable --now NAME) and run tools/run.sh again" >&2
  else
    echo "run.sh: the demo FTP server did not start (see $ftp_log)" >&2
  fi
  exit 1
}
# The server says "ready" once it holds its port: only then is it ours that answers there.
for _ in $(seq 100); do
  grep -qx ready "$ftp_log" && break
  kill -0 "$ftp_pid" 2>/dev/null || demo_server_failed
  sleep 0.1
done
grep -qx ready "$ftp_log" || demo_server_failed
echo "run.sh: demo FTP server on 127.0.0.1:21 (account demouser, password demopass), files in $ftp_home"

qv_start_wineserver
echo "run.sh: the program starts in the tray of the Wine desktop window; open it with a left click on the tray icon, end it with the tray menu's Exit"
# Wine's virtual desktop gives the program a taskbar with a notification area
# whatever the user's own desktop offers; it closes when the program ends.
# Waited for in the background, so that Ctrl-C or a TERM reaches this script
# at once; the clean-up then ends the desktop and the program it started.
QV_USER_RUN=1 qv_spawn "$root/tools/wine.sh" explorer /desktop=Quorvel,1024x768 "$exe"
wait "$qv_last_pid" || true
