"""How a driver judges a run of the test program: it passed only when every case its filter
names ran and passed. A filter that matches nothing prints "[  PASSED  ] 0 tests" and ends
with status 0, so neither of those says that a case ran."""
import fnmatch
import re
import sys

_PASSED = re.compile(r"^\[       OK \] (\S+) \(", re.M)
# The lines of the cases themselves end in their time; the summary's list does not.
_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(", re.M)


def named(gtest_filter):
    """The filter's positive patterns (before its "-"); none stands for every case."""
    positive = gtest_filter.split("-", 1)[0]
    return [p for p in positive.split(":") if p] or ["*"]


def problems(returncode, out, gtest_filter, skips=False):
    """What is wrong with a run: its status, each pattern of the filter that no passed case
    matches, and (unless skips) every skipped case. [] when it passed."""
    out = out.replace("\r", "")
    found = []
    if returncode != 0:
        found.append("status %d" % returncode)
    passed = _PASSED.findall(out)
    for pattern in named(gtest_filter):
        if not any(fnmatch.fnmatchcase(name, pattern) for name in passed):
            found.append("no case of %s passed" % pattern)
    skipped = _SKIPPED.findall(out)
    if skipped and not skips:
        found.append("skipped: " + " ".join(skipped))
    return found


def passed(returncode, out, gtest_filter, skips=False):
    """True when the run passed; otherwise says why, in one line."""
    found = problems(returncode, out, gtest_filter, skips)
    if found:
        print("run of %s failed: %s" % (gtest_filter, "; ".join(found)), flush=True)
        sys.stdout.flush()
    return not found
