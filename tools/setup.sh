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
# The test peers' system services: their packages would start them at once and at every boot on
# a machine with an init (vsftpd on *:21, tinyproxy on *:8888), where the tests and tools/run.sh
# start these programs themselves on their own addresses.
peer_units=(vsftpd tinyproxy danted ftp-proxy)
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # While apt runs, no package may start a service (exit 101: "action forbidden"); a policy the
  # machine already has is left as it is.
  policy=/usr/sbin/policy-rc.d
  own_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Written by tools/setup.sh while it installs packages.\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    own_policy=1
    trap '$sudo rm -f "$policy"' EXIT
  fi
  # sudo resets the environment: the variable goes on apt's own command line.
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if [ "$own_policy" ]; then
    $sudo rm -f "$policy"
    trap - EXIT
  fi
fi
if [ -d /run/systemd/system ]; then
  stopped=()
  for u in "${peer_units[@]}"; do
    if systemctl is-enabled --quiet "$u" 2>/dev/null || systemctl is-active --quiet "$u" 2>/dev/null; then
      qv_hint="stopping the system service $u failed; stop and disable it by hand (systemctl disable --now $u)"
      $sudo systemctl disable --now --quiet "$u"
      stopped+=("$u")
    fi
  done
  if [ ${#stopped[@]} -gt 0 ]; then
    echo "setup.sh: stopped and disabled the system services ${stopped[*]}: the tests and tools/run.sh start these programs on their own addresses"
  fi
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
