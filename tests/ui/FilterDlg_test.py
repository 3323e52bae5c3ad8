"""Runs every case of the filter-dialog program from a program folder of its own: mask.list and
filt.list live beside the program."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import gtest_run  # noqa: E402
import qvpeers  # noqa: E402

args = qvpeers.driver_args()
listing = subprocess.run([args.wine, args.exe, "--gtest_list_tests"], capture_output=True, text=True,
                         errors="replace").stdout
cases, suite = [], None
for line in listing.splitlines():
    if not line.startswith(" "):
        suite = line.strip() if line.strip().endswith(".") else None
    elif suite and line.strip():
        cases.append(suite + line.split()[0])
failures = []
for case in cases:
    tmp = tempfile.mkdtemp(prefix="qvfilt")
    try:
        exe = os.path.join(tmp, "Quorvel_test.exe")
        shutil.copy(args.exe, exe)
        r = subprocess.run([args.wine, exe, "--gtest_filter=" + case], capture_output=True, text=True,
                           errors="replace", timeout=600)
        if not gtest_run.passed(r.returncode, r.stdout, case):
            sys.stdout.write(r.stdout[-6000:] + r.stderr[-2000:])
            failures.append(case)
        else:
            print("passed:", case)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
if not cases:
    failures.append("no cases listed")
print("FAILURES:", failures if failures else "none")
sys.exit(1 if failures else 0)
