# Sourced by bench/backup/run.sh and bench/recovery/run.sh: the corpus, a
# vsftpd on its own loopback address, and the program folders.
set -euo pipefail
root=${1:?repo root}
qv_script=bench/$(basename "$(cd "$(dirname "$0")" && pwd)")/run.sh
. "$root/tools/failure.sh"
build=$root/build/win64
work=$(mktemp -d /tmp/qvbench.XXXXXX)
addr=127.0.0.81
corpus_script=$root/bench/make-corpus.sh
vs_pid=""
bench_cleanup() {
  [ -n "$vs_pid" ] && kill "$vs_pid" 2>/dev/null || true
  [ -n "$vs_pid" ] && wait "$vs_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap bench_cleanup EXIT
wine_path() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
now() { date +%s.%N; }

make_corpus() {
  corpus=$work/corpus
  bash "$corpus_script" "$corpus" >/dev/null
  files=$(find "$corpus" -type f ! -name MANIFEST | wc -l)
  bytes=$(find "$corpus" -type f ! -name MANIFEST -printf '%s\n' | awk '{s+=$1} END {print s}')
  echo "corpus: $files files, $bytes bytes"
}

start_vsftpd() {   # anonymous, with the given profile folders made writable
  ftproot=$work/ftp
  mkdir -p "$ftproot"
  chmod 755 "$ftproot"
  for d in "$@"; do mkdir -p "$ftproot/$d"; chmod 777 "$ftproot/$d"; done
  cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_address=$addr
listen_port=21
background=NO
anonymous_enable=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
no_anon_password=YES
anon_root=$ftproot
secure_chroot_dir=/var/run/vsftpd/empty
pasv_enable=YES
pasv_address=$addr
connect_from_port_20=NO
seccomp_sandbox=NO
xferlog_enable=NO
pasv_min_port=40000
pasv_max_port=60000
listen_ipv6=NO
max_per_ip=0
CONF
  mkdir -p /var/run/vsftpd/empty
  /usr/sbin/vsftpd "$work/vsftpd.conf" >"$work/vsftpd.log" 2>&1 &
  vs_pid=$!
  for _ in $(seq 50); do (exec 3<>/dev/tcp/$addr/21) 2>/dev/null && return 0; sleep 0.1; done
  cat "$work/vsftpd.log" >&2
  echo "$qv_script: vsftpd did not start on $addr:21 (its log is above); is another one on that address?" >&2
  exit 1
}

# One program folder holding both benchmark programs (they share the
# profile file, filt.list and backup.log there).
make_program_folder() {
  prog=$work/prog
  mkdir -p "$prog"
  cp "$build/bench/backup/bench_backup.exe" "$build/bench/recovery/bench_recovery.exe" "$prog/"
}

# Both sides are timed the same way: the wall time of the whole run a user would start, the
# program's under Wine with its start-up, the pipeline's as its commands.
timing_note="timed alike: wall time of each whole run (the program's process under Wine, start-up included; the pipeline's commands)"

run_backup() {   # LEVEL
  "$root/tools/wine.sh" "$prog/bench_backup.exe" "$addr" anonymous guest@ "$1" "bench key" Bench \
    "$(wine_path "$corpus")" 2>"$work/backup.trace"
}
