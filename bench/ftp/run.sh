#!/usr/bin/env bash
# Throughput of TNetFTP against curl, both to the same local vsftpd, 256 MiB
# each way. Last line: ftp upload_ratio=... download_ratio=... (ours/curl).
set -euo pipefail
root=${1:?repo root}
addr=127.0.9.1
size_mib=${QV_BENCH_MIB:-256}
qv_script=bench/ftp/run.sh
tmp=$(mktemp -d /tmp/qvbench.XXXXXX)
. "$root/bench/vsftpd.sh"
cleanup() { vsftpd_stop; rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$tmp/local"
vsftpd_start "$addr" "$tmp/root" "$tmp" upload
head -c $((size_mib * 1048576)) /dev/urandom > "$tmp/local/src.bin"
bytes=$((size_mib * 1048576))
win() { echo "Z:${1//\//\\}"; }

# Best of three runs each way, alternating, so cache and scheduling noise
# hit both clients alike.
ou=999999; od=999999; cu=999999; cd=999999
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? a : b }'; }
for _ in 1 2 3; do
  ours=$("$root/tools/wine.sh" "$root/build/win64/bench/bench_ftp.exe" $addr anonymous x \
    "$(win "$tmp/local/src.bin")" 'upload\ours.bin' "$(win "$tmp/local/ours-down.bin")" 1 | tr -d '\r')
  cmp "$tmp/local/src.bin" "$tmp/root/upload/ours.bin"
  cmp "$tmp/local/src.bin" "$tmp/local/ours-down.bin"
  ou=$(min "$ou" "$(sed -n 's/.*upload_s=\([0-9.]*\).*/\1/p' <<<"$ours")")
  od=$(min "$od" "$(sed -n 's/.*download_s=\([0-9.]*\).*/\1/p' <<<"$ours")")
  t=$(curl -s -S --ftp-pasv -u anonymous:x -T "$tmp/local/src.bin" "ftp://$addr/upload/curl.bin" -w '%{time_total}')
  cu=$(min "$cu" "$t")
  t=$(curl -s -S --ftp-pasv -u anonymous:x -o "$tmp/local/curl-down.bin" "ftp://$addr/upload/curl.bin" -w '%{time_total}')
  cd=$(min "$cd" "$t")
  cmp "$tmp/local/src.bin" "$tmp/local/curl-down.bin"
  rm -f "$tmp/root/upload/ours.bin" "$tmp/root/upload/curl.bin" "$tmp/local/ours-down.bin" "$tmp/local/curl-down.bin"
done

echo "timed alike: each client's own time for its transfer (in-process; start-up not counted)"
awk -v b="$bytes" -v ou="$ou" -v od="$od" -v cu="$cu" -v cd="$cd" 'BEGIN {
  mb = b / 1048576
  printf "TNetFTP upload %.1f MB/s, download %.1f MB/s\n", mb / ou, mb / od
  printf "curl    upload %.1f MB/s, download %.1f MB/s\n", mb / cu, mb / cd
  printf "goal: at least 1.00x curl each way (ours/curl: upload %.2f, download %.2f)\n", cu / ou, cd / od
  printf "ftp upload_ratio=%.2f download_ratio=%.2f\n", cu / ou, cd / od
}'
