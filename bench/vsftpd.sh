# Sourced by the benchmarks that talk to a local vsftpd (bench/ftp, bench/backup, bench/recovery).
# Its configuration is the tests' own (tests/support/vsftpd_conf.py).
# vsftpd_start ADDR ROOT WORK [FOLDER...] starts an anonymous server on ADDR:21 serving ROOT,
# each FOLDER below it writable (the root itself must stay unwritable, as vsftpd demands), with
# its configuration and log in WORK; vsftpd_stop ends it. The caller calls vsftpd_stop in its
# own clean-up. Needs root (port 21), and qv_script set by the caller for its messages.
qv_bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vsftpd_pid=""

vsftpd_start() {
  local addr=$1 ftproot=$2 work=$3 d holder=""
  shift 3
  mkdir -p "$ftproot"
  chmod 755 "$ftproot"
  for d in "$@"; do mkdir -p "$ftproot/$d"; chmod 777 "$ftproot/$d"; done
  /usr/bin/python3 "$qv_bench_root/tests/support/vsftpd_conf.py" "$work/vsftpd.conf" "$addr" "$ftproot"
  /usr/sbin/vsftpd "$work/vsftpd.conf" >"$work/vsftpd.log" 2>&1 &
  vsftpd_pid=$!
  # Ready when the listener is this vsftpd's own: another server already on the address would
  # otherwise be timed instead.
  for _ in $(seq 100); do
    holder=$(/usr/bin/python3 "$qv_bench_root/tools/port_holder.py" "$addr" 21)
    case $holder in "pid $vsftpd_pid "*) return 0 ;; esac
    if [ -n "$holder" ] || ! kill -0 "$vsftpd_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  cat "$work/vsftpd.log" >&2
  if [ -n "$holder" ]; then
    echo "$qv_script: $addr:21 is already taken by $holder; end that program and run the benchmark again" >&2
  else
    echo "$qv_script: vsftpd did not start on $addr:21 (its log is above)" >&2
  fi
  exit 1
}

vsftpd_stop() {
  if [ -n "$vsftpd_pid" ]; then
    kill "$vsftpd_pid" 2>/dev/null || true
    wait "$vsftpd_pid" 2>/dev/null || true
    vsftpd_pid=""
  fi
}
