"""A smoke run of the program a user runs (tools/test32.sh runs it against the
32-bit release build): started on a display, it puts its icon into the
notification area; a second start is refused with the "already running"
message, ends when that is answered, and leaves the first untouched. Windows
are watched from outside through the remote control (tests/acceptance).
Usage: start_smoke.py --exe Quorvel.exe --wine WINE_SCRIPT --remote qv_remote.exe"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import wineprog  # noqa: E402
from qvremote import Checks, Remote  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--exe", required=True)
ap.add_argument("--wine", required=True)
ap.add_argument("--remote", required=True)
ap.add_argument("--start-seconds", type=float, default=900)
args = ap.parse_args()
PRODUCT = "Quorvel"
# Wine's notification area on a display without a desktop: shown while it holds an icon.
TRAY = "Wine System Tray"
MESSAGE = PRODUCT + " is already running!  Use the icon in the icon tray to access the application."
check = Checks()


def wait_until(cond, seconds, proc=None):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if cond():
            return True
        if proc is not None and proc.poll() is not None:
            return cond()
        time.sleep(2)
    return False


tmp = tempfile.mkdtemp(prefix="qv_smoke_")
exe = wineprog.install(args.exe, os.path.join(tmp, "prog"))
logs = {}


def start(name):
    """Starts the program; what it and Wine print goes to a log shown on failure."""
    logs[name] = os.path.join(tmp, name + ".log")
    with open(logs[name], "wb") as log:
        return subprocess.Popen([args.wine, exe], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)


remote = Remote(args.wine, args.remote)
first = second = None
try:
    tray = "__winex11_standalone_tray|" + TRAY
    check(tray not in remote.visible(), "no icon in the notification area before the start")
    began = time.time()
    first = start("first")
    check(wait_until(lambda: tray in remote.visible(), args.start_seconds, first),
          "the icon appears in the notification area")
    print("first start: icon after %.0f s" % (time.time() - began), flush=True)
    check(remote.do("wait", "any:%s@QvForm" % PRODUCT, 1) == "ok", "the main window exists, hidden")
    check(not any(w.endswith("|" + PRODUCT) for w in remote.visible()), "no window shown at start")

    began = time.time()
    second = start("second")
    box = "%s@#32770" % PRODUCT
    check(wait_until(lambda: remote.do("wait", box, 1) == "ok", args.start_seconds, second),
          "the second start shows a message")
    print("second start: message after %.0f s" % (time.time() - began), flush=True)
    text = remote.do("boxtext", box)
    check(text == "ok\t" + MESSAGE, "the \"already running\" message: %r" % text)
    check(remote.do("click", box, "OK") == "ok", "the message is answered with OK")
    try:
        code = second.wait(300)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "the second start ends with 0 once answered: %r" % code)
    check(first.poll() is None, "the first instance keeps running")
    check(tray in remote.visible(), "its icon stays")
finally:
    for p in (second, first):
        if p is not None and p.poll() is None:
            p.kill()
            p.wait()
    remote.close()
if check.failures:
    for name, path in logs.items():
        with open(path, "rb") as log:
            tail = log.read().decode("utf-8", "replace").splitlines()[-15:]
        print("--- the %s start's output, last lines:" % name)
        print("\n".join(tail))
print("start smoke: %d failed" % len(check.failures))
sys.exit(1 if check.failures else 0)
