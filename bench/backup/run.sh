#!/usr/bin/env bash
# A level-2 backup run of the shared corpus to a local vsftpd, against the
# standard-tool pipeline over the same files: zip -9 of each file into its
# own archive, then curl uploading all of them over one connection.
. "$(dirname "$0")/bench_common.sh"
make_corpus
start_vsftpd Bench Pipeline
make_program_folder

t0=$(now)
ours=$(run_backup 2)
t1=$(now)
echo "program: $ours"

zips=$work/zips
mkdir -p "$zips"
t2=$(now)
n=0
: > "$work/curl.cfg"
while IFS= read -r f; do
  n=$((n + 1))
  zip -9 -q -j "$zips/$n.zip" "$f"
  printf 'upload-file = "%s"\nurl = "ftp://%s/Pipeline/%d.zip"\n' "$zips/$n.zip" "$addr" "$n" >> "$work/curl.cfg"
done < <(find "$corpus" -type f ! -name MANIFEST | LC_ALL=C sort)
curl -s --ftp-pasv --user anonymous:guest@ -K "$work/curl.cfg" >/dev/null
t3=$(now)

prog_s=$(printf '%s' "$ours" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
peak=$(printf '%s' "$ours" | sed -n 's/.*peak_mb=\([0-9.]*\).*/\1/p')
wall=$(echo "$t1 - $t0" | bc -l)
pipe=$(echo "$t3 - $t2" | bc -l)
echo "$timing_note"
printf 'program %.2f s (its session alone %.2f s), pipeline %.2f s\n' "$wall" "$prog_s" "$pipe"
printf 'goal: at most 0.80 of the pipeline (this run %.2f)\n' "$(echo "$wall / $pipe" | bc -l)"
printf 'backup ratio=%.2f peak_mb=%s\n' "$(echo "$wall / $pipe" | bc -l)" "$peak"
