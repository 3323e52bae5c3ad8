"""The acceptance run: the real Quorvel.exe in a fresh Wine prefix, inside
Wine's virtual desktop, driven only from outside as a user drives it
(windows found by caption, controls by their text, class or order; clicks
and typing sent as the mouse and keyboard send them, through the remote
control tests/acceptance/QvRemote.cpp), against a local FTP server on
127.0.0.1:21. Each step writes a picture into build/screenshots/acceptance/.

The steps that need the server (the scheduled session, whose archives are
checked on the server and then burned as the recovery CD) run with
QV_ACCEPT_SCHEDULE=1. The server address is the build's, so such a run needs
port 21 of 127.0.0.1 for itself: it takes /tmp/qv-net.lock unless
QV_NET_LOCKED says its caller holds it. Without them the CD is written here
from the format descriptions, and no server and no lock are needed.
"""
import argparse
import fcntl
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "sessions"))
sys.path.insert(0, os.path.join(HERE, "..", "engine", "cipher"))
import cipher_ref  # noqa: E402
import modelfmt as F  # noqa: E402
import qvpeers  # noqa: E402
from qvremote import Remote  # noqa: E402
import session_e2e  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--wine", required=True)
ap.add_argument("--bin", required=True)
args = ap.parse_args()

SOURCE = os.environ.get("QV_SOURCE_DIR", os.path.abspath(os.path.join(HERE, "..", "..")))
SHOTS = os.environ.get("QV_ACCEPT_SHOTS") or os.path.join(SOURCE, "build", "screenshots", "acceptance")
WINESERVER = "/usr/lib/wine/wineserver"
PRODUCT = "Quorvel"
USER, ACCOUNT_PW = "tester", "acctpw7"
ENC_PW = "encsecret9"
CD_LETTER = "r"
# The scheduled session joins the run once it has passed here against the server.
SCHEDULED_SESSION_CHECKED = bool(os.environ.get("QV_ACCEPT_SCHEDULE"))
MAIN_HIDDEN = "any:%s@QvForm" % PRODUCT   # the main window, also while only the tray icon shows
failures = []
done_steps = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return cond


class Machine:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="qvaccept")
        self.prefix = os.path.join(self.tmp, "prefix")
        self.pf = os.path.join(self.tmp, "Program Files", PRODUCT)
        os.makedirs(self.pf)
        shutil.copy2(os.path.join(args.bin, "Quorvel.exe"), self.pf)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")
        self.env.pop("QV_TEST_MESSAGE_LOG", None)
        self.peers = qvpeers.Peers()
        self.program = None
        self.remote = None
        self.shot = 0
        shutil.rmtree(SHOTS, ignore_errors=True)
        os.makedirs(SHOTS)

    def wine(self, *argv, **kw):
        # No pipes: the wineserver and the services a start leaves running would hold them open.
        return subprocess.run([args.wine] + list(argv), env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=kw.get("timeout", 300))

    def set_up_prefix(self):
        os.makedirs(self.prefix)
        subprocess.run([WINESERVER, "-p"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wine("cmd", "/c", "exit", timeout=600)   # the fresh prefix is made here
        # The faces the windows ask for, as in every prefix of the tools.
        subprocess.run([os.path.join(os.path.dirname(os.path.abspath(args.wine)), "prefix.sh")], env=self.env,
                       stdin=subprocess.DEVNULL, check=True, timeout=600)
        # Every program of this prefix runs in one virtual desktop with a taskbar.
        self.wine("reg", "add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d", PRODUCT, "/f")
        self.wine("reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", PRODUCT, "/d", "1024x768", "/f")
        self.wine("reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", CD_LETTER + ":", "/d", "cdrom", "/f")

    def map_drive(self, letter, target):
        link = os.path.join(self.prefix, "dosdevices", letter + ":")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(target, link)

    def start_program(self):
        self.program = subprocess.Popen(
            [args.wine, "explorer", "/desktop=%s,1024x768" % PRODUCT, os.path.join(self.pf, "Quorvel.exe")],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.remote = Remote(args.wine, os.path.join(args.bin, "tests", "qv_remote.exe"), self.env)

    def program_running(self):
        """A Quorvel.exe process of this prefix (the desktop itself may outlive it)."""
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                cmd = open("/proc/%s/cmdline" % pid, "rb").read()
                if b"Quorvel.exe" not in cmd or b"explorer" in cmd:
                    continue
                env = open("/proc/%s/environ" % pid, "rb").read()
            except OSError:
                continue
            if ("WINEPREFIX=%s" % self.prefix).encode() in env.split(b"\0"):
                return True
        return False

    def screenshot(self, name):
        self.shot += 1
        path = os.path.join(SHOTS, "%02d-%s.png" % (self.shot, name))
        subprocess.run(["import", "-window", "root", path], capture_output=True)
        return path

    def close(self):
        if self.remote:
            self.remote.close()
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        self.peers.close()
        for root, dirs, files in os.walk(self.tmp):
            for d in dirs:
                p = os.path.join(root, d)
                if not os.path.islink(p):
                    os.chmod(p, 0o755)
            for f in files:
                p = os.path.join(root, f)
                if not os.path.islink(p):
                    os.chmod(p, 0o644)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def log(self):
        p = os.path.join(self.pf, "backup.log")
        return open(p, "rb").read().decode("latin-1") if os.path.exists(p) else ""


def step(name):
    def wrap(fn):
        def run(m):
            print("== step", name, flush=True)
            try:
                fn(m)
                done_steps.append(name)
            except Skip:
                raise
            except Exception as ex:
                check(False, "step %s: %s" % (name, ex))
                print("windows:", m.remote.do("windows") if m.remote else "-", flush=True)
                m.screenshot(name + "-failed")
                raise
        run.__name__ = fn.__name__
        return run
    return wrap


def wait_until(cond, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        if cond():
            return True
        time.sleep(0.2)
    raise RuntimeError("timed out: " + what)


def answer_box(m, expect_text=None, button="OK", seconds=20):
    r = m.remote
    end = time.time() + seconds
    while time.time() < end:
        texts = r.do("boxtext", "class:#32770")
        if texts.startswith("ok"):
            shown = texts[3:].split("\t")
            if expect_text is not None:
                check(any(expect_text in t for t in shown), "message box says %r: %s" % (expect_text, shown))
            m.screenshot("message")
            r.must("click", "class:#32770", button)
            return shown
        time.sleep(0.2)
    raise RuntimeError("no message box")


# ---- the fixture tree and the CD ---------------------------------------------

def fixture_tree(m):
    """The user's files, behind drive U: as a user's data drive."""
    home = os.path.join(m.tmp, "userdata")
    files = {
        "Docs\\letter.txt": b"Dear reader,\r\nthis is a letter.\r\n" * 30,
        "Docs\\data.bin": qvpeers.fixture_bytes(),
        "Docs\\Sub\\notes.txt": b"notes\r\n" * 10,
    }
    for rel, data in files.items():
        p = os.path.join(home, *rel.split("\\"))
        os.makedirs(os.path.dirname(p), exist_ok=True)
        open(p, "wb").write(data)
    m.map_drive("u", home)
    return home, files


def written_cd(m, files):
    """A recovery CD laid out as the server's profile folder: the profile and
    each version's enciphered archive under its tag, all read-only."""
    cd = os.path.join(m.tmp, "cdrom")
    folder = os.path.join(cd, "Work")
    os.makedirs(folder)
    history = []
    key = cipher_ref.qmd_key(ENC_PW.encode("latin-1"), 16)
    for i, (rel, data) in enumerate(sorted(files.items())):
        tag = "20261201093000%d" % i
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(rel.replace("\\", "/"), data)
        open(os.path.join(folder, tag), "wb").write(cipher_ref.encrypt_archive(key, 1, b.getvalue()))
        history.append(("U:\\" + rel, len(data), F.dos_time(2026, 12, 1, 9, 30), tag))
    open(os.path.join(folder, "Work.bup"), "wb").write(
        F.profile(102, "from the CD", filters=[("All", ["*.*"])], history=history))
    for f in os.listdir(folder):
        os.chmod(os.path.join(folder, f), 0o444)
    m.map_drive(CD_LETTER, cd)
    return folder


# ---- the steps ---------------------------------------------------------------

@step("first-start")
def first_start(m):
    r = m.remote
    # The program starts as a tray icon only: its main window exists, hidden.
    r.must("wait", MAIN_HIDDEN, 90)
    check(r.do("wait", PRODUCT, 1) != "ok", "no window shown at start")
    time.sleep(1)
    m.screenshot("tray-icon")
    # A left click on the tray icon: the shell's callback message to the window.
    r.must("post", MAIN_HIDDEN, 0x8000 + 0xB0, 0, 0x0202)
    r.must("wait", PRODUCT, 20)
    state = r.must("state", PRODUCT, "Register with " + PRODUCT)[0]
    check(state.startswith("visible enabled"), "the sign-up button shows on a first start: %s" % state)
    m.screenshot("start-page-sign-up")



def confirm_password(m, password):
    r = m.remote
    r.must("wait", "Password Verification", 20)
    r.must("type", "Password Verification", "class:Edit#0", password)
    m.screenshot("password-again")
    r.must("click", "Password Verification", "OK")
    r.must("gone", "Password Verification", 20)


def no_box(m):
    """A message box the program showed instead of going on is a failure."""
    answer = m.remote.do("boxtext", "class:#32770")
    if answer.startswith("ok"):
        m.screenshot("unexpected-message")
        m.remote.do("click", "class:#32770", "OK")
        raise RuntimeError("the program said: %s" % answer[3:])


@step("settings")
def settings(m):
    r = m.remote
    r.must("click", PRODUCT, "Setup / Backup Now!")
    r.must("click", PRODUCT, "Configure Internet Connection  ")
    time.sleep(0.5)
    # Connection: the local network instead of the modem a first start offers.
    r.must("click", PRODUCT, "Network (LANs or other modems such as cable, xDSL, ISDN.)")
    m.screenshot("connection-page")
    r.must("click", PRODUCT, "Save Changes")
    time.sleep(0.5)
    no_box(m)
    r.must("click", PRODUCT, "Go To Next Step")
    time.sleep(0.5)
    # Account.
    r.must("type", PRODUCT, "class:Edit#0", USER)
    r.must("type", PRODUCT, "class:Edit#1", ACCOUNT_PW)
    m.screenshot("account-page")
    r.must("click", PRODUCT, "Save Changes")
    confirm_password(m, ACCOUNT_PW)
    no_box(m)
    r.must("click", PRODUCT, "Go To Next Step")
    time.sleep(0.5)
    # Encryption.
    r.must("click", PRODUCT, "High security (128-bit encryption of data).")
    r.must("type", PRODUCT, "class:Edit#0", ENC_PW)
    m.screenshot("encryption-page")
    r.must("click", PRODUCT, "Save Changes")
    confirm_password(m, ENC_PW)
    no_box(m)
    m.screenshot("settings-saved")


@step("profile")
def profile(m):
    r = m.remote
    r.must("click", PRODUCT, "Go To Next Step")
    time.sleep(0.5)
    r.must("click", PRODUCT, "Create A New Profile")
    r.must("wait", "New Profile", 20)
    r.must("type", "New Profile", "class:Edit#0", "Work")
    m.screenshot("new-profile")
    r.must("click", "New Profile", "OK")
    r.must("gone", "New Profile", 20)
    no_box(m)
    r.must("click", PRODUCT, "Go To Next Step")
    time.sleep(0.5)
    r.must("click", PRODUCT, "Edit Profile")
    editor = "Editing Profile 'Work'"
    r.must("wait", editor, 20)
    # The user's data drive, its folder Docs with every file and sub-folder.
    r.must("chars", editor, "class:ComboBox#0", "U")
    time.sleep(1)
    tree = "class:SysTreeView32#0"
    r.must("key", editor, tree, 0x24)   # Home: the drive
    r.must("key", editor, tree, 0x6B)   # + : open it
    time.sleep(1)
    r.must("key", editor, tree, 0x28)   # Down: Docs
    time.sleep(1)
    r.must("clickat", editor, "class:ListBox#0", 7, 8)   # the first filter's check box
    time.sleep(0.5)
    if r.must("state", editor, "Apply filter to sub-folders")[0].split()[2] != "checked":
        r.must("click", editor, "Apply filter to sub-folders")
    time.sleep(0.5)
    m.screenshot("profile-editor")
    r.must("click", editor, "&Save Changes")
    r.must("gone", editor, 20)
    no_box(m)
    bup = os.path.join(m.pf, "Work.bup")
    wait_until(lambda: os.path.exists(bup), 20, "Work.bup saved")
    prof = F.read_profile(open(bup, "rb").read())
    check(any(d[0] == "U:\\Docs" for d in prof["dirs"]), "the profile holds U:\\Docs: %s" % prof["dirs"])
    m.screenshot("profile-saved")


@step("scheduled-session")
def scheduled_session(m):
    r = m.remote
    r.must("click", PRODUCT, "Set Automatic Backup")
    r.must("click", PRODUCT, "Set Automatic Backup Schedule ")
    time.sleep(0.5)
    now = time.gmtime()   # the program's clock is UTC (tools/wine.sh)
    start = (now.tm_hour * 60 + now.tm_min - 1) % 1440
    r.must("chars", PRODUCT, "class:ComboBox#0", "W")   # the profile Work
    r.must("chars", PRODUCT, "class:ComboBox#1", "D")   # Daily
    r.must("type", PRODUCT, "class:Edit#0", str(start))
    r.must("click", PRODUCT, "check#0")
    time.sleep(0.5)
    m.screenshot("schedule-page")
    r.must("click", PRODUCT, "Save Changes")
    time.sleep(0.5)
    no_box(m)
    # Leave the window: the session runs by itself from the tray.
    r.must("click", PRODUCT, "X")
    r.must("gone", PRODUCT, 10)
    server = os.path.join(m.ftp_home, "Work")
    wait_until(lambda: os.path.isdir(server) and len(tags_in(server)) == len(m.files), 240,
               "the scheduled session's archives on the server")
    m.screenshot("scheduled-session")
    wait_until(lambda: "Automatic Backup session for the profile:    Work" in m.log(), 120, "its summary")
    wait_until(lambda: os.path.exists(os.path.join(server, "Work.bup")), 60, "the profile on the server")
    check("  %d out of %d new/changed files were successfully backed up." % (len(m.files), len(m.files)) in m.log(),
          "every file backed up: %s" % m.log()[-600:])
    check_server(m, server)
    m.screenshot("after-scheduled-session")


def tags_in(folder):
    return [n for n in os.listdir(folder) if n.isdigit() and len(n) >= 15]


def check_server(m, server):
    """Every archive on the server deciphers with the password and holds one
    file, byte for byte the user's."""
    key = cipher_ref.qmd_key(ENC_PW.encode("latin-1"), 16)
    found = {}
    for tag in tags_in(server):
        plain = cipher_ref.decrypt_archive(key, 1, open(os.path.join(server, tag), "rb").read())
        if not check(plain is not None, "archive %s deciphers" % tag):
            continue
        z = zipfile.ZipFile(io.BytesIO(plain))
        names = z.namelist()
        check(len(names) == 1 and z.testzip() is None, "archive %s holds one sound entry: %s" % (tag, names))
        found[names[0]] = z.read(names[0])
    for rel, data in m.files.items():
        check(found.get(rel.replace("\\", "/")) == data, "the server holds %s byte for byte" % rel)


@step("cd-recovery")
def cd_recovery(m):
    r = m.remote
    home, files = m.home, m.files
    server = os.path.join(m.ftp_home, "Work")
    if os.path.exists(os.path.join(server, "Work.bup")):
        # The recovery CD is the server's profile folder burned as it stands.
        cd = os.path.join(m.tmp, "cdrom-from-server")
        shutil.copytree(server, os.path.join(cd, "Work"))
        for f in os.listdir(os.path.join(cd, "Work")):
            os.chmod(os.path.join(cd, "Work", f), 0o444)
        m.map_drive(CD_LETTER, cd)
    for rel in files:   # the user's files are damaged: the CD brings them back
        p = os.path.join(home, *rel.split("\\"))
        open(p, "wb").write(b"damaged")
    # Right click on the tray icon, then "Recover From CD-ROM".
    r.must("post", MAIN_HIDDEN, 0x8000 + 0xB0, 0, 0x0205)
    wait_until(lambda: r.do("wait", "class:#32768", 0.2) == "ok", 20, "the tray menu")
    m.screenshot("tray-menu")
    r.must("menu", 1)
    r.must("wait", "Recovery From CDROM", 20)
    m.screenshot("cd-form")
    f = "Recovery From CDROM"
    r.must("click", f, "Select a Profile ")
    r.must("wait", "Ostrane", 20)
    r.must("type", "Ostrane", "id:1148 > class:Edit", "%s:\\Work\\Work.bup" % CD_LETTER.upper())
    m.screenshot("cd-open-dialog")
    r.must("click", "Ostrane", "&Open")
    r.must("gone", "Ostrane", 20)
    wait_until(lambda: r.must("text", f, "class:Edit#0")[0] == "Work", 20, "the profile name shown")
    r.must("click", f, "Decryption Required")
    r.must("type", f, "class:Edit#1", ENC_PW)
    r.must("click", f, "Verify Password")
    m.screenshot("cd-password")
    r.must("wait", "Password Verification", 20)
    r.must("type", "Password Verification", "class:Edit#0", ENC_PW)
    r.must("click", "Password Verification", "OK")
    r.must("gone", "Password Verification", 20)
    r.must("click", f, "Select Files")
    r.must("wait", "Recover Backed Up Files", 20)
    # Every version: the tree's first folder, then "Select All ".
    r.must("clickat", "Recover Backed Up Files", "class:SysTreeView32", 40, 9)
    time.sleep(0.5)
    r.must("click", "Recover Backed Up Files", "Select All ")
    m.screenshot("cd-versions")
    r.must("click", "Recover Backed Up Files", "&Accept Selection")
    r.must("gone", "Recover Backed Up Files", 20)
    r.must("click", f, "Recover Now!")
    wait_until(lambda: r.must("state", f, "Recover Now!")[0].endswith("disabled unchecked") and
               r.must("state", f, "OK")[0].startswith("visible"), 120, "the CD run to end")
    m.screenshot("cd-done")
    r.must("click", f, "OK")
    r.must("gone", f, 20)
    for rel, data in files.items():
        p = os.path.join(home, *rel.split("\\"))
        check(open(p, "rb").read() == data, "CD recovery brought back %s byte for byte" % rel)
    check("Recovery from CDROM for the profile:    Work," in m.log(), "the CD summary in backup.log")


class Skip(Exception):
    pass


@step("view-log")
def view_log(m):
    r = m.remote
    r.must("post", MAIN_HIDDEN, 0x8000 + 0xB0, 0, 0x0205)
    wait_until(lambda: r.do("wait", "class:#32768", 0.2) == "ok", 20, "the tray menu")
    r.must("menu", 2)   # "View Log File"
    r.must("wait", "Activity Log", 20)
    time.sleep(1)
    shown = r.must("text", "Activity Log", "class:Edit#0")[0]
    for line in ("Recovery from CDROM for the profile:    Work,",
                 "  %d out of %d new/changed files were successfully recovered." % (len(m.files), len(m.files))):
        check(line in shown, "the log viewer shows %r" % line)
    m.screenshot("log-viewer")
    r.must("click", "Activity Log", "Finished Viewing")
    r.must("gone", "Activity Log", 20)


@step("exit")
def exit_from_tray(m):
    r = m.remote
    # Hide the window with "X" first, as a user leaves it, then Exit from the tray menu.
    r.do("click", PRODUCT, "X")
    r.must("post", MAIN_HIDDEN, 0x8000 + 0xB0, 0, 0x0205)
    wait_until(lambda: r.do("wait", "class:#32768", 0.2) == "ok", 20, "the tray menu")
    m.screenshot("tray-menu-exit")
    r.must("menu", 3)
    answer_box(m, "Goodbye")   # the profile editor's farewell as the forms are freed
    r.must("gone", MAIN_HIDDEN, 30)
    wait_until(lambda: not m.program_running(), 30, "the program to end")
    time.sleep(1)
    m.screenshot("after-exit")


def main():
    # QV_ACCEPT_UPTO=<step> ends the run after that step; a run that ends
    # before the server is needed starts none and needs no lock.
    upto = os.environ.get("QV_ACCEPT_UPTO", "")
    # QV_ACCEPT_OFFLINE=1 leaves out the scheduled session and its server.
    offline = (upto in ("first_start", "settings", "profile") or bool(os.environ.get("QV_ACCEPT_OFFLINE")) or
               not SCHEDULED_SESSION_CHECKED)
    lock = None
    if not offline and not os.environ.get("QV_NET_LOCKED"):
        lock = open("/tmp/qv-net.lock", "a")
        fcntl.flock(lock, fcntl.LOCK_EX)
    m = Machine()
    skipped = []
    try:
        m.set_up_prefix()
        m.home, m.files = fixture_tree(m)
        written_cd(m, m.files)
        m.ftp_home = os.path.join(m.tmp, "ftp")
        os.makedirs(m.ftp_home)
        proc = None if offline else m.peers.start([session_e2e.PY, os.path.join(HERE, "..", "sessions", "session_ftp.py"), "--addr",
                              "127.0.0.1", "--home", m.ftp_home, "--user", USER, "--password", ACCOUNT_PW],
                             "127.0.0.1", 21)
        if proc:
            session_e2e.require_own_listener(proc, "127.0.0.1", 21)
        m.start_program()
        steps = [first_start, settings, profile, scheduled_session, cd_recovery, view_log, exit_from_tray]
        if offline:
            steps.remove(scheduled_session)
        for s in steps:
            if upto and s.__name__ == "exit_from_tray":
                break
            try:
                s(m)
                if s.__name__ == upto:
                    break
            except Skip as why:
                skipped.append("%s: %s" % (s.__name__, why))
                print("SKIPPED", s.__name__, "-", why, flush=True)
                # leave the step's windows as a user would
                m.remote.do("click", "Recovery From CDROM", "OK")
            except Exception:
                break
    finally:
        m.close()
        if lock:
            lock.close()
    print("steps done:", ", ".join(done_steps))
    for s in skipped:
        print("step not on main yet:", s)
    if failures:
        print("\n".join(["", "FAILURES:"] + failures))
        sys.exit(1)
    print("acceptance run passed")


main()
