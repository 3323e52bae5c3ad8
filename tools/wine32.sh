#!/usr/bin/env bash
# Runs a Windows program under Wine with 32-bit support, for the release build: the 32-bit
# side of Wine lives in a root of its own (build/i386-root, made by tools/setup32.sh) and runs
# under qemu's user-mode emulation, so the machine's own packages, and every 64-bit prefix,
# stay as they are. The 64-bit loader is a copy inside that root: Wine looks for the 32-bit
# loader beside the 64-bit one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
i386=$root/build/i386-root
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix32}
# qemu looks up the 32-bit programs' files (loader, libraries) in the root first.
export QEMU_LD_PREFIX=$i386
# The 32-bit processes a 64-bit one starts find Wine's 32-bit DLLs through this path.
export WINEDLLPATH=$i386/usr/lib/i386-linux-gnu/wine
export QV_WINELOADER=$i386/usr/lib/wine/wine64
[ -x "$QV_WINELOADER" ] || { echo "wine32.sh: $QV_WINELOADER missing; run tools/setup32.sh" >&2; exit 127; }
exec "$root/tools/wine.sh" "$@"
