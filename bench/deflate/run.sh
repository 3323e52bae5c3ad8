#!/usr/bin/env bash
# Builds the shared corpus once and runs the deflate benchmark over it.
# Usage: run.sh REPO_ROOT
set -euo pipefail
root=${1:?usage: run.sh REPO_ROOT}
corpus=$root/build/bench-corpus
if [ ! -f "$corpus/MANIFEST" ]; then
  rm -rf "$corpus"
  "$root/bench/make-corpus.sh" "$corpus"
fi
exec "$root/tools/wine.sh" "$root/build/win64/bench/deflate/bench_deflate.exe" "Z:${corpus//\//\\}"
