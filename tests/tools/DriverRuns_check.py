"""How the drivers judge a run of a test program, on real runs: a filter that matches no case
(a renamed case) prints "[  PASSED  ] 0 tests" and ends with status 0, yet fails; a case
skipped for want of its driver's input fails; every pattern of a filter must have run. And a
message box that no test answers ends the program at once, naming its text, where it would
have waited for an answer until the driver's time-out."""
import argparse
import os
import shutil
import subprocess
import tempfile

import gtest_run
import wineprog
from qvremote import Checks

ap = argparse.ArgumentParser()
ap.add_argument("--wine", required=True)
ap.add_argument("--bin", required=True)
args = ap.parse_args()
check = Checks()
tests = os.path.join(args.bin, "tests")


def run(exe, gtest_filter, env=None):
    e = dict(os.environ)
    e.update(env or {})
    # A hang guard only: a box that waits for an answer would hold the run until then.
    r = subprocess.run([args.wine, exe, "--gtest_filter=" + gtest_filter], env=e, capture_output=True,
                       text=True, errors="replace", timeout=300)
    return r.returncode, r.stdout + r.stderr


# (filter, what must be said; None: the run passes)
UTILS = os.path.join(tests, "engine_zip_Utils_test.exe")
CASES = [
    ("AzUtils.*", None),
    ("-AzUtilsDriver.*", None),
    ("AzUtils.CRC32CheckValues", "no case of AzUtils.CRC32CheckValues passed"),   # CRC32CheckValue renamed
    ("AzUtils.*:AzUtils.NoSuchCase", "no case of AzUtils.NoSuchCase passed"),
    ("AzUtilsDriver.CRCOfFilesInPieces", "skipped: AzUtilsDriver.CRCOfFilesInPieces"),
    ("AzUtilsDriver.*", "no case of AzUtilsDriver.* passed"),
]
for gtest_filter, said in CASES:
    status, out = run(UTILS, gtest_filter)
    found = gtest_run.problems(status, out, gtest_filter)
    if said is None:
        check(found == [], "%s passes: %s" % (gtest_filter, found))
    else:
        check(any(said in p for p in found), "%s fails saying %r: %s" % (gtest_filter, said, found))
        check(not gtest_run.passed(status, out, gtest_filter), "%s: passed() agrees" % gtest_filter)
# The fault: what the drivers used to accept.
status, out = run(UTILS, "AzUtils.NoSuchCase")
check(status == 0 and "[  PASSED  ] 0 tests" in out, "a filter matching nothing ends with status 0: %d" % status)

# A box that nobody expects: the filter list the driver should have downloaded is missing.
tmp = tempfile.mkdtemp(prefix="qvboxes")
try:
    exe = wineprog.install(os.path.join(tests, "sessions_BackupSession_test.exe"), os.path.join(tmp, "prog"))
    missing = wineprog.win_path(os.path.join(tmp, "nowhere", "filt.list"))
    status, out = run(exe, "SessionDriver.ShowFilters", {"QV_LIST": missing})
    check(status != 0, "the run fails (status %d)" % status)
    check("SessionDriver.ShowFilters: unexpected message box" in out and
          "Couldn't load this filter list from " + missing in out, "it names the case and the box's text: %s" % out[-600:])
    check("FILTERS" not in out, "it ends at the box: %s" % out[-300:])
finally:
    shutil.rmtree(tmp, ignore_errors=True)

raise SystemExit(check.finish())
