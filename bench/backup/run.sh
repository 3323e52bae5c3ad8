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

t2=$(now)
zip_each_file "$work/zips"
curl -s --ftp-pasv --user anonymous:guest@ -K "$work/up.cfg" >/dev/null
t3=$(now)

peak=$(printf '%s' "$ours" | sed -n 's/.*peak_mb=\([0-9.]*\).*/\1/p')
compare_with_pipeline "$ours" "$t0" "$t1" "$t2" "$t3"
printf 'backup ratio=%s peak_mb=%s\n' "$ratio" "$peak"
