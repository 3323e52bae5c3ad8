#!/usr/bin/env bash
# The new/changed-file search against the bare walk at two scales, each in a
# process of its own: 100,000 files in 1,000 folders and 1,000,000 files in
# 10,000 folders, each with a history of one entry per file. The trees are
# made here (empty files: the search reads names, sizes and dates only) and
# removed at the end. Last line: both ratios, the scale factor and memory.
set -euo pipefail
root=${1:?repo root}
. "$root/tools/failure.sh"
large=${QV_BENCH_FILES:-1000000}
tmp=$(mktemp -d /tmp/qvbench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
need_inodes=$((large + 200000))
free_inodes=$(df --output=iavail "$tmp" | tail -1 | tr -d ' ')
if [ "$free_inodes" -lt "$need_inodes" ]; then
  echo "bench/changed_files/run.sh: $need_inodes free inodes needed in /tmp, $free_inodes there" >&2
  exit 1
fi
make_tree() {   # DIR FOLDERS FILES_PER_FOLDER
  python3 - "$@" <<'PY'
import os, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(folders):
    d = os.path.join(root, "g%d" % (i // 100), "d%d" % i)
    os.makedirs(d, exist_ok=True)
    for j in range(per):
        open(os.path.join(d, "file%d.dat" % j), "wb").close()
PY
}
win() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
run_scale() {   # NAME FOLDERS
  local dir=$tmp/$1
  make_tree "$dir" "$2" 100
  local exe=$root/build/win64/bench/bench_changed_files.exe
  "$root/tools/wine.sh" "$exe" "$(win "$dir")" "$2" 100 prepare | tr -d '\r' >&2
  "$root/tools/wine.sh" "$exe" "$(win "$dir")" "$2" 100 measure | tr -d '\r' | tee "$tmp/$1.out" >&2
  rm -rf "$dir" "$dir.bup"
}
run_scale small 1000
run_scale large $((large / 100))
small=$(tail -1 "$tmp/small.out")
big=$(tail -1 "$tmp/large.out")
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$2"; }
echo "timed alike: best of three of each search and of the bare walk, in one process per scale (peak: load, search, save)"
awk -v su="$(field unchanged_ratio "$small")" -v st="$(field touched_ratio "$small")" \
    -v lu="$(field unchanged_ratio "$big")" -v lt="$(field touched_ratio "$big")" \
    -v peak="$(field peak_mb "$big")" -v bpe="$(field bytes_per_entry "$big")" \
    -v load="$(field load_s "$big")" -v save="$(field save_s "$big")" -v n="$large" 'BEGIN {
  printf "100,000 files: unchanged %.2f, touched %.2f of the walk; %d files: unchanged %.2f, touched %.2f\n", su, st, n, lu, lt
  printf "scale factor (large ratio / small ratio): unchanged %.3f, touched %.3f (goal within 1.10)\n", lu / su, lt / st
  printf "large profile: load %.2f s, save %.2f s, peak %.1f MB, %d bytes per history entry\n", load, save, peak, bpe
  printf "changed_files unchanged_scale=%.3f touched_scale=%.3f peak_mb=%.1f bytes_per_entry=%d\n", lu / su, lt / st, peak, bpe
}'
