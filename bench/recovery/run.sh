#!/usr/bin/env bash
# Recovers every version of a level-2 backup of the shared corpus from a
# local vsftpd, against the standard-tool pipeline: curl downloading all
# archives over one connection, then unzip of each. Then the worker's steps
# per archive on their own (bench_recovery_steps), without the network.
. "$(dirname "$0")/../backup/bench_common.sh"
make_corpus
# Tests use the server's address too: the network lock is held while it is up,
# and no program started meanwhile keeps the lock's descriptor.
exec 9>/tmp/qv-net.lock
flock 9
start_vsftpd Bench Pipeline 9>&-
make_program_folder
run_backup 2 9>&- >/dev/null

# Plain zips for the pipeline, uploaded beforehand (not timed).
mkdir -p "$work/plain"
zip_each_file "$work/zips" "$work/plain"
curl -s --ftp-pasv --user anonymous:guest@ -K "$work/up.cfg" >/dev/null

alt=$work/restored
mkdir -p "$alt"
t0=$(now)
ours=$("$root/tools/wine.sh" "$prog/bench_recovery.exe" "$addr" anonymous guest@ 2 "bench key" Bench \
  "$(wine_path "$alt")" 2>"$work/recovery.trace" 9>&-)
t1=$(now)
echo "program: $ours"
[ -n "${QV_BENCH_KEEP:-}" ] && cp "$work"/*.trace "$QV_BENCH_KEEP"/ || true

t2=$(now)
curl -s --ftp-pasv --user anonymous:guest@ -K "$work/down.cfg" >/dev/null
mkdir -p "$work/unzipped"
for z in "$work/plain"/*.zip; do unzip -q -o "$z" -d "$work/unzipped"; done
t3=$(now)
vsftpd_stop
flock -u 9
exec 9>&-

# The worker's steps per archive, without the network (after the timed runs).
mkdir -p "$work/steps"
steps=$("$root/tools/wine.sh" "$build/bench/recovery/bench_recovery_steps.exe" "$(wine_path "$corpus")" \
  "$(wine_path "$work/steps")")
printf '%s\n' "$steps" | sed '$d'
new_ms=$(printf '%s' "$steps" | sed -n 's/.*new_ms=\([0-9.]*\).*/\1/p')
replace_ms=$(printf '%s' "$steps" | sed -n 's/.*replace_ms=\([0-9.]*\).*/\1/p')

compare_with_pipeline "$ours" "$t0" "$t1" "$t2" "$t3"
printf 'recovery ratio=%s worker_new_ms=%s worker_replace_ms=%s\n' "$ratio" "$new_ms" "$replace_ms"
