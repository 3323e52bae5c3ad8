#!/usr/bin/env bash
# Builds the fuzz targets natively with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time on its seed
# corpus. Any crash input is kept under OUT/crashes and fails the run.
# Usage: run_fuzz.sh OUT [SECONDS]     (default 60 seconds per target)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?usage: run_fuzz.sh OUT [SECONDS]}
secs=${2:-60}
mkdir -p "$out/crashes"
flags=(-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$here/shim" -I"$root" -w)
codec=("$root"/engine/zip/deflate/*.cpp)
reader=("$root"/platform/{Classes,SysUtils,SyncObjs,SafeFile,FileSearch}.cpp
        "$root"/engine/zip/{AzZipTyp,AzArcTyp,AzUtils,AzExcept,AzMessageTable,AzVMStrm,AzUnZPrc,AzUnzipHelper,AzSafeName}.cpp)
clang++ "${flags[@]}" "$here/InflateFuzz.cpp" "${codec[@]}" -o "$out/inflate_fuzz"
clang++ "${flags[@]}" "$here/ZipReadFuzz.cpp" "${codec[@]}" "${reader[@]}" -o "$out/zipread_fuzz"
status=0
for t in inflate zipread; do
  work="$out/corpus-$t"
  mkdir -p "$work"
  cp "$here/corpus/$t"/* "$work/" 2>/dev/null || true
  if ! "$out/${t}_fuzz" -max_total_time="$secs" -max_len=65536 -rss_limit_mb=1024 -timeout=10 \
       -artifact_prefix="$out/crashes/$t-" "$work" > "$out/$t.log" 2>&1; then
    echo "fuzz target $t failed; see $out/$t.log and $out/crashes" >&2
    tail -30 "$out/$t.log" >&2
    status=1
  else
    grep -E '^(#[0-9]+|Done)' "$out/$t.log" | tail -1
  fi
done
exit $status
