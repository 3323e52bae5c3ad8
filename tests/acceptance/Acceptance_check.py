"""The acceptance run: the real Quorvel.exe in a fresh Wine prefix, inside
Wine's virtual desktop, driven only from outside as a user drives it
(windows found by caption, controls by their text, class or order; clicks
and typing sent as the mouse and keyboard send them, through the remote
control tests/acceptance/QvRemote.cpp), against a local FTP server on
127.0.0.1:21. Each step writes a picture into build/screenshots/acceptance/.

The steps: first start, the settings pages, a profile made in the editor,
"Backup Now!" (its archives on the server deciphered and unzipped here), a
scheduled session that runs by itself, a recovery of chosen versions to an
alternate folder, a recovery from a CD burned from the server's profile
folder, the log viewer, Exit.

The server address is the build's, so the run needs port 21 of 127.0.0.1 for
itself: from "Backup Now!" on it holds /tmp/qv-net.lock (unless QV_NET_LOCKED
says its caller holds it), until the program and every wine process of its
prefix have ended. QV_ACCEPT_OFFLINE=1 leaves out the steps with the server
(the CD is then written here from the format descriptions); QV_ACCEPT_UPTO=<step>
ends the run after that step.
"""
import argparse
import fcntl
import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import cipher_ref  # noqa: E402
import modelfmt as F  # noqa: E402
import qvpeers  # noqa: E402
from qvremote import Checks, Remote  # noqa: E402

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
MAIN_HIDDEN = "any:%s@QvForm" % PRODUCT   # the main window, also while only the tray icon shows
check = Checks()
done_steps = []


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

def shows(m, caption, spec, seconds=30):
    """Until the control shows (a page has come up)."""
    m.remote.must("show", caption, spec, seconds)


def hides(m, caption, spec, seconds=30):
    wait_until(lambda: not m.remote.do("state", caption, spec).startswith("ok"), seconds, "%s hidden" % spec)


def reaches(m, caption, spec, words, seconds=30):
    """Until the control's state holds every word ("enabled", "checked", ...)."""
    wait_until(lambda: set(words.split()) <= set(m.remote.must("state", caption, spec)[0].split()), seconds,
               "%s %s" % (spec, words))


def reads(m, caption, spec, text, seconds=30):
    wait_until(lambda: m.remote.must("text", caption, spec)[0] == text, seconds, "%s reads %r" % (spec, text))


@step("first-start")
def first_start(m):
    r = m.remote
    # The program starts as a tray icon only: its main window exists, hidden.
    r.must("wait", MAIN_HIDDEN, 90)
    check(r.do("wait", PRODUCT, 1) != "ok", "no window shown at start")
    m.screenshot("tray-icon")
    # A left click on the tray icon: the shell's callback message to the window.
    r.must("post", MAIN_HIDDEN, 0x8000 + 0xB0, 0, 0x0202)
    r.must("wait", PRODUCT, 20)
    shows(m, PRODUCT, "Register with " + PRODUCT)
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


def save_page(m, password=None):
    """"Save Changes" on the page shown (the password asked once more), until the page has left
    its edit state."""
    m.remote.must("click", PRODUCT, "Save Changes")
    if password is not None:
        confirm_password(m, password)
    hides(m, PRODUCT, "Save Changes")
    no_box(m)


def next_step(m, shown_then):
    m.remote.must("click", PRODUCT, "Go To Next Step")
    shows(m, PRODUCT, shown_then)


@step("settings")
def settings(m):
    r = m.remote
    r.must("click", PRODUCT, "Setup / Backup Now!")
    shows(m, PRODUCT, "Configure Internet Connection  ")
    r.must("click", PRODUCT, "Configure Internet Connection  ")
    lan = "Network (LANs or other modems such as cable, xDSL, ISDN.)"
    shows(m, PRODUCT, lan)
    # Connection: the local network instead of the modem a first start offers.
    r.must("click", PRODUCT, lan)
    reaches(m, PRODUCT, lan, "checked")
    shows(m, PRODUCT, "Save Changes")
    m.screenshot("connection-page")
    save_page(m)
    next_step(m, "User Name")
    # Account.
    r.must("type", PRODUCT, "class:Edit#0", USER)
    r.must("type", PRODUCT, "class:Edit#1", ACCOUNT_PW)
    reads(m, PRODUCT, "class:Edit#1", ACCOUNT_PW)
    m.screenshot("account-page")
    save_page(m, ACCOUNT_PW)
    next_step(m, "Enter a password for data encryption.")
    # Encryption.
    r.must("click", PRODUCT, "High security (128-bit encryption of data).")
    r.must("type", PRODUCT, "class:Edit#0", ENC_PW)
    reads(m, PRODUCT, "class:Edit#0", ENC_PW)
    m.screenshot("encryption-page")
    save_page(m, ENC_PW)
    m.screenshot("settings-saved")


@step("profile")
def profile(m):
    r = m.remote
    next_step(m, "Create A New Profile")
    r.must("click", PRODUCT, "Create A New Profile")
    r.must("wait", "New Profile", 20)
    r.must("type", "New Profile", "class:Edit#0", "Work")
    reads(m, "New Profile", "class:Edit#0", "Work")
    m.screenshot("new-profile")
    r.must("click", "New Profile", "OK")
    r.must("gone", "New Profile", 20)
    no_box(m)
    reads(m, PRODUCT, "class:Edit#3", "Work")   # "Profile Selected", after the three recent ones
    next_step(m, "Edit Profile")
    r.must("click", PRODUCT, "Edit Profile")
    editor = "Editing Profile 'Work'"
    r.must("wait", editor, 20)
    # The user's data drive, its folder Docs with every file and sub-folder.
    r.must("chars", editor, "class:ComboBox#0", "U")
    wait_until(lambda: r.must("text", editor, "class:ComboBox#0")[0].upper().startswith("U:"), 30, "drive U: chosen")
    tree = "class:SysTreeView32#0"
    # The drive's node, whatever it reads, then its folder Docs.
    wait_until(lambda: r.do("treeclick", editor, tree, "*\\Docs") == "ok", 60, "the folder Docs chosen in the tree")
    filters = "class:ListBox#0"
    reaches(m, editor, filters, "enabled")
    r.must("clickat", editor, filters, 7, 8)   # the first filter's check box
    box = "Apply filter to sub-folders"
    reaches(m, editor, box, "enabled")
    if "checked" not in r.must("state", editor, box)[0].split():
        r.must("click", editor, box)
    reaches(m, editor, box, "checked")
    m.screenshot("profile-editor")
    r.must("click", editor, "&Save Changes")
    r.must("gone", editor, 20)
    no_box(m)
    bup = os.path.join(m.pf, "Work.bup")
    wait_until(lambda: os.path.exists(bup), 20, "Work.bup saved")
    prof = F.read_profile(open(bup, "rb").read())
    check(any(d[0] == "U:\\Docs" for d in prof["dirs"]), "the profile holds U:\\Docs: %s" % prof["dirs"])
    m.screenshot("profile-saved")


def tags_in(folder):
    return sorted(n for n in os.listdir(folder) if n.isdigit() and len(n) >= 15) if os.path.isdir(folder) else []


def server_archives(m, server):
    """Every archive on the server, deciphered with the password: its tag's one entry, name
    and bytes. An archive that does not decipher or does not hold one sound entry fails."""
    key = cipher_ref.qmd_key(ENC_PW.encode("latin-1"), 16)
    found = {}
    for tag in tags_in(server):
        plain = cipher_ref.decrypt_archive(key, 1, open(os.path.join(server, tag), "rb").read())
        if not check(plain is not None, "archive %s deciphers" % tag):
            continue
        z = zipfile.ZipFile(io.BytesIO(plain))
        names = z.namelist()
        if check(len(names) == 1 and z.testzip() is None, "archive %s holds one sound entry: %s" % (tag, names)):
            found[tag] = (names[0].replace("/", "\\"), z.read(names[0]))
    return found


def server_folder(m):
    return os.path.join(m.ftp_home, "Work")


BACKUP_WINDOW = ("File Backup", "Backing up with Profile 'Work'")
RECOVERY_WINDOW = ("File Recover", "Recovering files from Profile 'Work'")


def session_over(m, captions, summary, before, shot, seconds=600):
    """Until the session window (its captions: before and during the run) has closed itself,
    its summary written: the picture shows it while it is seen, else the desktop after it."""
    r = m.remote
    seen = False
    end = time.time() + seconds
    while True:
        shown = any(r.do("wait", c, 0.05) == "ok" for c in captions)
        if shown and not seen:
            m.screenshot(shot)
            seen = True
        if not shown and m.log().count(summary) > before:
            break
        if time.time() > end:
            raise RuntimeError("the session window %r did not close with its summary" % captions[0])
    if not seen:
        m.screenshot(shot + "-done")
    # The main window is enabled again once the session's modal showing has returned.
    wait_until(lambda: r.must("top", MAIN_HIDDEN)[0].endswith(" enabled"), 60, "the session's end")


def run_session_window(m, button, captions, summary, shot):
    """A run started from the window: its session window comes up, works and closes itself."""
    before = m.log().count(summary)
    m.remote.must("click", PRODUCT, button)
    session_over(m, captions, summary, before, shot)
    no_box(m)


@step("backup-now")
def backup_now(m):
    r = m.remote
    next_step(m, "Backup Now!")
    m.screenshot("start-backup-page")
    run_session_window(m, "Backup Now!", BACKUP_WINDOW, "Manual Backup session for the profile:    Work",
                       "backup-window")
    server = server_folder(m)
    wait_until(lambda: os.path.exists(os.path.join(server, "Work.bup")), 60, "the profile on the server")
    check("  %d out of %d new/changed files were successfully backed up." % (len(m.files), len(m.files)) in m.log(),
          "every file backed up: %s" % m.log()[-600:])
    found = server_archives(m, server)
    check(sorted(found.values()) == sorted(m.files.items()),
          "the server holds one archive per file, each byte for byte the user's: %s" %
          sorted((t, n, len(d)) for t, (n, d) in found.items()))
    m.backed_up = found
    m.screenshot("after-backup")


def choose_in_list(m, caption, spec, key, text):
    """A drop-down list as the keyboard works it: Alt+Down opens it, key moves in it, Enter."""
    r = m.remote
    r.must("syskey", caption, spec, 0x28)
    r.must("key", caption, spec, key)
    r.must("key", caption, spec, 0x0D)
    reads(m, caption, spec, text)


@step("scheduled-session")
def scheduled_session(m):
    r = m.remote
    r.must("click", PRODUCT, "Set Automatic Backup")
    step_button = "Set Automatic Backup Schedule "
    shows(m, PRODUCT, step_button)
    r.must("click", PRODUCT, step_button)
    shows(m, PRODUCT, "Profile for Backup")
    before = set(tags_in(server_folder(m)))
    choose_in_list(m, PRODUCT, "class:ComboBox#0", 0x28, "Work")    # Down: the first profile
    choose_in_list(m, PRODUCT, "class:ComboBox#1", 0x23, "Daily")   # End: the last day, "Daily"
    # The start is this minute: the session is due from now for the next few minutes.
    now = time.gmtime()   # the program's clock is UTC (tools/wine.sh)
    r.must("type", PRODUCT, "class:Edit#0", str(now.tm_hour * 60 + now.tm_min))
    reads(m, PRODUCT, "class:Edit#0", str(now.tm_hour * 60 + now.tm_min))
    r.must("click", PRODUCT, "check#0")
    reaches(m, PRODUCT, "check#0", "checked")
    m.screenshot("schedule-page")
    save_page(m)
    # Leave the window: the session runs by itself from the tray.
    r.must("click", PRODUCT, "X")
    r.must("gone", PRODUCT, 20)
    m.screenshot("window-left")
    summary = "Automatic Backup session for the profile:    Work"
    session_over(m, BACKUP_WINDOW, summary, 0, "scheduled-session", 300)
    m.screenshot("after-scheduled-session")
    log = m.log()
    check("  1 out of 1 new/changed files were successfully backed up." in log[log.index(summary):],
          "the changed file backed up by the scheduled session: %s" % log[-600:])
    found = server_archives(m, server_folder(m))
    new = {t: v for t, v in found.items() if t not in before}
    rel = "Docs\\letter.txt"
    check(list(new.values()) == [(rel, m.files[rel])],
          "the scheduled session's archive holds the changed file byte for byte: %s" %
          [(t, n, len(d)) for t, (n, d) in new.items()])


ALT_LETTER = "v"
ALT_FOLDER = ALT_LETTER.upper() + ":\\Restored"


def choose_versions(m, dlg, picks):
    """In the version dialog: a folder's newest versions by "Select All ", or one file's
    version by a click on it. picks: ("all", tree path) or ("version", tree path, index)."""
    r = m.remote
    tree, versions = "class:SysTreeView32#0", "class:SysListView32#0"
    for pick in picks:
        r.must("treeclick", dlg, tree, pick[1])
        if pick[0] == "all":
            r.must("click", dlg, "Select All ")
        else:
            wait_until(lambda: len(r.must("lvitems", dlg, versions)) > pick[2], 30, "the versions of " + pick[1])
            r.must("lvclick", dlg, versions, pick[2])
            wait_until(lambda: r.must("lvitems", dlg, versions)[pick[2]].endswith("|checked"), 30,
                       "version %d of %s ticked" % (pick[2], pick[1]))


@step("recovery-to-folder")
def recovery_to_folder(m):
    """Chosen versions to an alternate folder through the recovery guide."""
    r = m.remote
    alt_disk = os.path.join(m.tmp, "altdisk")
    os.makedirs(alt_disk)
    m.map_drive(ALT_LETTER, alt_disk)
    if r.do("wait", PRODUCT, 1) != "ok":   # the window was left with "X": the tray brings it back
        r.must("post", MAIN_HIDDEN, 0x8000 + 0xB0, 0, 0x0202)
        r.must("wait", PRODUCT, 20)
    r.must("click", PRODUCT, "Recovery ")
    step_button = "Enter Recovery Encryption Settings "
    shows(m, PRODUCT, step_button)
    r.must("click", PRODUCT, step_button)
    shows(m, PRODUCT, "Enter the password that was used:")
    r.must("click", PRODUCT, "High security (128-bit encryption of data).")
    r.must("type", PRODUCT, "class:Edit#0", ENC_PW)
    reads(m, PRODUCT, "class:Edit#0", ENC_PW)
    m.screenshot("recovery-encryption")
    save_page(m, ENC_PW)
    next_step(m, "Download Profiles")
    r.must("clickat", PRODUCT, "class:ListBox#0", 20, 7)   # "Work", the only profile
    reads(m, PRODUCT, "class:Edit#3", "Work")
    m.screenshot("recovery-profile")
    next_step(m, "File Selector")
    dlg = "Recover Backed Up Files"
    r.must("click", PRODUCT, "File Selector")
    r.must("wait", dlg, 30)
    choose_versions(m, dlg, m.recovery_picks)
    m.screenshot("recovery-versions")
    r.must("click", dlg, "&Accept Selection")
    r.must("gone", dlg, 20)
    no_box(m)
    r.must("click", PRODUCT, "Alternate Folder")
    reaches(m, PRODUCT, "Alternate Folder", "checked")
    r.must("type", PRODUCT, "class:Edit#0", ALT_FOLDER)
    reads(m, PRODUCT, "class:Edit#0", ALT_FOLDER)
    m.screenshot("recovery-folder")
    next_step(m, "Recover Now!")
    reaches(m, PRODUCT, "Recover Now!", "enabled")
    m.screenshot("start-recovery-page")
    run_session_window(m, "Recover Now!", RECOVERY_WINDOW, "Recovery session for the profile:    Work,",
                       "recovery-window")
    want = m.recovery_expected
    for rel, data in want.items():
        p = os.path.join(alt_disk, "Restored", *rel.split("\\"))
        check(os.path.exists(p) and open(p, "rb").read() == data,
              "the chosen version of %s recovered to %s byte for byte" % (rel, ALT_FOLDER))
    got = sorted(os.path.relpath(os.path.join(d, f), os.path.join(alt_disk, "Restored"))
                 for d, _, fs in os.walk(alt_disk) for f in fs)
    check(len(got) == len(want), "only the chosen versions recovered: %s" % got)
    check("  %d out of %d new/changed files were successfully recovered." % (len(want), len(want)) in m.log(),
          "every chosen version recovered: %s" % m.log()[-600:])
    m.screenshot("after-recovery")


@step("cd-recovery")
def cd_recovery(m):
    r = m.remote
    home, files = m.home, m.files
    server = server_folder(m)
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
    open_tray_menu(m)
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
    reads(m, f, "class:Edit#0", "Work")
    r.must("click", f, "Decryption Required")
    reaches(m, f, "Decryption Required", "checked")
    r.must("type", f, "class:Edit#1", ENC_PW)
    reads(m, f, "class:Edit#1", ENC_PW)
    r.must("click", f, "Verify Password")
    m.screenshot("cd-password")
    r.must("wait", "Password Verification", 20)
    r.must("type", "Password Verification", "class:Edit#0", ENC_PW)
    r.must("click", "Password Verification", "OK")
    r.must("gone", "Password Verification", 20)
    r.must("click", f, "Select Files")
    dlg = "Recover Backed Up Files"
    r.must("wait", dlg, 20)
    # Every file's newest version: the tree's first folder, then "Select All ".
    choose_versions(m, dlg, [("all", "*")])
    m.screenshot("cd-versions")
    r.must("click", dlg, "&Accept Selection")
    r.must("gone", dlg, 20)
    r.must("click", f, "Recover Now!")
    wait_until(lambda: r.must("state", f, "Recover Now!")[0].endswith("disabled unchecked") and
               r.must("state", f, "OK")[0].startswith("visible"), 300, "the CD run to end")
    m.screenshot("cd-done")
    r.must("click", f, "OK")
    r.must("gone", f, 20)
    for rel, data in files.items():
        p = os.path.join(home, *rel.split("\\"))
        check(open(p, "rb").read() == data, "CD recovery brought back %s byte for byte" % rel)
    check("Recovery from CDROM for the profile:    Work," in m.log(), "the CD summary in backup.log")


def open_tray_menu(m):
    r = m.remote
    r.must("post", MAIN_HIDDEN, 0x8000 + 0xB0, 0, 0x0205)   # a right click on the tray icon
    wait_until(lambda: r.do("wait", "class:#32768", 0.2) == "ok", 20, "the tray menu")


@step("view-log")
def view_log(m):
    r = m.remote
    open_tray_menu(m)
    r.must("menu", 2)   # "View Log File"
    r.must("wait", "Activity Log", 20)
    lines = ("Recovery from CDROM for the profile:    Work,",
             "  %d out of %d new/changed files were successfully recovered." % (len(m.files), len(m.files)))
    wait_until(lambda: all(line in r.must("text", "Activity Log", "class:Edit#0")[0] for line in lines), 30,
               "the log viewer shows the CD recovery's summary")
    m.screenshot("log-viewer")
    r.must("click", "Activity Log", "Finished Viewing")
    r.must("gone", "Activity Log", 20)


@step("exit")
def exit_from_tray(m):
    r = m.remote
    # Hide the window with "X" first, as a user leaves it, then Exit from the tray menu.
    if r.do("wait", PRODUCT, 1) == "ok":
        r.must("click", PRODUCT, "X")
        r.must("gone", PRODUCT, 20)
    open_tray_menu(m)
    m.screenshot("tray-menu-exit")
    r.must("menu", 3)
    answer_box(m, "Goodbye")   # the profile editor's farewell as the forms are freed
    r.must("gone", MAIN_HIDDEN, 30)
    wait_until(lambda: not m.program_running(), 60, "the program to end")
    m.screenshot("after-exit")


def change_a_file(m):
    """The user edits a file after the first backup: the next session backs up that one."""
    rel = "Docs\\letter.txt"
    m.files[rel] = m.files[rel] + b"A second paragraph, written after the first backup.\r\n"
    open(os.path.join(m.home, *rel.split("\\")), "wb").write(m.files[rel])


def main():
    # QV_ACCEPT_UPTO=<step> ends the run after that step; a run that ends
    # before the server is needed starts none and needs no lock.
    upto = os.environ.get("QV_ACCEPT_UPTO", "")
    # QV_ACCEPT_OFFLINE=1 leaves out the steps with the server: the CD is then written here.
    offline = upto in ("first_start", "settings", "profile") or bool(os.environ.get("QV_ACCEPT_OFFLINE"))
    steps = [first_start, settings, profile]
    if not offline:
        steps += [backup_now, change_a_file, scheduled_session, recovery_to_folder]
    steps += [cd_recovery, view_log, exit_from_tray]
    lock = None
    # Stopped from outside, or past its own deadline (before ctest's time-out, which would
    # kill it without a chance to clean up): the clean-up below still ends the program.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped from outside"))

    def past_deadline(*_):
        raise RuntimeError("the run took longer than its deadline")
    signal.signal(signal.SIGALRM, past_deadline)
    signal.alarm(int(os.environ.get("QV_ACCEPT_DEADLINE", "1680")))
    m = Machine()
    skipped = []
    try:
        m.set_up_prefix()
        m.home, m.files = fixture_tree(m)
        m.originals = dict(m.files)
        # Chosen: the newest versions below Sub, and the first version of letter.txt (the
        # scheduled session has backed up a second one by then).
        m.recovery_picks = [("all", "*\\Docs\\Sub"), ("version", "*\\Docs\\letter.txt", 0)]
        m.recovery_expected = {rel: m.originals[rel] for rel in ("Docs\\Sub\\notes.txt", "Docs\\letter.txt")}
        written_cd(m, m.files)
        m.ftp_home = os.path.join(m.tmp, "ftp")
        os.makedirs(m.ftp_home)
        m.start_program()
        for s in steps:
            if upto and s is exit_from_tray:
                break
            if s is backup_now:
                # From here on the program talks to the server at the build's address.
                if not os.environ.get("QV_NET_LOCKED"):
                    lock = open("/tmp/qv-net.lock", "a")
                    print("waiting for /tmp/qv-net.lock", flush=True)
                    fcntl.flock(lock, fcntl.LOCK_EX)
                m.peers.pyftpd("127.0.0.1", m.ftp_home, USER, ACCOUNT_PW)
            try:
                s(m)
                if s.__name__ == upto:
                    break
            except Exception:
                break
    except RuntimeError as ex:
        check(False, str(ex))
    finally:
        signal.alarm(0)
        # The program and every wine process of the prefix end before the server and the lock go.
        m.close()
        if lock:
            lock.close()
    print("steps done:", ", ".join(done_steps))
    sys.exit(check.finish("acceptance run passed"))


main()
