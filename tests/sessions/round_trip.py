"""One backup and then one recovery of a fixture tree against pyftpdlib on
loopback, both in a single start of the session driver (tools/test32.sh runs
it against the 32-bit build): every file must come back into the alternate
folder with its bytes, time and read-only attribute. Usage: round_trip.py --exe DRIVER.exe --wine WINE_SCRIPT"""
import os
import stat
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import session_e2e as e2e  # noqa: E402

args = e2e.qvpeers.driver_args()
ADDR = e2e.host("127.0.0.91")
LEVEL, KEY = 2, "round trip"


def snapshot(path):
    st = os.stat(path)
    return open(path, "rb").read(), int(st.st_mtime) // 2, bool(st.st_mode & stat.S_IWUSR)


s = e2e.Session(args)
try:
    s.pyftpd(ADDR, os.path.join(s.tmp, "home"), user="bob", password="pw")
    files, paths = s.standard_tree()
    originals = {rel: snapshot(s.drive(rel)) for rel in files}
    ok, out = s.run("Backup:SessionDriver.Recover", QV_HOST=ADDR, QV_USER="bob", QV_PASS="pw",
                    QV_FILES=";".join(paths), QV_LEVEL=LEVEL, QV_KEY=KEY, QV_ALT=s.dos("alt"))
    s.check(ok, "the backup and the recovery ran")
    statuses = [line.split()[2] for line in out.splitlines() if line.startswith("STATUS ")]
    s.check(statuses == ["0"] * (2 * len(files)), "every file backed up and recovered: %s" % statuses)
    for rel in files:
        back = s.drive("alt\\" + rel)
        s.check(os.path.exists(back) and snapshot(back) == originals[rel],
                "%s comes back with its bytes, time and attributes" % rel)
finally:
    s.close()
print("round trip: %d failed" % len(s.failures))
sys.exit(1 if s.failures else 0)
