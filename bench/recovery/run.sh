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
zips=$work/zips
mkdir -p "$zips" "$work/plain"
n=0
: > "$work/up.cfg"
: > "$work/down.cfg"
while IFS= read -r f; do
  n=$((n + 1))
  zip -9 -q -j "$zips/$n.zip" "$f"
  printf 'upload-file = "%s"\nurl = "ftp://%s/Pipeline/%d.zip"\n' "$zips/$n.zip" "$addr" "$n" >> "$work/up.cfg"
  printf 'output = "%s/%d.zip"\nurl = "ftp://%s/Pipeline/%d.zip"\n' "$work/plain" "$n" "$addr" "$n" >> "$work/down.cfg"
done < <(find "$corpus" -type f ! -name MANIFEST | LC_ALL=C sort)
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
kill "$vs_pid" 2>/dev/null || true
wait "$vs_pid" 2>/dev/null || true
vs_pid=""
flock -u 9
exec 9>&-

# The worker's steps per archive, without the network (after the timed runs).
mkdir -p "$work/steps"
steps=$("$root/tools/wine.sh" "$build/bench/recovery/bench_recovery_steps.exe" "$(wine_path "$corpus")" \
  "$(wine_path "$work/steps")")
printf '%s\n' "$steps" | sed '$d'
new_ms=$(printf '%s' "$steps" | sed -n 's/.*new_ms=\([0-9.]*\).*/\1/p')
replace_ms=$(printf '%s' "$steps" | sed -n 's/.*replace_ms=\([0-9.]*\).*/\1/p')

prog_s=$(printf '%s' "$ours" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
wall=$(echo "$t1 - $t0" | bc -l)
pipe=$(echo "$t3 - $t2" | bc -l)
echo "$timing_note"
printf 'program %.2f s (its session alone %.2f s), pipeline %.2f s\n' "$wall" "$prog_s" "$pipe"
printf 'goal: at most 0.80 of the pipeline (this run %.2f)\n' "$(echo "$wall / $pipe" | bc -l)"
printf 'recovery ratio=%.2f worker_new_ms=%s worker_replace_ms=%s\n' "$(echo "$wall / $pipe" | bc -l)" "$new_ms" "$replace_ms"
