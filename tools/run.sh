#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the program, starts a local FTP
# server with the demo account (see README) and then the program under Wine
# on the user's display. The server is stopped when the program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
"$root/tools/build.sh" all
exe=$root/build/win64/Quorvel.exe

QV_KEEP_DISPLAY=1
. "$root/tools/session.sh"

# The demo server: account demo / demo, its files in build/demo-ftp.
ftp_home=$root/build/demo-ftp
ftp_log=$root/build/demo-ftp.log
/usr/bin/python3 "$root/tools/demo_ftp.py" --addr 127.0.0.1 --port 21 --home "$ftp_home" \
  --user demo --password demo >"$ftp_log" 2>&1 &
ftp_pid=$!
stop_ftp() { kill "$ftp_pid" 2>/dev/null || true; wait "$ftp_pid" 2>/dev/null || true; qv_cleanup; }
trap stop_ftp EXIT
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/21) 2>/dev/null && break
  kill -0 "$ftp_pid" 2>/dev/null || { echo "run.sh: the demo FTP server did not start (see $ftp_log)" >&2; exit 1; }
  sleep 0.1
done
echo "run.sh: demo FTP server on 127.0.0.1:21 (account demo, password demo), files in $ftp_home"

if [ ! -f "$exe" ]; then
  echo "run.sh: the program itself is not built yet (ui/program/WinMain.cpp does not exist); only the libraries and tests are." >&2
  exit 1
fi
[ -n "${DISPLAY:-}" ] || qv_start_display
qv_start_wineserver
"$root/tools/wine.sh" "$exe"
