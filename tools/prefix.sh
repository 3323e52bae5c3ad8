#!/usr/bin/env bash
# Creates the Wine prefix named by WINEPREFIX (default build/wineprefix) when it is new, and
# gives it the faces the program's windows ask for ("MS Sans Serif", "Tahoma" and the rest of
# Wine's own set, from the fonts-wine package), so that what the windows look like does not
# depend on which other fonts the machine has. Safe to run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
mkdir -p "$WINEPREFIX"
faces=/usr/share/wine/fonts
# This Wine build does not look into its own fonts folder, only into the prefix's.
if [ ! -f "$faces/tahoma.ttf" ] || [ ! -f "$faces/sserife.fon" ]; then
  echo "prefix.sh: Wine's fonts are missing from $faces; run tools/setup.sh (it installs fonts-wine)" >&2
  exit 1
fi
# The first start in a new prefix creates it; later ones bring it up to date, which takes a
# moment. Done once, before anything runs in parallel.
# QV_WINE names another Wine script (tools/wine32.sh, whose first start also sets up the
# prefix's 32-bit side).
"${QV_WINE:-$root/tools/wine.sh}" cmd /c exit >"$WINEPREFIX.start.log" 2>&1 || true
if [ ! -f "$WINEPREFIX/drive_c/windows/system32/cmd.exe" ]; then
  echo "prefix.sh: creating the Wine prefix $WINEPREFIX failed (see $WINEPREFIX.start.log); remove that folder and try again" >&2
  exit 1
fi
rm -f "$WINEPREFIX.start.log"
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
for f in "$faces"/*.ttf "$faces"/*.fon; do
  cmp -s "$f" "$fonts/${f##*/}" || cp "$f" "$fonts/"
done
