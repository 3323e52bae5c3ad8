#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program, starts a local FTP
# server with the demo account (see README) and then the program under Wine,
# in a Windows-like desktop window on the user's display. The server is
# stopped when the program ends.
# Usage: tools/run.sh   (QV_NO_BUILD=1 skips the set-up and the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
if [ -z "${QV_NO_BUILD:-}" ]; then
  qv_hint="installing the packages failed; see apt's messages above, then run tools/setup.sh again"
  "$root/tools/setup.sh"
  qv_hint="the build failed; mend the errors above and run tools/run.sh again"
  "$root/tools/build.sh" win64
fi
exe=$root/build/win64/Quorvel.exe
[ -f "$exe" ] || { echo "run.sh: $exe is missing; run without QV_NO_BUILD to build it" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "run.sh: no display (DISPLAY is not set); the program needs one" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "run.sh: the demo FTP server listens on port 21, which needs root" >&2; exit 1; }

. "$root/tools/session.sh"

# The demo server: account demouser / demopass (names the account page accepts), its files in build/demo-ftp.
ftp_home=$root/build/demo-ftp
ftp_log=$root/build/demo-ftp.log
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
for _ in $(seq 50); do
  # Checked first, so that another server already on the port is not taken for ours.
  kill -0 "$ftp_pid" 2>/dev/null || { echo "run.sh: the demo FTP server did not start (see $ftp_log)" >&2; exit 1; }
  (exec 3<>/dev/tcp/127.0.0.1/21) 2>/dev/null && break
  sleep 0.1
done
kill -0 "$ftp_pid" 2>/dev/null || { echo "run.sh: the demo FTP server did not start (see $ftp_log)" >&2; exit 1; }
echo "run.sh: demo FTP server on 127.0.0.1:21 (account demouser, password demopass), files in $ftp_home"

qv_start_wineserver
echo "run.sh: the program starts in the tray of the Wine desktop window; open it with a left click on the tray icon, end it with the tray menu's Exit"
# Wine's virtual desktop gives the program a taskbar with a notification area
# whatever the user's own desktop offers; it closes when the program ends.
# Waited for in the background, so that Ctrl-C or a TERM reaches this script
# at once; the clean-up then ends the desktop and the program it started.
qv_spawn "$root/tools/wine.sh" explorer /desktop=Quorvel,1024x768 "$exe"
wait "$qv_last_pid" || true
