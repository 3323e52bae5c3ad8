#!/usr/bin/env bash
# Runs the release build, which is 32-bit, under Wine with emulated 32-bit support
# (tools/setup32.sh, tools/wine32.sh): the suites that need no window (model, zip engine,
# ciphers, settings against the registry, strings, streams, dates) in two starts of one
# program; the stored forms' golden bytes and the ciphers against their model, one start each;
# the zip engine's drivers (hostile and foreign archives read, archives written and checked by
# unzip, 7z and zipfile, CRCs and free space, the job runner), a start per job; a
# backup-then-recovery round trip against pyftpdlib on loopback, one start; and a smoke run
# of Quorvel.exe on a display, two starts. The runs go side by side (the emulated code is
# slow; its starts are quick). QV_FAST=1 skips the set-up. The last line is the summary
# "N passed, N failed": the core suite's test cases, and each other run as one. A case that
# is skipped (its driver's input missing) counts as failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/failure.sh"
if [ -z "${QV_FAST:-}" ]; then
  qv_set_up --32
fi
QV_CORE_SUITE=ON qv_build win32
# The remote control that watches the smoke run's windows needs no emulation.
qv_build win64 qv_remote

. "$root/tools/session.sh"
export WINEPREFIX=$root/build/wineprefix32
mkdir -p "$WINEPREFIX"
wine32=$root/tools/wine32.sh
out=$root/build/test32
rm -rf "$out"
mkdir -p "$out"
qv_start_display
qv_hint="starting Wine for the 32-bit run failed; see $out/prefix.log"
# A wineserver of this run's own (it holds no descriptor of this script, so no lock either),
# ended with its prefix's processes when the run ends.
(
  for fd in /proc/$BASHPID/fd/*; do
    n=${fd##*/}
    if [ "$n" -gt 2 ]; then eval "exec $n>&-"; fi
  done
  exec /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
) || [ $? -eq 2 ]
test32_cleanup() {
  qv_cleanup
  /usr/lib/wine/wineserver -k 2>/dev/null || true
}
trap test32_cleanup EXIT
# The first start in a new prefix also sets up its 32-bit side.
QV_WINE=$wine32 "$root/tools/prefix.sh" >"$out/prefix.log" 2>&1
if [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
  echo "test32.sh: the prefix $WINEPREFIX has no 32-bit side; remove it and run tools/test32.sh again" >&2
  exit 1
fi

suite=$root/build/win32/tests/qv_core_suite.exe
# qemu's user-mode emulation of 32-bit Wine cannot run two threads of one process at once: a
# plain program that starts two threads dies at random there (and runs on real Windows and on
# 64-bit Wine). When the probe says so, the cases that need two threads besides the main one
# are left out and named; they run in the 64-bit suite.
threaded="QbProc.FileOfSeveralPieces*:BlockPipeline.*"
left_out=""
if timeout -k 10 60 "$wine32" "$root/build/win32/tests/qv_thread_probe.exe" >"$out/thread-probe.log" 2>&1 &&
  grep -aq '^threads: ok' "$out/thread-probe.log"; then
  echo "test32.sh: two threads at once run here; every case runs"
else
  left_out=$threaded
  echo "test32.sh: this emulation cannot run two threads at once (build/test32/thread-probe.log);" \
    "left out: $left_out"
fi
tests=$root/tests
export PYTHONPATH=$tests/support QV_SOURCE_DIR=$root LANG=C.UTF-8
py=/usr/bin/python3
runs=()
# A run that dies at the emulation's level (qemu's own fault report, Wine losing its server
# connection, or a process the emulation wedged, ended after 15 minutes) is run once more: that
# happens at random now and then where no thread of the program's own runs beside another, and
# a fault of the program fails the second time too. The first log is kept.
emulation_died() { grep -aqE 'qemu: uncaught target signal|wine client error|stack smashing detected' "$1" || [ "$2" -eq 124 ] || [ "$2" -eq 137 ]; }
start_run() {  # start_run NAME COMMAND...: in the background, its output in build/test32/NAME.log
  local name=$1
  shift
  (
    began=$(date +%s)
    status=0
    timeout -k 10 900 "$@" >"$out/$name.log" 2>&1 || status=$?
    if emulation_died "$out/$name.log" "$status"; then
      mv "$out/$name.log" "$out/$name.first.log"
      status=0
      timeout -k 10 900 "$@" >"$out/$name.log" 2>&1 || status=$?
    fi
    echo "$status $(( $(date +%s) - began ))" >"$out/$name.status"
  ) &
  runs+=("$!")
}
# Through the driver that gives the new/changed-file cases their drive that no longer answers;
# it runs the program from a folder of its own (the model keeps files beside the program). The
# session driver cases belong to the round trip.
# In two starts: the platform and model suites, then all the rest (zip engine, ciphers and
# whatever suite joins later); one emulated process for all ran out of memory once.
model="DateTime.*:Streams.*:FileStream.*:FileSearch.*:SafeFile.*:Conversions.*:Paths.*:CaseFolding.*"
model="$model:StringList.*:List.*:Registry.*:Settings.*:Schedule.*:ProgramFolder.*:Profile.*:Folders.*"
model="$model:FileList.*:MaskList.*:FilterList.*:Helpers.*:ForceFolderPath.*:FileDates.*"
model="$model:ChangedFiles.*"
# The cases that their own drivers below run (with the files and peers they need), and the
# child that a swap-file case starts itself.
driven="Formats.*:CipherVectors.*:SessionDriver.*:FolderWalk.*:ZipReadDriver.*:ZipWrite.*:ZipWriteDriver.*"
driven="$driven:AzUtils.*:AzUtilsDriver.*:ZipKit.*:VMStreamDriver.*"
start_run core "$py" "$tests/model/ChangedFiles_test.py" --exe "$suite" --wine "$wine32" --filter="$model"
start_run core-rest "$py" "$tests/model/ChangedFiles_test.py" --exe "$suite" --wine "$wine32" \
  --filter="-$model:$driven${left_out:+:$left_out}"
# The walk through a tree whose link leads back to its root gets a start of its own: after the
# other cases, in the same emulated process, it dies at qemu's level (no Wine exception before
# it); alone it passes, as it does in the 64-bit build.
start_run folder-walk "$py" "$tests/model/ChangedFiles_test.py" --exe "$suite" --wine "$wine32" \
  --filter="FolderWalk.*"
start_run formats "$py" "$tests/model/Formats_test.py" --exe "$suite" --wine "$wine32"
start_run ciphers "$py" "$tests/engine/cipher/Vectors_test.py" --exe "$suite" --wine "$wine32"
zip_runs="zip-read zip-write zip-utils zip-kit"
start_run zip-read "$py" "$tests/engine/zip/ZipRead_test.py" --exe "$suite" --wine "$wine32"
start_run zip-write "$py" "$tests/engine/zip/ZipWrite_test.py" --exe "$suite" --wine "$wine32"
start_run zip-utils "$py" "$tests/engine/zip/Utils_test.py" --exe "$suite" --wine "$wine32"
start_run zip-kit "$py" "$tests/engine/zip/ZipKit_test.py" --exe "$suite" --wine "$wine32"
start_run round-trip flock /tmp/qv-net.lock "$py" "$tests/sessions/round_trip.py" --exe "$suite" --wine "$wine32"
start_run smoke "$py" "$tests/ui/start_smoke.py" --exe "$root/build/win32/Quorvel.exe" --wine "$wine32" \
  --remote "$root/build/win64/tests/qv_remote.exe"
wait "${runs[@]}"

passed=0
failed=0
for name in core core-rest folder-walk formats ciphers $zip_runs round-trip smoke; do
  read -r status seconds <"$out/$name.status"
  log=$out/$name.log
  if [ "$name" = core ] || [ "$name" = core-rest ] || [ "$name" = folder-walk ]; then
    grep -a -E '^\[==========\] .* ran|^\[  (PASSED|SKIPPED|FAILED)  ?\] [0-9]' "$log" || true
    grep -a -E '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u || true
    # The program's output has Windows line ends.
    p=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p')
    f=$(tr -d '\r' <"$log" | sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:$/\1/p')
    s=$(tr -d '\r' <"$log" | sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:$/\1/p')
    passed=$((passed + ${p:-0}))
    failed=$((failed + ${f:-0} + ${s:-0}))
    # A run that ended without its summary (a crash) is a failure of its own, whatever its
    # exit status said: a process killed under the emulation can still end with 0.
    if ! grep -aqE '^\[==========\] [0-9]+ tests? from .* ran' "$log" ||
      { [ "$status" -ne 0 ] && [ -z "$f" ] && [ -z "$s" ]; }; then
      failed=$((failed + 1))
      tail -n 5 "$log"
      echo "test32.sh: $name ended without its summary, or a case it names did not run (status $status)"
    fi
  elif [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    tail -n 30 "$out/$name.log"
  fi
  if [ -f "$out/$name.first.log" ]; then
    echo "test32.sh: $name died in the emulation once and was run again (build/test32/$name.first.log)"
  fi
  echo "test32.sh: $name: status $status after $seconds s (build/test32/$name.log)"
done
if [ -n "$left_out" ]; then
  echo "test32.sh: left out, as the emulation cannot run them: $left_out"
fi
if [ "$failed" -ne 0 ]; then
  echo "$passed passed, $failed failed"
  exit 1
fi
echo "$passed passed, $failed failed"
