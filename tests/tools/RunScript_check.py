"""tools/run.sh as a user starts it, with Wine's loader replaced by a
stand-in for the program's own start only: the demo server takes the demo
account, the program gets the user's time zone (the tests' fixed UTC is not
forced on it), and the server is gone when the program ends. A port 21 that
another program holds stops the script before the program starts, naming
that program. Then Wine itself: the test environment runs in UTC, a user
run in the zone it is given. Runs in a network namespace of its own, so
that its servers on 127.0.0.1:21 and *:21 meet no other test's."""
import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zoneinfo

import qvpeers
from qvremote import Checks

qvpeers.in_own_namespaces()

ap = argparse.ArgumentParser()
ap.add_argument("--wine", required=True)
ap.add_argument("--bin")
args = ap.parse_args()
SOURCE = os.path.abspath(os.path.join(os.path.dirname(args.wine), ".."))
RUN = os.path.join(SOURCE, "tools", "run.sh")
ZONE = "Asia/Tokyo"   # no summer time, nine hours from UTC

# Stands in for Wine's loader when run.sh starts the program: records what it was given and
# logs on to the demo server as a user would; every other start (the prefix's) is Wine's own.
FAKE_LOADER = r'''#!/usr/bin/python3
import ftplib, io, json, os, sys
if sys.argv[1:2] != ["explorer"]:
    os.execv("/usr/lib/wine/wine64", ["/usr/lib/wine/wine64"] + sys.argv[1:])
seen = {"args": sys.argv[1:], "tz": os.environ.get("TZ")}
try:
    with ftplib.FTP("127.0.0.1", timeout=20) as ftp:
        ftp.login("demouser", "demopass")
        ftp.storbinary("STOR qv-run-check.txt", io.BytesIO(b"hello"))
        seen["listed"] = ftp.nlst()
        ftp.delete("qv-run-check.txt")
except Exception as e:
    seen["ftp_error"] = repr(e)
with open(os.environ["QV_FAKE_RECORD"], "w") as f:
    json.dump(seen, f)
'''

check = Checks()


def run_script(work, tz):
    record = os.path.join(work, "record.json")
    if os.path.exists(record):
        os.remove(record)
    loader = os.path.join(work, "loader")
    with open(loader, "w") as f:
        f.write(FAKE_LOADER)
    os.chmod(loader, 0o755)
    env = dict(os.environ, QV_NO_BUILD="1", QV_WINELOADER=loader, QV_FAKE_RECORD=record, TZ=tz,
               DISPLAY=os.environ.get("DISPLAY") or ":0")
    r = subprocess.run(["bash", RUN], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                       timeout=300)
    seen = json.load(open(record)) if os.path.exists(record) else None
    return r, seen


work = tempfile.mkdtemp(prefix="qvrun")
try:
    # The whole start, the port free.
    r, seen = run_script(work, ZONE)
    print("=== free port: status %d\n%s%s%s" % (r.returncode, r.stdout, r.stderr, seen), flush=True)
    check(r.returncode == 0, "free port: run.sh ends well with the program")
    check(seen is not None, "free port: the program was started")
    if seen:
        exe = os.path.join(SOURCE, "build", "win64", "Quorvel.exe")
        check(seen["args"] == ["explorer", "/desktop=Quorvel,1024x768", exe],
              "free port: in the desktop window: %s" % seen["args"])
        check(seen["tz"] == ZONE, "free port: the program keeps the user's time zone: %s" % seen["tz"])
        check("qv-run-check.txt" in seen.get("listed", []),
              "free port: the demo account logs on and stores: %s" % seen.get("ftp_error"))
    check(not qvpeers.port_holder.holders("127.0.0.1", 21), "free port: the demo server ends with the program")

    # Another program on every address holds port 21, as a system FTP service does.
    squatter = qvpeers.squat("0.0.0.0", 21)
    try:
        r, seen = run_script(work, ZONE)
        print("=== port taken: status %d\n%s%s" % (r.returncode, r.stdout, r.stderr), flush=True)
        check(r.returncode != 0, "port taken: run.sh fails")
        check("pid %d (" % squatter.pid in r.stderr and "qv-squatter" in r.stderr,
              "port taken: the message names the program holding 127.0.0.1:21 (pid %d)" % squatter.pid)
        check(seen is None, "port taken: the program is not started")
    finally:
        squatter.stdin.close()
        squatter.wait()
finally:
    shutil.rmtree(work)


def wine_clock(user_run):
    """The time of day a Windows program sees, in minutes after midnight."""
    env = dict(os.environ, TZ=ZONE)
    env.pop("QV_USER_RUN", None)
    if user_run:
        env["QV_USER_RUN"] = "1"
    out = subprocess.run([args.wine, "cmd", "/c", "echo", "%TIME%"], env=env, capture_output=True, text=True,
                         timeout=120).stdout
    m = re.search(r"(\d+):(\d\d)(?::\d\d)?\s*([AP]M)?", out)
    if not m:
        return None, out
    hour, minute, half = int(m.group(1)), int(m.group(2)), m.group(3)
    if half:
        hour = hour % 12 + (12 if half == "PM" else 0)
    return hour * 60 + minute, out


for user_run, zone in ((False, "UTC"), (True, ZONE)):
    got, out = wine_clock(user_run)
    now = datetime.datetime.now(zoneinfo.ZoneInfo(zone))
    want = now.hour * 60 + now.minute
    near = got is not None and min((got - want) % 1440, (want - got) % 1440) <= 2
    check(near, "Wine with TZ=%s%s shows %s time: %r" % (ZONE, " as a user run" if user_run else "", zone, out))

sys.exit(check.finish())
