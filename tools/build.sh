#!/usr/bin/env bash
# Configures and builds both targets: build/win64 (tests, runs under Wine) and
# build/win32 (the release build; compiled and linked only).
# Usage: build.sh [win64|win32|all] [TARGET]   (default all; TARGET builds only that one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
qv_hint="the build failed; mend the errors above and run it again"
which=${1:-all}
target=${2:-}
werror=OFF; [ "${CI:-}" = "true" ] && werror=ON
werror=${QV_WERROR:-$werror}
jobs=$(nproc)
# QV_CORE_SUITE=ON also builds the window-less suites as one program (tools/test32.sh).
core=${QV_CORE_SUITE:-OFF}
build() {  # build NAME TOOLCHAIN TESTS
  local dir=$root/build/$1
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" -DQV_WERROR=$werror -DQV_TESTS=$3 \
    -DQV_CORE_SUITE=$core >/dev/null
  cmake --build "$dir" -j "$jobs" ${target:+--target "$target"}
}
case $which in
  win64) build win64 mingw-w64-x86_64.cmake ON ;;
  win32) build win32 mingw-w64-i686.cmake OFF ;;
  all) build win64 mingw-w64-x86_64.cmake ON; build win32 mingw-w64-i686.cmake OFF ;;
  *) echo "usage: build.sh [win64|win32|all]" >&2; exit 2 ;;
esac
