"""Runs every case of the automatic-runner program from a program folder of its own, and the
timer-started backup against a local FTP server (pyftpdlib), whose archives unzip checks."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import gtest_run  # noqa: E402
import session_e2e as e2e  # noqa: E402

args = e2e.qvpeers.driver_args()
failures = []
ADDR = e2e.host("127.0.0.71")
CASES = ["TimeTexts", "UpDownWrapsThroughTheDay", "ScheduleSaveAndCancel", "ScheduleSaveRefusesBadTimes",
         "RefusalsAreLoggedNotShown", "TimerTicksQueueDueSessions", "WaitsForItsOwnDialogAndTheDownload",
         "ATickThatFailsIsLoggedAndTheTimerGoesOn", "TheMainWindowWaitsForARunningSession",
         "AnUnreadFilterListIsReadAgainBeforeARun"]


def run(s, case, **env):
    e = dict(os.environ)
    e.update({k: str(v) for k, v in env.items()})
    r = subprocess.run([args.wine, s.exe, "--gtest_filter=AutoRunner." + case], env=e, capture_output=True,
                       text=True, errors="replace", timeout=600)
    ok = gtest_run.passed(r.returncode, r.stdout, "AutoRunner." + case)
    if not ok:
        sys.stdout.write(r.stdout[-6000:] + r.stderr[-2000:])
    return ok, r.stdout


for case in CASES:
    s = e2e.Session(args)
    try:
        ok, _ = run(s, case)
        s.check(ok, case)
    finally:
        failures.extend(s.failures)
        s.close()

s = e2e.Session(args)
try:
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home)
    files, paths = s.standard_tree()
    ok, out = run(s, "TimerStartedBackupWhileADialogIsOpen", QV_HOST=ADDR, QV_USER="alice", QV_PASS="secret",
                  QV_FILES=";".join(paths))
    s.check(ok, "timer-started backup")
    tags = [l.split()[1] for l in out.splitlines() if l.startswith("VERSION ")]
    print("timer-started backup uploaded:", tags)
    folder = os.path.join(home, e2e.PROFILE)
    held = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    s.check(len(tags) == len(files) and set(tags) <= held, "the server holds every version: %s" % sorted(held))
    s.check({"Docs.bup", "filt.list"} <= held, "and the profile and filter copies")
    for t in tags:
        r = subprocess.run(["unzip", "-t", os.path.join(folder, t)], capture_output=True, text=True)
        s.check(r.returncode == 0, "unzip -t accepts %s: %s" % (t, r.stdout[-300:]))
finally:
    failures.extend(s.failures)
    s.close()

# The proxy settings of the connection page through each firewall and the FTP proxy.
SOCKS_USER, SOCKS_PASSWORD = "qvsocks", "socks-pw-1"
PROXY_USER, PROXY_PASSWORD = "qvproxy", "proxypw1"
TINY = e2e.host("127.0.0.72")
FTPPROXY = e2e.host("127.0.0.73")
SERVER = e2e.host("127.0.0.74")
peers = e2e.qvpeers.Peers()
try:
    home = os.path.join(peers.path("proxyhome"))
    os.makedirs(home, exist_ok=True)
    server = None
    peers.dante(10871)
    e2e.qvpeers.ensure_system_user(SOCKS_USER, SOCKS_PASSWORD)
    peers.dante(10872, method="username")
    peers.tinyproxy(TINY, 8888, PROXY_USER, PROXY_PASSWORD)
    peers.ftp_proxy(FTPPROXY, 2121)
    proxies = [
        ("socks4", dict(QV_FW_TYPE=2, QV_FW_HOST="127.0.0.1", QV_FW_PORT=10871, QV_FW_USER="qv")),
        ("socks5", dict(QV_FW_TYPE=3, QV_FW_HOST="127.0.0.1", QV_FW_PORT=10871)),
        ("socks5 user", dict(QV_FW_TYPE=3, QV_FW_HOST="127.0.0.1", QV_FW_PORT=10872, QV_FW_USER=SOCKS_USER,
                             QV_FW_PASS=SOCKS_PASSWORD)),
        ("http tunnel", dict(QV_FW_TYPE=1, QV_FW_HOST=TINY, QV_FW_PORT=8888, QV_FW_USER=PROXY_USER,
                             QV_FW_PASS=PROXY_PASSWORD)),
        ("ftp-proxy", dict(QV_FW_TYPE=0, QV_FW_HOST=FTPPROXY, QV_FW_PORT=2121, QV_FW_DIRECT=1)),
    ]
    for name, env in proxies:
        s = e2e.Session(args)
        try:
            h = os.path.join(s.tmp, "home")
            s.pyftpd(SERVER, h)
            files, paths = s.standard_tree()
            ok, out = run(s, "ProxyFromTheConnectionPageCarriesABackup", QV_HOST=SERVER, QV_USER="alice",
                          QV_PASS="secret", QV_FILES=";".join(paths), **env)
            s.check(ok, name + ": backup through the proxy")
            tags = [l.split()[1] for l in out.splitlines() if l.startswith("VERSION ")]
            folder = os.path.join(h, e2e.PROFILE)
            held = set(os.listdir(folder)) if os.path.isdir(folder) else set()
            s.check(len(tags) == len(files) and set(tags) <= held, name + ": the server holds every version")
            for t in tags:
                r = subprocess.run(["unzip", "-t", os.path.join(folder, t)], capture_output=True, text=True)
                s.check(r.returncode == 0, "%s: unzip -t accepts %s" % (name, t))
            print("%s: uploaded %d versions" % (name, len(tags)))
        finally:
            failures.extend(s.failures)
            s.close()
finally:
    peers.close()

print("FAILURES:", failures if failures else "none")
sys.exit(1 if failures else 0)
