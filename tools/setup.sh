#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# tools/run.sh need. Safe to run again: it installs only what is missing.
# Usage: setup.sh [--32]   (--32: a failure of the 32-bit set-up fails this one too)
set -euo pipefail
. "$(cd "$(dirname "$0")/.." && pwd)/tools/failure.sh"
case ${1:-} in
  "") require32="" ;;
  --32) require32=1 ;;
  *) echo "usage: setup.sh [--32]" >&2; exit 2 ;;
esac
qv_hint="installing the packages failed; see apt's messages above (network, sources, disk space) and run tools/setup.sh again"
packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine64 fonts-wine xvfb xauth x11-apps imagemagick
  googletest
  python3 python3-pyftpdlib
  dante-server tinyproxy ftp-proxy vsftpd
  unzip zip p7zip-full libz-mingw-w64-dev curl
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The 32-bit side for the release build's run (tools/test32.sh), kept apart from the machine's
# own Wine. The 64-bit build and its tests do not need it, so its failure stops nothing here,
# unless the caller needs it: `setup.sh --32` (tools/test32.sh) stops on it.
if [ "$require32" ]; then
  qv_hint="the 32-bit set-up failed; see its messages above and run tools/setup.sh --32 again"
  "$(dirname "$0")/setup32.sh"
else
  "$(dirname "$0")/setup32.sh" || echo "setup.sh: the 32-bit set-up failed (see above); only tools/test32.sh needs it" >&2
fi
