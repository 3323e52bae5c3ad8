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
. "$root/bench/vsftpd.sh"
bench_cleanup() {
  vsftpd_stop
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
  vsftpd_start "$addr" "$ftproot" "$work" "$@"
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

# The pipeline's plain archives: zip -9 of each corpus file into ZIPDIR as N.zip, and the curl
# configurations that upload them into the server's Pipeline folder ($work/up.cfg) and, given
# DOWNDIR, fetch them back into it ($work/down.cfg).
zip_each_file() {   # ZIPDIR [DOWNDIR]
  local n=0 f
  mkdir -p "$1"
  : >"$work/up.cfg"
  : >"$work/down.cfg"
  while IFS= read -r f; do
    n=$((n + 1))
    zip -9 -q -j "$1/$n.zip" "$f"
    printf 'upload-file = "%s"\nurl = "ftp://%s/Pipeline/%d.zip"\n' "$1/$n.zip" "$addr" "$n" >>"$work/up.cfg"
    [ -z "${2:-}" ] || printf 'output = "%s/%d.zip"\nurl = "ftp://%s/Pipeline/%d.zip"\n' "$2" "$n" "$addr" "$n" >>"$work/down.cfg"
  done < <(find "$corpus" -type f ! -name MANIFEST | LC_ALL=C sort)
}

# Prints how the program's run compared with the pipeline's and sets ratio (program / pipeline).
compare_with_pipeline() {   # PROGRAM_OUTPUT T0 T1 T2 T3 (the program's run from T0 to T1, the pipeline's from T2 to T3)
  local prog_s wall pipe
  prog_s=$(printf '%s' "$1" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
  wall=$(echo "$3 - $2" | bc -l)
  pipe=$(echo "$5 - $4" | bc -l)
  ratio=$(printf '%.2f' "$(echo "$wall / $pipe" | bc -l)")
  echo "$timing_note"
  printf 'program %.2f s (its session alone %.2f s), pipeline %.2f s\n' "$wall" "$prog_s" "$pipe"
  printf 'goal: at most 0.80 of the pipeline (this run %s)\n' "$ratio"
}
