"""End to end through the main window: a backup, a recovery and a second backup started by clicks, against
pyftpdlib on loopback; checks what the server holds and that the files came back."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import gtest_run  # noqa: E402
import session_e2e as e2e  # noqa: E402

args = e2e.qvpeers.driver_args()
ADDR = e2e.host("127.0.0.81")
s = e2e.Session(args)
try:
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home, user="carol", password="pw3")
    files, paths = s.standard_tree()
    env = dict(os.environ)
    env.update({"QV_HOST": ADDR, "QV_USER": "carol", "QV_PASS": "pw3", "QV_KEY": "window key",
                "QV_FILES": ";".join(paths), "LANG": "en_US.UTF-8"})
    r = subprocess.run([args.wine, s.exe, "--gtest_filter=ManualRuns.*"], env=env, capture_output=True,
                       text=True, errors="replace", timeout=600)
    sys.stdout.write(r.stdout[-6000:] + r.stderr[-2000:])
    s.check(gtest_run.passed(r.returncode, r.stdout, "ManualRuns.*"), "the window test passed")
    folder = os.path.join(home, "Docs")
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    archives = [n for n in names if n.isdigit()]
    second = [l for l in r.stdout.splitlines() if l.startswith("SECOND BACKUP ")]
    history = int(second[0].split()[-1]) if second else 0
    s.check(len(archives) == history > len(paths), "one archive per version on the server: %s" % names)
    s.check("Docs.bup" in names, "the profile's server copy: %s" % names)
    spellings = sorted(n for n in os.listdir(home) if n.lower() == "docs")
    s.check(spellings == ["Docs"], "one server folder whatever the spelling typed: %s" % spellings)
    s.check(r.stdout.count("RESTORED 1 ") == len(paths), "every file restored")
    log = s.log_text()
    s.check(log.count("=" * 51) >= 6, "a summary for each run in backup.log")
finally:
    s.close()
if s.failures:
    print("FAILURES:", s.failures)
    sys.exit(1)
print("manual runs passed")
