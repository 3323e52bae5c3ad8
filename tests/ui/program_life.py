"""The program's life under outside events, through the real program: the test build
tests/program/Quorvel.exe (the user's entry, plus a log of what the tray icon shows), driven only
from outside as a user and Windows drive it (the remote control tests/acceptance/QvRemote.cpp), in
a Wine prefix, virtual desktop and network namespace of its own, against its own throttled FTP
server on 127.0.0.1:21.

One table: a row for each state the program can be in, a column for each outside event; a cell
names what must be left afterwards (an outcome below). Each case starts the program afresh (its
settings, profiles, server folder and log reset), brings it into the row's state, sends the
column's event and checks what is left: the profiles here and on the server, backup.log's
summaries, the tray image, the window in front, whether a run went on sending, whether the process
ended, and that a new start then works. A message box that the case does not expect fails it at
once, naming its text.

  program_life.py --wine WINE --bin BUILD [--slice NAME] [--cases S2E1,S5E4] [--keep] [--trace]

A slice is a few rows (SLICES); ctest runs each slice as a test of its own.
"""
import argparse
import io
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import modelfmt as F  # noqa: E402
import qvpeers  # noqa: E402
import wineprog  # noqa: E402
from qvremote import Remote, exit_status  # noqa: E402

ap = argparse.ArgumentParser()
ap.add_argument("--wine", required=True)
ap.add_argument("--bin", required=True)
ap.add_argument("--slice", default="")
ap.add_argument("--cases", default="")
ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
ap.add_argument("--trace", action="store_true", help="print the boxes and the window in front at every look")
args = ap.parse_args()

WINESERVER = "/usr/lib/wine/wineserver"
PRODUCT = "Quorvel"
MAIN = "any:%s@QvForm" % PRODUCT           # the main window, hidden or shown
SHOWN = "%s@QvForm" % PRODUCT              # the main window while it is shown
BOX = "%s@#32770" % PRODUCT                # a message box of the program
WM_CLOSE, WM_ENDSESSION, WM_TRAY, WM_LBUTTONUP, WM_RBUTTONUP = 0x0010, 0x0016, 0x8000 + 0xB0, 0x0202, 0x0205
MENU_OPEN, MENU_CD, MENU_LOG, MENU_EXIT = 0, 1, 2, 3
USER, PASSWORD = "tester", "acctpw7"
KEY = "HKEY_CURRENT_USER\\Software\\Quorvel\\Qorv 2.5"
THROTTLE = 16000                           # bytes a second: a run of six files lasts ~25 s
BACKUP_WINDOW = ("File Backup", "Backing up with Profile 'Work'")
RECOVERY_WINDOW = ("File Recover", "Recovering files from Profile 'Work'")
CD_FORM, LOG_VIEWER = "Recovery From CDROM", "Activity Log"
CD_HEADER = "Recovery from CDROM for the profile:    Disc,"

WAIT_BOX = "A backup or recovery session is running. Please wait until it has finished."
EXIT_BOX = "A backup or recovery session is running. Please exit after it has finished."
INVALID_NAME = "Sorry, that's an invalid profile name!"
GOODBYE = "Goodbye"
RULE = "=" * 51


class CaseFailed(Exception):
    pass


class PastDeadline(BaseException):
    """Raised through every case, so that the clean-up still runs before ctest's time-out."""


# ---- the fixtures --------------------------------------------------------------------------

rnd = random.Random(20240611)
# Random contents: an archive is as big as its file, so a throttled run takes its time.
ARCHIVE = 64000
WORK = {"Work\\%s.dat" % n: rnd.randbytes(ARCHIVE) for n in "abcdef"}
WORK_OLD = {rel: rnd.randbytes(ARCHIVE) for rel in WORK}   # the versions on the server
YARD = {"Yard\\y.dat": rnd.randbytes(12000)}
FILTERS = [("All files", ["*.*"])]
OLD_TIME = F.dos_time(2024, 1, 2, 9, 30)
OLD_HISTORY = [("U:\\" + rel, len(WORK_OLD[rel]), OLD_TIME, "20240102093000%d" % i)
               for i, rel in enumerate(sorted(WORK))]
# A recovery CD of many small versions (plain zip archives): its run lasts seconds, one version
# after the other on the program's own thread.
CD_VERSIONS = 1500
CD_RUN = {"U:\\CDOut\\f%04d.bin" % i: rnd.randbytes(16000) for i in range(CD_VERSIONS)}
CD_HISTORY = [(path, len(data), OLD_TIME, "20240105120000%d" % i) for i, (path, data) in enumerate(CD_RUN.items())]
PROFILES = {
    "Work": dict(description="Work files", dirs=[("U:\\Work", 1, ["All files"])], history=OLD_HISTORY),
    "Yard": dict(description="Yard files", dirs=[("U:\\Yard", 1, ["All files"])], history=[]),
}


def profile_bytes(name):
    p = PROFILES[name]
    return F.profile(102, p["description"], filters=FILTERS, history=p["history"], dirs=p["dirs"])


def stored_zip(rel, data):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_STORED) as z:
        z.writestr(rel.replace("\\", "/"), data)
    return b.getvalue()


def blank_box(box):
    """A box as the remote control reads it ("caption|text|..."), with neither a caption nor a
    text to read."""
    return not box.replace("|", "").strip()


def tdatetime(epoch):
    """The program's date-time (days since 30 December 1899) of a moment, in UTC as it runs."""
    return epoch / 86400.0 + 25569.0


def read_log_blocks(text):
    """backup.log's summary blocks in order: header, first warning or error line, count line."""
    lines = text.replace("\r\n", "\n").split("\n")
    blocks = []
    for i in range(len(lines) - 4):
        if lines[i] == RULE and lines[i + 2].startswith("(Completed at") and lines[i + 3] == RULE \
                and lines[i + 4] == "Summary:":
            blocks.append({"header": lines[i + 1], "body": [], "start": i})
    for n, b in enumerate(blocks):
        end = blocks[n + 1]["start"] if n + 1 < len(blocks) else len(lines)
        b["body"] = lines[b["start"] + 5:end]
        b["warning"] = next((l for l in b["body"] if l.startswith(("Warning", "Error"))), "")
        b["count"] = next((l.strip() for l in b["body"] if re.match(r"\s*\d+ out of \d+ ", l)), "")
    return blocks


# ---- the machine: prefix, wineserver, desktop, server, remote control -------------------------

def start_display():
    """A display of this test's own: which window is in front is the test's to see, whatever
    other tests show meanwhile. Returns the server's process and the display's name."""
    for n in range(150, 250):
        if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
            continue
        proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline and proc.poll() is None:
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                return proc, ":%d" % n
            time.sleep(0.1)
        # Another test took the number first: the next one.
        if proc.poll() is None:
            proc.kill()
        proc.wait()
    raise RuntimeError("no display number free for Xvfb from :150 to :249")


class Machine:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="qvlife")
        self.prefix = os.path.join(self.tmp, "prefix")
        self.pf = os.path.join(self.tmp, "Program Files", PRODUCT)
        self.data = os.path.join(self.tmp, "userdata")
        self.ftp = os.path.join(self.tmp, "ftp")
        self.tray_log = os.path.join(self.tmp, "tray.log")
        self.ftp_log = os.path.join(self.tmp, "ftp.log")
        self.moved_file = os.path.join(self.tmp, "moved")
        self.base_reg = os.path.join(self.tmp, "base.reg")
        for d in (self.pf, self.data, self.ftp):
            os.makedirs(d)
        self.exe = os.path.join(self.pf, "Quorvel.exe")
        shutil.copy2(os.path.join(args.bin, "tests", "program", "Quorvel.exe"), self.exe)
        self.xvfb, display = start_display()
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", DISPLAY=display)
        self.env.pop("QV_TEST_MESSAGE_LOG", None)   # boxes are real here
        self.prog_env = dict(self.env, QV_TEST_TRAY_LOG=wineprog.win_path(self.tray_log))
        self.peers = qvpeers.Peers()
        self.remote = None
        self.procs = []       # every start of the program, each ended by its id at the latest in close()

    def wine(self, *argv, timeout=300):
        # No pipes: the wineserver would hold them open.
        return subprocess.run([args.wine] + list(argv), env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout).returncode

    def wine_output(self, *argv):
        out = os.path.join(self.tmp, "wine-output.txt")
        with open(out, "wb") as f:
            subprocess.run([args.wine] + list(argv), env=self.env, stdin=subprocess.DEVNULL, stdout=f,
                           stderr=subprocess.DEVNULL, timeout=120)
        return open(out, "rb").read().decode("latin-1")

    def set_up(self):
        os.makedirs(self.prefix)
        # Started here, in this namespace: the program's sockets are made by its wineserver.
        subprocess.run([WINESERVER, "-p"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wine("cmd", "/c", "exit", timeout=600)
        subprocess.run([os.path.join(os.path.dirname(os.path.abspath(args.wine)), "prefix.sh")], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=600)
        # Every program of the prefix in one virtual desktop: Wine keeps the z-order and the
        # foreground itself, as Windows does.
        self.wine("reg", "add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d", PRODUCT, "/f")
        self.wine("reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", PRODUCT, "/d", "1024x768", "/f")
        os.symlink(self.data, os.path.join(self.prefix, "dosdevices", "u:"))
        for rel, data in list(WORK.items()) + list(YARD.items()):
            p = os.path.join(self.data, *rel.split("\\"))
            os.makedirs(os.path.dirname(p), exist_ok=True)
            open(p, "wb").write(data)
        cd = os.path.join(self.data, "Disc")
        os.makedirs(cd)
        for path, _, _, tag in CD_HISTORY:
            open(os.path.join(cd, tag), "wb").write(stored_zip(path[3:], CD_RUN[path]))
        open(os.path.join(cd, "Disc.bup"), "wb").write(
            F.profile(102, "on a CD", filters=FILTERS, history=CD_HISTORY))
        self.peers.pyftpd("127.0.0.1", self.ftp, USER, PASSWORD, throttle=THROTTLE, log=self.ftp_log,
                          moved=self.moved_file)
        self.remote = Remote(args.wine, os.path.join(args.bin, "tests", "qv_remote.exe"), self.env)

    def close(self):
        if self.remote:
            self.remote.close()
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([WINESERVER, "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        self.peers.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        if args.keep:
            print("kept", self.tmp)
        else:
            wineprog.remove_tree(self.tmp)

    # -- what the cases read
    def moved(self):
        try:
            return int(open(self.moved_file).read() or 0)
        except (OSError, ValueError):
            return 0

    def logons(self):
        lines = open(self.ftp_log).read().split("\n") if os.path.exists(self.ftp_log) else []
        return sum(1 for line in lines if line.startswith("USER "))

    def log_blocks(self):
        p = os.path.join(self.pf, "backup.log")
        return read_log_blocks(open(p, "rb").read().decode("latin-1")) if os.path.exists(p) else []

    def tray(self, last=False):
        """What the tray shows now: the image last added, or None once the icon is deleted
        (last: the image last added, also when the icon has been deleted since)."""
        lines = open(self.tray_log).read().split("\n") if os.path.exists(self.tray_log) else []
        shown = None
        for line in lines:
            if line.startswith("tray ADD "):
                shown = int(line.split()[2])
            elif line == "tray DELETE" and not last:
                shown = None
        return shown, [l for l in lines if l]

    def cd_restored(self):
        """The files the CD recovery has restored so far."""
        d = os.path.join(self.data, "CDOut")
        return len(os.listdir(d)) if os.path.isdir(d) else 0

    def reg_value(self, section, name):
        out = self.wine_output("reg", "query", KEY + "\\" + section, "/v", name)
        m = re.search(r"^\s*%s\s+REG_\w+\s+(.*?)\s*$" % re.escape(name), out, re.M)
        return m.group(1) if m else None

    def profile(self, name, server=False):
        p = os.path.join(self.ftp, name, name + ".bup") if server else os.path.join(self.pf, name + ".bup")
        return F.read_profile(open(p, "rb").read()) if os.path.exists(p) else None

    # -- the set-up of one case
    def reset(self, rows, settings=True):
        """Program folder, server, restored files and settings as at the start of every case;
        rows: the schedule's rows (profile, start minute, last run) to enable."""
        for name in os.listdir(self.pf):
            p = os.path.join(self.pf, name)
            if name != "Quorvel.exe":
                shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)
        for name in PROFILES:
            open(os.path.join(self.pf, name + ".bup"), "wb").write(profile_bytes(name))
        open(os.path.join(self.pf, "filt.list"), "wb").write(F.filt_list(FILTERS))
        for name in os.listdir(self.ftp):
            shutil.rmtree(os.path.join(self.ftp, name))
        server = os.path.join(self.ftp, "Work")
        os.makedirs(server)
        open(os.path.join(server, "Work.bup"), "wb").write(profile_bytes("Work"))
        open(os.path.join(server, "filt.list"), "wb").write(F.filt_list(FILTERS))
        for path, _, _, tag in OLD_HISTORY:
            rel = path[3:]
            open(os.path.join(server, tag), "wb").write(stored_zip(rel, WORK_OLD[rel]))
        for restored in ("Restored", "CDOut"):
            shutil.rmtree(os.path.join(self.data, restored), ignore_errors=True)
        for p in (self.tray_log, self.ftp_log):
            open(p, "w").close()
        if settings:
            self.reset_settings(rows)

    def reset_settings(self, rows):
        # The settings the account pages stored, less one value the program writes whenever it
        # writes its settings (so that a case sees whether it did), with this case's schedule.
        text = open(self.base_reg, "rb").read().decode("utf-16")
        extra = ["", "[%s\\General]" % KEY, '"TacMag"=-', "", "[%s\\AutoVars]" % KEY]
        for i, (name, minute, last) in enumerate(rows):
            extra += ['"ABSProfile%d"="%s"' % (i, name), '"ABSDay%d"="7"' % i, '"ABSTime%d"="%d"' % (i, minute),
                      '"ABSEnabled%d"="1"' % i, '"dLastABU%d"="%.10f"' % (i, last)]
        reg = os.path.join(self.tmp, "case.reg")
        body = text.replace("\r\n", "\n").rstrip("\n").split("\n")
        head = body[0]
        content = [head, "", "[-%s]" % KEY.rsplit("\\", 1)[0]] + body[1:] + extra + [""]
        open(reg, "wb").write("\r\n".join(content).encode("utf-16"))
        if self.wine("regedit", "/s", reg) != 0:
            raise RuntimeError("regedit could not import " + reg)

    def start(self):
        p = subprocess.Popen([args.wine, self.exe], env=self.prog_env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p


def schedule_minute(epoch):
    """A start time for a session due at epoch: 90 to 150 seconds before it, so it is due from
    then on for at least half a minute more."""
    return int((epoch - 90) // 60) % 1440


# ---- one case ------------------------------------------------------------------------------------

class Case:
    def __init__(self, m, state, event):
        self.m, self.r = m, m.remote
        self.state, self.event = state, event
        self.name = state + event
        self.failures = []
        self.expected = []        # texts of the boxes the case may meet now
        self.answered = []        # of those, the ones answered with OK as they come
        self.proc = None
        self.run = None           # the run the state started: its window and summary header
        self.holder = None        # the box, dialog or form the state left open
        self.due = None           # when the second profile's scheduled session falls due
        self.started_at = time.time()
        self.ended_by_event = False
        self.blank_since = None
        self.held = (0, False, 0)   # log-ons, Yard's server folder, summaries while a session was held back

    def check(self, cond, what):
        if not cond:
            self.failures.append(what)
            print("    FAILED:", what, flush=True)
        return cond

    # -- boxes: every wait looks at them
    def boxes(self):
        answer = self.r.do("boxes")
        return answer.split("\t")[1:] if answer.startswith("ok") else []

    def watch(self):
        if args.trace:
            print("      boxes:", self.boxes(), "front:", self.r.do("front"), flush=True)
        for box in self.boxes():
            if blank_box(box):
                # A box being made or closed answers for no caption and no text (or for each of
                # them empty); one that stays so is a fault.
                self.blank_since = self.blank_since or time.time()
                if time.time() - self.blank_since > 5:
                    raise CaseFailed("a box that shows no text stays open")
                continue
            self.blank_since = None
            if not any(t in box for t in self.expected):
                self.r.do("click", BOX, "OK")
                raise CaseFailed("a box no one expects: %s" % box)
            if any(t in box for t in self.answered):
                self.r.do("click", BOX, "OK")

    def until(self, cond, seconds, what):
        end = time.time() + seconds
        while True:
            self.watch()
            got = cond()
            if got:
                return got
            if time.time() > end:
                raise CaseFailed("timed out (%d s) waiting for %s" % (seconds, what))
            time.sleep(0.2)

    def steady(self, seconds=2.0):
        """A moment for the program to handle what it was sent, the boxes watched."""
        end = time.time() + seconds
        while time.time() < end:
            self.watch()
            time.sleep(0.2)

    def expect(self, *texts, answer=False):
        self.expected += texts
        if answer:
            self.answered += texts

    def box_open(self, text):
        return any(text in b for b in self.boxes())

    def answer(self, text, seconds=30):
        self.until(lambda: self.box_open(text), seconds, "the box " + text)
        self.r.must("click", BOX, "OK")
        self.until(lambda: not self.box_open(text), seconds, "the box %s to close" % text)

    # -- windows
    def shown(self, caption):
        return self.r.do("wait", caption, 0) == "ok"

    def front(self):
        return self.r.must("front")[0]

    def zorder(self):
        answer = self.r.do("zorder", MAIN)
        return answer.split("\t")[1:] if answer.startswith("ok") else []

    def front_is(self, what):
        """The foreground window is a box holding text, or the window of that caption."""
        f = self.front()
        if what.startswith("box:"):
            boxes = self.boxes()
            return f.startswith("#32770|") and bool(boxes) and what[4:] in boxes[0]
        return f.split("|", 1)[-1] == what

    def above(self, upper, lower):
        """In the z-order of the program's visible windows, a box holding upper's text (or the
        window captioned upper) lies above the window captioned lower."""
        z = self.zorder()
        caps = [w.split("|", 1)[-1] for w in z]
        if upper.startswith("box:"):
            tops = [i for i, w in enumerate(z) if w.startswith("#32770|")]
            up = tops[0] if tops else None
        else:
            up = caps.index(upper) if upper in caps else None
        return up is not None and lower in caps and up < caps.index(lower)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    # -- the tray
    def tray_click(self, lparam):
        self.r.must("post", MAIN, WM_TRAY, 0, lparam)

    def menu(self, item):
        self.tray_click(WM_RBUTTONUP)
        self.until(lambda: self.r.do("wait", "class:#32768", 0) == "ok", 20, "the tray menu")
        self.r.must("menu", item)

    # -- runs
    def run_window(self):
        return next((c for c in self.run["captions"] if self.shown(c)), None)

    def sending(self, what, seconds=30):
        """The server sees more than one archive's bytes move, or the run ends meanwhile: the run
        goes on to its next file."""
        before = self.m.moved()
        end = time.time() + seconds
        while self.m.moved() <= before + ARCHIVE + 8192 and not self.block(self.run["header"]):
            if time.time() > end:
                return self.check(False, "the run goes on sending %s (the server saw %d bytes in %d s)"
                                  % (what, self.m.moved() - before, seconds))
            self.watch()
            time.sleep(0.2)
        return True

    def new_versions(self, name):
        """The versions the profile's file holds that it did not hold at the start."""
        p = self.m.profile(name)
        old = {h[3] for h in PROFILES[name]["history"]}
        return [h[3] for h in (p["history"] if p else []) if h[3] not in old]

    def block(self, header):
        return next((b for b in reversed(self.m.log_blocks()) if b["header"] == header), None)

    def run_over(self, seconds=180):
        """Until the state's run has closed its window and written its summary; the summary."""
        self.until(lambda: self.run_window() is None and self.block(self.run["header"]), seconds,
                   "the run to end with its summary")
        return self.block(self.run["header"])


# ---- the states (rows) -------------------------------------------------------------------------

def open_main(c):
    c.tray_click(WM_LBUTTONUP)
    c.until(lambda: c.shown(SHOWN), 30, "the main window")


def click(c, caption, spec, seconds=30):
    """A click on a control once it shows and takes clicks."""
    c.until(lambda: c.r.do("state", caption, spec).startswith("ok\tvisible enabled"), seconds,
            "%s to take clicks" % spec)
    c.r.must("click", caption, spec)


def reads(c, caption, spec, text, seconds=30):
    c.until(lambda: c.r.do("text", caption, spec) == "ok\t" + text, seconds, "%s to read %r" % (spec, text))


def backup_page(c):
    open_main(c)
    click(c, SHOWN, "Setup / Backup Now!")
    click(c, SHOWN, "Select Backup Profile         ")
    c.until(lambda: c.r.do("state", SHOWN, "Create A New Profile").startswith("ok\tvisible"), 30, "the profile page")


def hold_until(c, moment):
    """Waits until moment: the run a state starts covers the moment its second session falls due."""
    if time.time() > moment:
        raise CaseFailed("the state took too long to set up: it was to be ready %.0f s before the session "
                         "fell due" % (c.due - moment))
    c.until(lambda: time.time() >= moment, moment - time.time() + 5, "the moment to start the run")


def started(c, run):
    c.run = run
    c.until(lambda: c.run_window(), 60, "the session window")
    c.until(lambda: c.m.moved() > c.moved_at_start, 60, "the run to send")


def press_to_run(c, button, seconds, run):
    """The guide's last button, once it takes clicks (and, when the case's second session falls
    due, 8 s before it does), then the run it starts."""
    c.until(lambda: c.r.do("state", SHOWN, button).startswith("ok\tvisible enabled"), seconds, button)
    if c.due:
        hold_until(c, c.due - 8)
    c.r.must("click", SHOWN, button)
    started(c, run)


def manual_backup(c):
    backup_page(c)
    c.r.must("clickat", SHOWN, "class:ListBox#0", 20, 7)   # Work, the first profile
    reads(c, SHOWN, "class:Edit#3", "Work")
    click(c, SHOWN, "Go To Next Step")   # the profile is taken: the profile editor's page
    c.until(lambda: c.r.do("state", SHOWN, "Edit Profile").startswith("ok\tvisible"), 30, "the edit page")
    click(c, SHOWN, "Start Backup Procedure        ")
    press_to_run(c, "Backup Now!", 60,
                 dict(captions=BACKUP_WINDOW, header="Manual Backup session for the profile:    Work", backup=True))


def scheduled_backup(c):
    # The main window stays in the tray: nothing of the guides holds the profile.
    started(c, dict(captions=BACKUP_WINDOW, header="Automatic Backup session for the profile:    Work", backup=True))


def recovery(c):
    open_main(c)
    click(c, SHOWN, "Recovery ")
    click(c, SHOWN, "Enter Recovery Encryption Settings ")
    click(c, SHOWN, "Low security (no encryption of data).")
    click(c, SHOWN, "Select Backup Profile              ")
    c.until(lambda: c.r.do("state", SHOWN, "Download Profiles").startswith("ok\tvisible"), 30, "the profile page")
    c.r.must("clickat", SHOWN, "class:ListBox#0", 20, 7)
    reads(c, SHOWN, "class:Edit#3", "Work")
    click(c, SHOWN, "Select Files to Recover            ")
    click(c, SHOWN, "File Selector")
    dlg = "Recover Backed Up Files"
    c.until(lambda: c.shown(dlg), 30, "the version dialog")
    c.until(lambda: c.r.do("treeclick", dlg, "class:SysTreeView32#0", "*") == "ok", 30, "the tree's first node")
    click(c, dlg, "Select All ")
    click(c, dlg, "&Accept Selection")
    c.until(lambda: not c.shown(dlg), 30, "the version dialog to close")
    click(c, SHOWN, "Alternate Folder")
    c.r.must("type", SHOWN, "class:Edit#0", "U:\\Restored")
    reads(c, SHOWN, "class:Edit#0", "U:\\Restored")
    click(c, SHOWN, "Start Recovery Procedure           ")
    press_to_run(c, "Recover Now!", 30,
                 dict(captions=RECOVERY_WINDOW, header="Recovery session for the profile:    Work,", backup=False))


def box_over_main(c):
    backup_page(c)
    click(c, SHOWN, "Create A New Profile")
    c.until(lambda: c.shown("New Profile"), 30, "the New Profile dialog")
    c.r.must("type", "New Profile", "class:Edit#0", "my.docs")   # a dot is no new profile's
    reads(c, "New Profile", "class:Edit#0", "my.docs")
    c.expect(INVALID_NAME)
    c.r.must("click", "New Profile", "OK")
    c.until(lambda: c.front_is("box:" + INVALID_NAME), 30, "the box in front")
    c.holder = "box:" + INVALID_NAME


def refusal_during_run(c):
    manual_backup(c)
    c.expect(WAIT_BOX)
    c.menu(MENU_LOG)
    c.until(lambda: c.box_open(WAIT_BOX), 30, "the refusal")
    c.holder = "box:" + WAIT_BOX


def holding_back(c):
    """With a session due (the case's schedule), it falls due and is held back while the form
    is open: two checks of the schedule pass without a session."""
    if not c.due:
        return
    c.until(lambda: time.time() > c.due + 12, c.due + 20 - time.time(), "two checks of the schedule past the due time")
    c.check(c.m.logons() == 0 and not c.m.log_blocks(), "no session runs while %s is open" % c.holder)
    c.held = (c.m.logons(), os.path.isdir(os.path.join(c.m.ftp, "Yard")), len(c.m.log_blocks()))


def cd_form(c):
    c.menu(MENU_CD)
    c.until(lambda: c.front_is(CD_FORM), 30, "the CD recovery form in front")
    c.holder = CD_FORM
    holding_back(c)


def log_viewer(c):
    c.menu(MENU_LOG)
    c.until(lambda: c.front_is(LOG_VIEWER), 30, "the log viewer in front")
    c.holder = LOG_VIEWER
    holding_back(c)


def cd_run(c):
    """The CD recovery form restoring the CD's versions into their own folders."""
    c.menu(MENU_CD)
    c.until(lambda: c.front_is(CD_FORM), 30, "the CD recovery form in front")
    opening = "Ostrane|Look &in:"   # the open dialog, as the box list shows it
    c.expect(opening)
    click(c, CD_FORM, "Select a Profile ")
    c.until(lambda: c.shown("Ostrane"), 30, "the open dialog")
    c.r.must("type", "Ostrane", "id:1148 > class:Edit", "U:\\Disc\\Disc.bup")
    c.r.must("click", "Ostrane", "&Open")
    c.until(lambda: not c.shown("Ostrane"), 30, "the open dialog to close")
    c.expected.remove(opening)
    reads(c, CD_FORM, "class:Edit#0", "Disc")
    click(c, CD_FORM, "Select Files")
    dlg = "Recover Backed Up Files"
    c.until(lambda: c.shown(dlg), 60, "the version dialog")
    c.until(lambda: c.r.do("treeclick", dlg, "class:SysTreeView32#0", "*") == "ok", 60, "the tree's first node")
    click(c, dlg, "Select All ")
    click(c, dlg, "&Accept Selection", 60)
    c.until(lambda: not c.shown(dlg), 60, "the version dialog to close")
    click(c, CD_FORM, "Recover Now!")
    c.until(lambda: c.m.cd_restored() > 0, 60, "the CD run to restore its first files")


STATES = {
    "S1": ("idle (tray only)", lambda c: None),
    "S2": ("a manual backup running", manual_backup),
    "S3": ("a scheduled backup running", scheduled_backup),
    "S4": ("a recovery running", recovery),
    "S5": ("a box over the main window", box_over_main),
    "S6": ("a refusal box during a run", refusal_during_run),
    "S7": ("the CD recovery form open", cd_form),
    "S8": ("the log viewer open", log_viewer),
    "S9": ("a CD recovery running", cd_run),
}
RUN_STATES = ("S2", "S3", "S4", "S6")


def close_holder(c):
    """Puts away what the state left open, as a user would."""
    h = c.holder
    c.holder = None
    if h is None or not c.alive():
        return
    if h.startswith("box:"):
        if c.box_open(h[4:]):
            c.r.must("click", BOX, "OK")
        if h[4:] == INVALID_NAME:
            c.until(lambda: c.shown("New Profile"), 30, "the New Profile dialog again")
            c.r.must("click", "New Profile", "Cancel")
            c.until(lambda: not c.shown("New Profile"), 30, "the New Profile dialog to close")
    elif c.shown(h):
        click(c, h, "OK" if h == CD_FORM else "Finished Viewing")
        c.until(lambda: not c.shown(h), 30, h + " to close")


# ---- the events (columns) ------------------------------------------------------------------------

def close_main(c):
    c.r.must("post", MAIN, WM_CLOSE, 0, 0)


def close_every_window(c):
    # Wine's own taskkill without /f: WM_CLOSE posted to every top-level window of the process.
    c.m.wine("taskkill", "/im", "Quorvel.exe", timeout=60)


def tray_exit(c):
    c.menu(MENU_EXIT)


def tray_left_click(c):
    c.tray_click(WM_LBUTTONUP)


def end_of_session(c):
    c.session_end = c.r.do("endsession", MAIN, 60)


def stray_end_of_session(c):
    # WM_ENDSESSION alone, as no Windows sends it: the program was never asked.
    c.r.must("post", c.run_window(), WM_ENDSESSION, 1, 0)


def session_due(c):
    pass   # the schedule the case was reset with: its session falls due at c.due


EVENTS = {
    "E1": ("WM_CLOSE to the main window", close_main),
    "E2": ("WM_CLOSE to every top-level window (taskkill)", close_every_window),
    "E3": ("the tray's Exit", tray_exit),
    "E4": ("the tray's left click and menu", tray_left_click),
    "E5": ("WM_QUERYENDSESSION, then WM_ENDSESSION", end_of_session),
    "E6": ("a scheduled session falling due", session_due),
    "E7": ("WM_ENDSESSION alone to the session window", stray_end_of_session),
}


# ---- what is left (the outcomes) -----------------------------------------------------------------

def normal_run_end(c):
    """The state's run ended by itself, whole: every file sent or restored, no warning; the tray
    shows the idle image."""
    b = c.run_over()
    n = len(WORK)
    kind = "backed up" if c.run["backup"] else "recovered"
    c.check(b["warning"] == "", "the run ends without a warning or error: %r" % b["warning"])
    c.check(b["count"] == "%d out of %d new/changed files were successfully %s." % (n, n, kind),
            "every file of the run %s: %r" % (kind, b["count"]))
    if c.run["backup"]:
        sent = set(c.new_versions("Work"))
        c.check(len(sent) == n, "the profile holds each version just sent: %s" % sorted(sent))
        server = c.m.profile("Work", server=True)
        c.check(server is not None and sent <= {h[3] for h in server["history"]},
                "the server's copy of the profile holds them too")
    else:
        for rel, data in WORK_OLD.items():
            p = os.path.join(c.m.data, "Restored", *rel.split("\\"))
            c.check(os.path.exists(p) and open(p, "rb").read() == data, "%s restored byte for byte" % rel)
    # A program asked to end meanwhile ends right after the run: the image it showed last.
    c.until(lambda: c.m.tray()[0] is not None or not c.alive(), 30, "the tray icon")
    c.check(c.m.tray(last=True)[0] == 0, "the tray shows the idle image after the run: %s" % (c.m.tray()[1][-4:],))


def answer_state_box(c):
    h = c.holder
    if h and h.startswith("box:") and c.run:
        c.steady()
        if c.box_open(h[4:]):
            c.r.must("click", BOX, "OK")
        c.holder = None


def run_goes_on(c):
    c.steady()
    c.check(c.alive(), "the program runs on")
    answer_state_box(c)
    normal_run_end(c)
    c.check(c.alive(), "the program runs on after the run")


def run_then_ends(c):
    # Asked from outside, the program ends with no farewell box: no one is there to answer it.
    # The state's own box may be closed by the event too.
    h = c.holder
    if h and h.startswith("box:"):
        c.expect(h[4:], answer=True)
        c.holder = None
    normal_run_end(c)
    program_ended(c, "after the run")


def exit_refused(c):
    c.expect(EXIT_BOX)
    c.until(lambda: c.box_open(EXIT_BOX), 30, "the refusal to exit")
    session = c.run_window()
    c.until(lambda: c.front_is("box:" + EXIT_BOX), 10, "the refusal in front")
    c.check(c.above("box:", session), "the refusal lies above the session window: %s" % c.zorder())
    c.tray_click(WM_LBUTTONUP)
    c.steady()
    c.check(c.front_is("box:" + EXIT_BOX) and c.above("box:", session),
            "after a left click on the tray the refusal is still in front of the session window: %s, %s"
            % (c.front(), c.zorder()))
    c.sending("while the refusal to exit is open")
    c.answer(EXIT_BOX)
    answer_state_box(c)
    normal_run_end(c)
    c.check(c.alive(), "the program runs on after the run")


def run_forward(c):
    session = c.run_window()
    c.until(lambda: c.front_is(session), 10, "the session window in front after the left click")
    c.menu(MENU_OPEN)
    c.steady()
    c.check(c.front_is(session), "the menu's first item brings the session window forward: %s" % c.front())
    c.expect(WAIT_BOX)
    for item, name in ((MENU_CD, "Recover From CD-ROM"), (MENU_LOG, "View Log File")):
        c.menu(item)
        c.until(lambda: c.box_open(WAIT_BOX), 30, "the refusal of " + name)
        c.until(lambda: c.front_is("box:" + WAIT_BOX), 10, "the refusal of %s in front" % name)
        c.check(c.above("box:", session), "the refusal of %s lies above the session window: %s" % (name, c.zorder()))
        c.check(not c.shown(CD_FORM) and not c.shown(LOG_VIEWER), "%s opens nothing during a run" % name)
        c.sending("while the refusal of %s is open" % name)
        c.answer(WAIT_BOX)
    normal_run_end(c)


def box_forward(c):
    session = c.run_window()
    c.steady()
    c.check(c.front_is(c.holder) and c.above("box:", session),
            "after a left click on the tray the refusal is in front of the session window: %s, %s"
            % (c.front(), c.zorder()))
    c.menu(MENU_OPEN)
    c.steady()
    c.check(c.front_is(c.holder), "the menu's first item leaves the refusal in front: %s" % c.front())
    c.sending("while the refusal is open")
    answer_state_box(c)
    normal_run_end(c)


def cut_short(c):
    answer = c.session_end.split("\t")
    c.check(answer[0] == "ok" and answer[2:] == ["agreed"],
            "WM_ENDSESSION returns within 60 s from every window: %s" % c.session_end)
    # Before WM_ENDSESSION returned, the run has ended as its Abort would end it.
    b = c.block(c.run["header"])
    if c.check(b is not None, "the run's summary is in backup.log when WM_ENDSESSION returns"):
        c.check("cut short" in b["warning"].lower(), "its warning says the end of the session cut the run short: %r"
                % b["warning"])
        m = re.match(r"(\d+) out of (\d+) ", b["count"])
        if c.run["backup"] and c.check(m is not None, "its count line: %r" % b["count"]):
            sent = c.new_versions("Work")
            c.check(len(sent) == int(m.group(1)), "the local profile holds the %s versions uploaded: %s"
                    % (m.group(1), sent))
    c.expect(*([c.holder[4:]] if c.holder and c.holder.startswith("box:") else []), answer=True)
    c.holder = None
    program_ended(c, "after WM_ENDSESSION")
    if c.state == "S3":
        last = c.m.reg_value("AutoVars", "dLastABU0")
        c.check(last is not None and float(last) < tdatetime(c.started_at),
                "a session cut short is not the day's session: its last run is %s, not this session's start" % last)


def cd_cut_short(c):
    restored = c.m.cd_restored()
    print("    %d of %d versions restored as WM_ENDSESSION returned" % (restored, CD_VERSIONS), flush=True)
    answer = c.session_end.split("\t")
    c.check(answer[0] == "ok" and answer[2:] == ["agreed"],
            "WM_ENDSESSION returns within 60 s from every window: %s" % c.session_end)
    # Before WM_ENDSESSION returned, the run has ended as its Abort ends it, its summary written.
    b = c.block(CD_HEADER)
    if c.check(b is not None, "the CD run's summary is in backup.log when WM_ENDSESSION returns"):
        c.check("cut short" in b["warning"].lower(), "its warning says the end of the session cut the run short: %r"
                % b["warning"])
        m = re.match(r"(\d+) out of (\d+) ", b["count"])
        c.check(m is not None and int(m.group(1)) == restored and int(m.group(2)) == CD_VERSIONS > restored,
                "its count is what was restored as the message returned (%d files): %r" % (restored, b["count"]))
    program_ended(c, "after WM_ENDSESSION")
    c.check(c.m.cd_restored() == restored, "nothing was restored after WM_ENDSESSION returned: %d files, then %d"
            % (restored, c.m.cd_restored()))
    c.check(len([x for x in c.m.log_blocks() if x["header"] == CD_HEADER]) == 1, "one summary of the CD run")


def program_ended(c, when, seconds=30):
    c.ended_by_event = True
    try:
        c.until(lambda: not c.alive(), seconds, "the program to end " + when)
    except CaseFailed as e:
        c.check(False, str(e))
        return
    c.check(c.m.tray()[0] is None, "the tray icon is removed: %s" % (c.m.tray()[1][-3:],))
    c.check(c.m.reg_value("General", "TacMag") is not None, "the settings were written as the program ended")


def ends(c):
    if c.event == "E3":
        c.expect(GOODBYE, answer=True)   # the profile editor's farewell while the forms are freed
    if c.holder and c.holder.startswith("box:"):
        c.expect(c.holder[4:], answer=True)
    c.holder = None
    blocks = len(c.m.log_blocks())
    # A close asked from outside waits for no one: the program ends by itself, within seconds.
    program_ended(c, "", seconds=20 if c.event == "E2" else 30)
    c.check(len(c.m.log_blocks()) == blocks, "no session ran: %s" % [b["header"] for b in c.m.log_blocks()])


def ends_held_session(c):
    # The farewell is read for a while: checks of the schedule pass while the program ends.
    c.expect(GOODBYE)
    c.holder = None
    c.until(lambda: c.box_open(GOODBYE), 30, "the farewell")
    c.steady(7)
    c.answer(GOODBYE)
    program_ended(c, "")
    logons, archive, blocks = c.held
    c.check(c.m.logons() == logons, "the server sees no log-on while the program ends")
    c.check(os.path.isdir(os.path.join(c.m.ftp, "Yard")) == archive, "no archive reaches the server as it ends")
    c.check(len(c.m.log_blocks()) == blocks, "backup.log gets no summary as it ends: %s"
            % [b["header"] for b in c.m.log_blocks()])


def holder_stays(c):
    c.steady()
    c.check(c.alive(), "the program runs on")
    c.check(c.front_is(c.holder), "%s stays in front: %s" % (c.holder, c.front()))
    if c.state == "S5":
        c.check(c.shown(SHOWN) and c.shown("New Profile"), "the main window and the dialog stay: %s" % c.zorder())
    else:
        c.check(not c.shown(SHOWN), "the main window stays in the tray")
    if c.event == "E4":
        c.menu(MENU_OPEN)
        c.steady()
        c.check(c.front_is(c.holder) and not c.shown(SHOWN), "the first item leaves %s in front: %s"
                % (c.holder, c.zorder()))


def holder_forward(c):
    c.steady()
    for what in ("a left click on the tray", "the menu's first item"):
        c.check(c.front_is(c.holder), "after %s the box is in front: %s" % (what, c.zorder()))
        c.check(c.r.do("state", SHOWN, "Create A New Profile").startswith("ok\tvisible"),
                "after %s the main window keeps its page" % what)
        if what == "a left click on the tray":
            c.menu(MENU_OPEN)
            c.steady()


def opens(c):
    c.until(lambda: c.front_is(PRODUCT), 30, "the main window in front")
    c.check(c.r.do("state", SHOWN, "Choose a task with the buttons at the top of the window.").startswith(
        "ok\tvisible"), "the main window opens on its start page")
    click(c, SHOWN, "X")
    c.until(lambda: not c.shown(SHOWN), 30, "the main window to hide")
    c.menu(MENU_OPEN)
    c.until(lambda: c.front_is(PRODUCT), 30, "the main window in front after the first item")
    click(c, SHOWN, "X")
    c.until(lambda: not c.shown(SHOWN), 30, "the main window to hide")
    for item, form, button in ((MENU_CD, CD_FORM, "OK"), (MENU_LOG, LOG_VIEWER, "Finished Viewing")):
        c.menu(item)
        c.until(lambda: c.front_is(form), 30, form + " in front")
        click(c, form, button)
        c.until(lambda: not c.shown(form), 30, form + " to close")
    c.until(lambda: c.m.tray()[0] == 0, 30, "the idle tray image after the log viewer")


def hides_if_shown(c):
    # Hidden, the close changed nothing: the tray still opens the window on its start page.
    open_main(c)
    c.check(c.alive(), "the program runs on")
    c.r.must("post", MAIN, WM_CLOSE, 0, 0)
    c.until(lambda: not c.shown(SHOWN), 30, "the shown window to hide as its X hides it")
    c.steady()
    c.check(c.alive() and c.m.tray()[0] == 0, "the program stays in the tray")


def yard_ran(c, seconds=120):
    header = "Automatic Backup session for the profile:    Yard"
    c.until(lambda: c.block(header) and not any(c.shown(w) for w in ("File Backup", "Backing up with Profile 'Yard'")),
            seconds, "the scheduled session of Yard to end")
    b = c.block(header)
    c.check(b["count"] == "1 out of 1 new/changed files were successfully backed up." and not b["warning"],
            "the scheduled session backs up Yard's file: %r %r" % (b["warning"], b["count"]))
    c.check(len(c.new_versions("Yard")) == 1, "Yard's profile holds the version sent")
    return b


def runs(c):
    yard_ran(c)
    c.until(lambda: c.m.tray()[0] == 0, 30, "the idle tray image after the session")


def runs_holder_back(c):
    yard_ran(c)
    c.until(lambda: c.front_is(c.holder), 30, "the box in front again after the session: %s" % c.zorder())


def after_run(c):
    answer_state_box(c)
    normal_run_end(c)
    yard_ran(c)
    blocks = [b["header"] for b in c.m.log_blocks()]
    c.check(blocks.index(c.run["header"]) < blocks.index("Automatic Backup session for the profile:    Yard"),
            "the scheduled session runs after the state's run: %s" % blocks)


def after_close(c):
    close_holder(c)
    yard_ran(c)
    c.until(lambda: c.m.tray()[0] == 0, 30, "the idle tray image after the session")


OUTCOMES = {f.__name__: f for f in (run_goes_on, run_then_ends, exit_refused, run_forward, box_forward, cut_short,
                                    cd_cut_short, ends, ends_held_session, holder_stays, holder_forward, opens,
                                    hides_if_shown, runs, runs_holder_back, after_run, after_close)}

# The table: for each state (row), what each event (E1 to E7) leaves; None: the event has nothing to
# meet in that state (E7 goes to a session window), and the case is not run.
RUN_ROW = ("run_goes_on", "run_then_ends", "exit_refused", "run_forward", "cut_short", "after_run", "run_goes_on")
FORM_ROW = ("holder_stays", "ends", "ends_held_session", "holder_stays", "ends", "after_close", None)
TABLE = {
    "S1": ("hides_if_shown", "ends", "ends", "opens", "ends", "runs", None),
    "S2": RUN_ROW,
    "S3": RUN_ROW,
    "S4": RUN_ROW,
    "S5": ("holder_stays", "ends", "ends", "holder_forward", "ends", "runs_holder_back", None),
    "S6": RUN_ROW[:3] + ("box_forward",) + RUN_ROW[4:],
    "S7": FORM_ROW,
    "S8": FORM_ROW,
    "S9": (None, None, None, None, "cd_cut_short", None, None),
}
SLICES = {"idle": ("S1", "S5"), "manual": ("S2",), "scheduled": ("S3",), "recovery": ("S4",),
          "refusal": ("S6",), "forms": ("S7", "S8"), "cdrun": ("S9",)}


# ---- the loop ------------------------------------------------------------------------------------

def case_rows(state, event):
    """The schedule a case starts with, and when its second session falls due (or None)."""
    # A start time and its due window within one day of the program's clock (UTC).
    into_day = time.time() % 86400
    if into_day < 240 or into_day > 86400 - 120:
        time.sleep((86400 + 240 - into_day) % 86400)
    now = time.time()
    rows, due = [], None
    if state == "S3":
        rows.append(("Work", schedule_minute(now + 60), 0.0))   # due at the first check
    held = state in ("S7", "S8") and event == "E3"
    if event == "E6" or held:
        due = now + {"S1": 6, "S3": 18}.get(state, 40 if state in RUN_STATES else 25)
        rows.append(("Yard", schedule_minute(due), tdatetime(due) - 0.5))   # a day's session: due half a day on
    return rows, due


def start_program(c):
    c.proc = c.m.start()
    c.until(lambda: c.r.do("wait", MAIN, 0) == "ok" and c.m.tray()[0] == 0, 120, "the hidden main window and the "
            "tray icon")
    c.check(not c.shown(SHOWN), "the main window stays hidden at the start")


def end_program(c):
    """Ends the program the way a user does, when it still runs; true when it ended so."""
    if not c.alive():
        return True
    c.expected, c.answered = [GOODBYE], [GOODBYE]
    try:
        c.until(lambda: c.run_window() is None if c.run else True, 180, "the run to end")
        if c.r.do("wait", MAIN, 0) != "ok":
            c.until(lambda: not c.alive(), 10, "the program, its main window gone, to end")
            return True
        c.menu(MENU_EXIT)
        c.until(lambda: not c.alive(), 60, "the program to end by the tray's Exit")
        return True
    except CaseFailed as e:
        c.check(False, "ending the program: %s" % e)
        return False


def new_start(c):
    """A new start works: it makes its hidden main window, shows no box, and ends again."""
    c.expected, c.answered = [], []
    leftover = c.proc
    try:
        start_program(c)
        c.expected, c.answered = [GOODBYE], [GOODBYE]
        c.menu(MENU_EXIT)
        c.until(lambda: not c.alive(), 60, "the new start to end by the tray's Exit")
    except CaseFailed as e:
        c.check(False, "a new start: %s" % e)
    finally:
        for p in (c.proc, leftover):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()


def invariants(c):
    """What no event may take away: each profile's folders and description, here and on the
    server, and the versions it held."""
    for name, want in PROFILES.items():
        for server in (False, True):
            p = c.m.profile(name, server)
            where = "the server's copy of %s" % name if server else "%s.bup" % name
            if p is None:
                c.check(server, "%s is there" % where)
                continue
            c.check(p["dirs"] == want["dirs"] and p["description"] == want["description"],
                    "%s keeps its folders and description: %s %r" % (where, p["dirs"], p["description"]))
            c.check({h[3] for h in want["history"]} <= {h[3] for h in p["history"]},
                    "%s keeps the versions it held" % where)


def run_case(m, state, event):
    c = Case(m, state, event)
    outcome = TABLE[state][int(event[1]) - 1]
    print("== %s: %s; %s -> %s" % (c.name, STATES[state][0], EVENTS[event][0], outcome), flush=True)
    rows, c.due = case_rows(state, event)
    m.reset(rows)
    c.moved_at_start = m.moved()
    try:
        start_program(c)
        STATES[state][1](c)
        EVENTS[event][1](c)
        OUTCOMES[outcome](c)
    except CaseFailed as e:
        c.check(False, str(e))
        # What a failure in CI leaves to read: the program, its tray, its log and the server.
        print("    windows:", m.remote.do("windows"), flush=True)
        print("    running:", c.alive(), " tray:", m.tray()[1][-4:], flush=True)
        print("    backup.log:", ["%s | %s | %s" % (b["header"], b["warning"], b["count"]) for b in m.log_blocks()][-4:],
              flush=True)
        server = open(m.ftp_log).read().split("\n") if os.path.exists(m.ftp_log) else []
        print("    server:", [l for l in server if l][-6:], flush=True)
    except Exception as e:   # the driver's own fault: named, and the next case goes on
        c.check(False, "driver: %s\n%s" % (e, traceback.format_exc()))
    if c.alive():
        c.expected, c.answered = [GOODBYE] + c.expected, [GOODBYE] + c.answered
        try:
            close_holder(c)
        except CaseFailed as e:
            c.check(False, "putting the state away: %s" % e)
    ended = end_program(c)
    invariants(c)
    if c.ended_by_event or not ended:
        new_start(c)
    for p in m.procs:
        if p.poll() is None:
            p.kill()
            p.wait()
    print("   %s %s (%.0f s)" % (c.name, "passed" if not c.failures else "FAILED", time.time() - c.started_at),
          flush=True)
    return ["%s (%s; %s): %s" % (c.name, STATES[state][0], EVENTS[event][0], f) for f in c.failures]


def set_up_account(m):
    """The account through the real settings pages, once; its stored settings are what every
    case starts from."""
    c = Case(m, "setup", "")
    m.reset([], settings=False)
    start_program(c)
    open_main(c)
    r = m.remote
    click(c, SHOWN, "Setup / Backup Now!")
    click(c, SHOWN, "Configure Internet Connection  ")
    lan = "Network (LANs or other modems such as cable, xDSL, ISDN.)"
    click(c, SHOWN, lan)
    click(c, SHOWN, "Save Changes")
    c.until(lambda: not r.do("state", SHOWN, "Save Changes").startswith("ok\tvisible"), 30, "the page saved")
    click(c, SHOWN, "Go To Next Step")
    c.until(lambda: r.do("state", SHOWN, "User Name").startswith("ok\tvisible"), 30, "the account page")
    r.must("type", SHOWN, "class:Edit#0", USER)
    r.must("type", SHOWN, "class:Edit#1", PASSWORD)
    reads(c, SHOWN, "class:Edit#1", PASSWORD)
    click(c, SHOWN, "Save Changes")
    c.until(lambda: c.shown("Password Verification"), 30, "the password asked again")
    r.must("type", "Password Verification", "class:Edit#0", PASSWORD)
    r.must("click", "Password Verification", "OK")
    c.until(lambda: not r.do("state", SHOWN, "Save Changes").startswith("ok\tvisible"), 30, "the account saved")
    click(c, SHOWN, "Go To Next Step")
    click(c, SHOWN, "Low security (no encryption of data).")
    click(c, SHOWN, "Save Changes")
    c.until(lambda: not r.do("state", SHOWN, "Save Changes").startswith("ok\tvisible"), 30, "the encryption saved")
    click(c, SHOWN, "X")
    c.until(lambda: not c.shown(SHOWN), 30, "the window to hide")
    if not end_program(c):
        raise RuntimeError("the set-up could not end the program: %s" % c.failures)
    if m.wine("reg", "export", KEY.rsplit("\\", 1)[0], m.base_reg, "/y") != 0:
        raise RuntimeError("reg export failed")


def chosen_cases():
    if args.cases:
        return [(x[:2], x[2:]) for x in args.cases.split(",")]
    states = SLICES[args.slice] if args.slice else tuple(TABLE)
    return [(s, "E%d" % (i + 1)) for s in states for i, outcome in enumerate(TABLE[s]) if outcome]


def main():
    qvpeers.in_own_namespaces()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped from outside"))

    def past_deadline(*_):
        raise PastDeadline()
    signal.signal(signal.SIGALRM, past_deadline)
    signal.alarm(int(os.environ.get("QV_LIFE_DEADLINE", "840")))
    cases = chosen_cases()
    m = Machine()
    failures = []
    began = time.time()
    try:
        m.set_up()
        set_up_account(m)
        print("set up in %.0f s" % (time.time() - began), flush=True)
        for state, event in cases:
            failures += run_case(m, state, event)
    except PastDeadline:
        failures.append("the slice ran past its deadline (QV_LIFE_DEADLINE, 840 s)")
    except Exception as e:
        failures.append("set-up: %s\n%s" % (e, traceback.format_exc()))
    finally:
        signal.alarm(0)
        m.close()
    print("%d cases in %.0f s" % (len(cases), time.time() - began), flush=True)
    sys.exit(exit_status(failures, "all %d cases passed" % len(cases)))


main()
