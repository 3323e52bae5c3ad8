#!/usr/bin/env bash
# Installs what running the 32-bit release build needs, without touching the machine's own
# Wine: 32-bit code cannot run natively here, so qemu's user-mode emulator is registered for
# 32-bit programs, and Wine's 32-bit side (the same version as the installed wine64) is
# unpacked into a root of its own, build/i386-root, with no package scripts run and no
# package of the machine upgraded. Safe to run again: it does only what is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo

qv_hint="installing qemu-user-static failed; see apt's messages above and run tools/setup32.sh again"
if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends qemu-user-static
fi

# binfmt_misc is machine-wide; 32-bit programs fail with "Exec format error" without it, and
# 64-bit ones never reach it. "F" opens the emulator now, so it also serves other roots.
qv_hint="registering qemu-i386-static for 32-bit programs failed (binfmt_misc); this needs root"
misc=/proc/sys/fs/binfmt_misc
mountpoint -q "$misc" || $sudo mount -t binfmt_misc binfmt_misc "$misc"
if [ ! -e "$misc/qemu-i386" ]; then
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:OCF" | $sudo tee "$misc/register" >/dev/null
fi
grep -q '^enabled' "$misc/qemu-i386"

# The 32-bit side must be the very version of the 64-bit loader: both talk to one wineserver.
version=$(dpkg-query -W -f='${Version}' wine64)
i386=$root/build/i386-root
# What the root holds: that version, with the preloader.
made="$version preloader"
[ "$(cat "$i386/.made" 2>/dev/null)" = "$made" ] && exit 0

qv_hint="fetching Wine's 32-bit packages ($version) failed; see apt's messages above (network, sources) and run tools/setup32.sh again"
apt=$root/build/i386-apt
rm -rf "$apt" "$i386"
mkdir -p "$apt/state" "$apt/cache" "$apt/lists/partial" "$apt/archives/partial" "$apt/sources" "$i386"
: >"$apt/status"
# A private apt whose only architecture is i386: it resolves and downloads, and the machine's
# own package state never sees it. Only the machine's Debian sources are used.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*; do
  if [ -f "$f" ] && grep -q 'debian\.org' "$f"; then cp "$f" "$apt/sources/"; fi
done
cat >"$apt/apt.conf" <<EOF
APT::Architecture "i386";
APT::Architectures { "i386"; };
APT::Install-Recommends "false";
APT::Sandbox::User "root";
Dir::State "$apt/state";
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt/cache";
Dir::Cache::archives "$apt/archives";
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$apt/sources";
EOF
# On apt's own command line: sudo resets the environment, and apt would then work on the
# machine's own package state.
apt_i386() { $sudo env APT_CONFIG="$apt/apt.conf" apt-get "$@"; }
apt_i386 update -qq
# The X libraries the display driver loads when it opens its first window.
apt_i386 install -y -qq --download-only "wine32=$version" "libwine=$version" "wine32-preloader=$version" \
  libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1 >/dev/null

qv_hint="unpacking Wine's 32-bit packages into $i386 failed; remove build/i386-root and run tools/setup32.sh again"
for deb in "$apt"/archives/*.deb; do dpkg-deb -x "$deb" "$i386"; done
# What the package's own script would do: Wine's 32-bit zlib1.dll, made from the mingw one
# and marked as one of Wine's built-in DLLs.
zlib=$i386/usr/i686-w64-mingw32/lib/zlib1.dll
{ head -c 64 "$zlib"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$zlib"; } \
  >"$i386/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
# The 32-bit programs' own library cache, so they never pick up the machine's 32-bit libraries.
echo 'include /etc/ld.so.conf.d/*.conf' >"$i386/etc/ld.so.conf"
# Through $sudo: ldconfig lies in /sbin, on no plain user's PATH, but on sudo's own.
$sudo ldconfig -r "$i386"
# Wine starts a 32-bit program through the loader beside the 64-bit one, so a copy of the
# machine's 64-bit loader goes beside the unpacked 32-bit one; it finds its own libraries
# through the link.
cp /usr/lib/wine/wine64 "$i386/usr/lib/wine/wine64"
# Wine starts its 32-bit loader through the preloader beside it (wine32-preloader), when there
# is one: it reserves the address space in a few calls, where the loader alone probes it in a
# hundred thousand, each slow under emulation (a start takes half a second, not over a minute).
[ -x "$i386/usr/lib/wine/wine-preloader" ]
mkdir -p "$i386/usr/lib/x86_64-linux-gnu"
ln -sfn /usr/lib/x86_64-linux-gnu/wine "$i386/usr/lib/x86_64-linux-gnu/wine"
QEMU_LD_PREFIX=$i386 "$i386/usr/lib/wine/wine" --version >/dev/null
rm -rf "$apt/archives"
echo "$made" >"$i386/.made"
