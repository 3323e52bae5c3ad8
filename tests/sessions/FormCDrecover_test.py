"""The CD recovery form over a recovery CD written here from the format
descriptions (profile, zip archives, the block cipher): a read-only folder
mapped to a Wine drive letter, versions of files from a second drive letter,
and one from a drive that is not there. Checks the restored bytes, the older
copies, what survives a failure, that a profile's paths and tags never lead
outside the restore folder, that input during a run changes nothing, and the
summary in backup.log."""
import io
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import cipher_ref  # noqa: E402
import gtest_run  # noqa: E402
import modelfmt as F  # noqa: E402
import qvpeers  # noqa: E402
import wineprog  # noqa: E402
from qvremote import Checks  # noqa: E402

args = qvpeers.driver_args()
check = Checks()
LETTERS = "ghijkmnopqrstuvwxy"
PASSWORD = "cd secret 7"


def zip_one(stored, data):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(stored, data)
    return b.getvalue()


def zip_two(data):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Docs/two.txt", data)
        z.writestr("Docs/other.txt", data)
    return b.getvalue()


def damaged(stored, data):
    z = bytearray(zip_one(stored, data))
    start = 30 + len(stored)   # the deflated data follows the local header
    for i in range(start + 2, start + 40):
        z[i] ^= 0xA5
    return bytes(z)


def encipher(plain):
    return cipher_ref.encrypt_archive(cipher_ref.qmd_key(PASSWORD.encode("latin-1"), 16), 1, plain)


class Machine:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="qvcd")
        self.pf = os.path.join(self.tmp, "prog")
        self.exe = wineprog.install(args.exe, self.pf)
        self.drives = wineprog.Drives(LETTERS)
        self.home = os.path.join(self.tmp, "home")
        self.cd = os.path.join(self.tmp, "cd")
        os.makedirs(self.home)
        os.makedirs(self.cd)
        self.home_letter = self.drives.claim(self.home)
        self.cd_letter = self.drives.claim(self.cd)
        self.gone_letter = self.drives.claim(os.path.join(self.tmp, "no such drive"))
        self.tag = 0

    def close(self):
        self.drives.close()
        wineprog.remove_tree(self.tmp)

    def home_file(self, rel):
        return os.path.join(self.home, *rel.split("\\"))

    def put_home(self, rel, data):
        p = self.home_file(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        open(p, "wb").write(data)

    def next_tag(self):
        self.tag += 1
        return "20261216093000%d" % self.tag

    def write_cd(self, folder, name, versions):
        """versions: (dos path, archive bytes or None for a missing one, size)."""
        d = os.path.join(self.cd, folder)
        os.makedirs(d)
        history = []
        for path, archive, size in versions:
            tag = self.next_tag()
            history.append((path, size, F.dos_time(2026, 12, 1, 9, 30), tag))
            if archive is not None:
                open(os.path.join(d, tag), "wb").write(archive)
        bup = os.path.join(d, name)
        open(bup, "wb").write(F.profile(102, "on a CD", filters=[("All", ["*.*"])], history=history))
        for f in os.listdir(d):   # a CD is read-only
            os.chmod(os.path.join(d, f), 0o444)
        return "%s:\\%s\\%s" % (self.cd_letter, folder, name)

    def write_many(self, folder, count):
        """A CD of count enciphered versions of 150,000 random bytes, in folder below the home
        drive: the CD's profile file and each version's (path, bytes), in the run's order."""
        versions = []
        for i in range(count):
            path, data = self.home_letter + ":\\%s\\f%02d.bin" % (folder, i), os.urandom(150000)
            versions.append((path, data))
        cd = self.write_cd(folder.lower(), folder + ".bup",
                           [(p, encipher(zip_one(p[3:].replace("\\", "/"), d)), len(d)) for p, d in versions])
        return cd, versions

    def run(self, case, **env):
        e = dict(os.environ, QV_PF=wineprog.win_path(self.pf), LANG="en_US.UTF-8")
        e.update({k: str(v) for k, v in env.items()})
        proc = subprocess.Popen([args.wine, self.exe, "--gtest_filter=CDRecoverForm." + case], env=e,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        out = []
        for line in proc.stdout:
            out.append(line)
            if line.startswith("REMOVE-NOW"):
                self.on_remove()
                open(os.path.join(self.pf, "removed.flag"), "w").close()
        proc.wait(timeout=600)
        text = "".join(out)
        ok = gtest_run.passed(proc.returncode, text, "CDRecoverForm." + case)
        if not check(ok, "%s passes" % case):
            sys.stdout.write(text[-6000:])
        statuses = {}
        for l in text.splitlines():
            if l.startswith("STATUS "):
                path, st = l[7:].rsplit("|", 1)
                statuses[path] = st
        return text, statuses

    def log(self):
        p = os.path.join(self.pf, "backup.log")
        return open(p, "rb").read().decode("latin-1") if os.path.exists(p) else ""


def scenario(fn):
    m = Machine()
    try:
        print("==", fn.__name__)
        fn(m)
    except Exception as ex:
        check(False, "%s raised %r" % (fn.__name__, ex))
    finally:
        m.close()


def test_enciphered_to_own_folders(m):
    H = m.home_letter
    a_new = b"the letter as it was backed up\r\n" * 40
    b_data = os.urandom(70000)
    m.put_home("Docs\\a.txt", b"today's letter")
    m.put_home("Docs\\damaged.txt", b"keep me")
    c_data = b"from a drive that is gone"
    cd = m.write_cd("enc", "Work.bup", [
        (H + ":\\Docs\\a.txt", encipher(zip_one("Docs/a.txt", a_new)), len(a_new)),
        (H + ":\\Docs\\Sub\\b.bin", encipher(zip_one("Docs/Sub/b.bin", b_data)), len(b_data)),
        (H + ":\\Docs\\damaged.txt", encipher(damaged("Docs/damaged.txt", os.urandom(5000))), 5000),
        (H + ":\\Docs\\two.txt", encipher(zip_two(b"two")), 3),
        (H + ":\\Docs\\missing.txt", None, 10),
        (m.gone_letter + ":\\Gone\\c.txt", encipher(zip_one("Gone/c.txt", c_data)), len(c_data)),
    ])
    temp = os.path.join(m.pf, "temp")
    check(not os.path.exists(temp), "no temp folder before the run")
    out, st = m.run("Run", QV_CD=cd, QV_PASS=PASSWORD)
    want = {
        H + ":\\Docs\\a.txt": "Success",
        H + ":\\Docs\\Sub\\b.bin": "Success",
        H + ":\\Docs\\damaged.txt": "Decompression Error",
        H + ":\\Docs\\two.txt": "Decompression Error",
        H + ":\\Docs\\missing.txt": "Decryption Error",
        m.gone_letter + ":\\Gone\\c.txt": "Success",
    }
    check(st == want, "statuses: %s" % st)
    check(open(m.home_file("Docs\\a.txt"), "rb").read() == a_new, "a.txt restored in its own folder")
    check(open(m.home_file("Docs\\a.000"), "rb").read() == b"today's letter", "the older a.txt kept as a.000")
    check(open(m.home_file("Docs\\Sub\\b.bin"), "rb").read() == b_data, "b.bin restored, its folder made")
    check(open(m.home_file("Docs\\damaged.txt"), "rb").read() == b"keep me", "a damaged archive leaves the file")
    check(not os.path.exists(m.home_file("Docs\\damaged.000")), "nothing renamed for a failed version")
    check(not os.path.exists(m.home_file("Docs\\two.txt")), "an archive of two entries restores nothing")
    check(not [n for n in os.listdir(m.home_file("Docs")) if n.endswith(".qvtmp")], "no staging file left")
    fallback = os.path.join(m.pf, "Recovered Files", "Gone", "c.txt")
    check(os.path.exists(fallback) and open(fallback, "rb").read() == c_data, "a gone drive: Recovered Files")
    check(os.path.isdir(temp) and not os.listdir(temp), "temp made by the run and left empty")
    log = m.log()
    for line in ("Recovery from CDROM for the profile:    Work,", "  3 out of 6 new/changed files were successfully recovered.",
                 H + ":\\Docs\\damaged.txt\r\n-- File decompression failed.",
                 H + ":\\Docs\\missing.txt\r\n-- File decryption failed (password may be incorrect)."):
        check(line in log, "log holds %r" % line)
    check("Warning!" not in log, "no abort warning")

    # The wrong password: every version fails to decipher, nothing is touched.
    before = open(m.home_file("Docs\\a.txt"), "rb").read()
    out, st = m.run("Run", QV_CD=cd, QV_PASS="not the password")
    check(set(st.values()) == {"Decryption Error"}, "wrong password: %s" % st)
    check(open(m.home_file("Docs\\a.txt"), "rb").read() == before, "wrong password leaves the file")


def test_plain_to_an_alternate_folder(m):
    H = m.home_letter
    p_data = b"plain version\n" * 100
    # The last version restored goes into the folder removed between the runs.
    cd = m.write_cd("plain", "Plain.bup", [
        (H + ":\\root.txt", zip_one("root.txt", b"root"), 4),
        (H + ":\\Docs\\missing0.txt", None, 10),
        (H + ":\\Docs\\p.txt", zip_one("Docs/p.txt", p_data), len(p_data)),
    ])
    alt = wineprog.win_path(os.path.join(m.tmp, "alt"))
    shutil.rmtree(os.path.join(m.pf, "temp"), ignore_errors=True)

    def remove_first_folders():
        shutil.rmtree(os.path.join(m.tmp, "alt", "Docs"))

    m.on_remove = remove_first_folders
    out, st = m.run("TwoRuns", QV_CD=cd, QV_ALT=alt)
    first = {}
    between = out.split("RUN1", 1)[-1].split("REMOVE-NOW", 1)[0] if "RUN1" in out else ""
    for l in between.splitlines():
        if l.startswith("STATUS "):
            path, s = l[7:].rsplit("|", 1)
            first[path] = s
    want = {H + ":\\Docs\\p.txt": "Success", H + ":\\Docs\\missing0.txt": "Decryption Error",
            H + ":\\root.txt": "Success"}
    check(first == want, "first run (a stale abort flag cleared): %s" % first)
    check(st == want, "second run, after its restore folder was removed: %s" % st)
    docs = os.path.join(m.tmp, "alt", "Docs")
    check(os.path.exists(os.path.join(docs, "p.txt")) and open(os.path.join(docs, "p.txt"), "rb").read() == p_data,
          "p.txt below the alternate folder, path less drive")
    rootf = os.path.join(m.tmp, "alt", "root.txt")
    check(sorted(os.listdir(os.path.join(m.tmp, "alt"))) == ["Docs", "root.000", "root.txt"],
          "a root file lands in the alternate folder, the older copy renamed: %s" % os.listdir(os.path.join(m.tmp, "alt")))
    check(os.access(rootf, os.W_OK), "a copy from the read-only CD is writable")
    check(not os.path.exists(m.home_file("Docs\\p.txt")), "the own folder untouched")
    check(m.log().count("Recovery from CDROM for the profile:    Plain,") == 2, "two summaries")


def test_abort(m):
    cd, versions = m.write_many("Many", 30)
    out, st = m.run("AbortDuringTheRun", QV_CD=cd, QV_PASS=PASSWORD)
    done = [p for p, s in st.items() if s == "Success"]
    left = [p for p, s in st.items() if s == "Not Processed"]
    check(len(st) == 30 and done and left and len(done) + len(left) == 30, "some done, the rest not processed: %s" % st)
    order = [v[0] for v in versions]
    check(order[:len(done)] == sorted(done, key=order.index), "the versions done are the first ones")
    log = m.log()
    check("Warning!  Process aborted by user." in log, "abort warning")
    check(("%s\r\n-- Process aborted." % left[-1]) in log if left else False, "the last version listed as aborted")


def test_the_windows_session_ends_during_the_run(m):
    """As Windows ends its session (asked first, then told) the run ends as Abort ends it, its
    summary written before the message returns and nothing restored after it; a WM_ENDSESSION
    alone changes nothing."""
    cd, versions = m.write_many("Ending", 40)
    order = [v[0] for v in versions]
    for end in ("agreed", "stray"):
        alt = os.path.join(m.tmp, "alt-" + end)
        if os.path.exists(os.path.join(m.pf, "backup.log")):
            os.remove(os.path.join(m.pf, "backup.log"))
        out, st = m.run("TheWindowsSessionEndsDuringTheRun", QV_CD=cd, QV_PASS=PASSWORD, QV_END=end,
                        QV_ALT=wineprog.win_path(alt))
        log = m.log()
        done = [p for p in order if st.get(p) == "Success"]
        restored = sorted(os.listdir(os.path.join(alt, "Ending"))) if os.path.isdir(os.path.join(alt, "Ending")) else []
        at_end = [l.split()[-1] for l in out.splitlines() if l.startswith("AT END SUMMARIES ")]
        if end == "stray":
            check(len(done) == 40 and len(restored) == 40, "stray: the run goes on to its end: %d restored" % len(done))
            check(at_end == ["0"] and "Warning!" not in log, "stray: no summary until the run's own end, no warning")
            continue
        check(at_end == ["1"], "agreed: the summary is in backup.log as WM_ENDSESSION returns: %s" % at_end)
        check(0 < len(done) < 40 and done == order[:len(done)]
              and all(st[p] == "Not Processed" for p in order[len(done):]),
              "agreed: the first versions restored, the others not processed: %s" % st)
        check(len(restored) == len(done), "agreed: nothing restored after the end: %d files, %d restored"
              % (len(restored), len(done)))
        check(log.count("Recovery from CDROM for the profile:    Ending,") == 1, "agreed: one summary")
        check("Warning!  Process cut short by the end of the Windows session." in log
              and "aborted by user" not in log, "agreed: its warning says the session's end cut it short")
        check("  %d out of 40 new/changed files were successfully recovered." % len(done) in log,
              "agreed: its count is what was restored")


PATH_REFUSED = "-- Path refused (it could lead outside the folder it is restored to)."


def test_refused_paths_and_tags(m):
    """A profile whose history leads outside the restore folder: through a
    path with "..", from the file's own drive and from one that is gone (so
    through Recovered Files), and through a version tag that names an archive
    in another folder of the CD. Restored to an alternate folder and to the
    original folders: each is refused and logged, the good one restored."""
    H, G = m.home_letter, m.gone_letter
    m.put_home("Docs\\other.txt", b"a drive answers when it holds something")
    d = os.path.join(m.cd, "bad")
    side = os.path.join(m.cd, "side")
    os.makedirs(d)
    os.makedirs(side)
    dll_tag, esc_tag, good_tag, side_tag = (m.next_tag() for _ in range(4))
    planted_tag = "..\\side\\" + side_tag
    versions = [
        (H + ":\\..\\Windows\\x.dll", dll_tag, os.path.join(d, dll_tag), "Windows/x.dll"),
        (G + ":\\..\\..\\escape.dll", esc_tag, os.path.join(d, esc_tag), "escape.dll"),
        (H + ":\\Docs\\side.txt", planted_tag, os.path.join(side, side_tag), "Docs/side.txt"),
        (H + ":\\Docs\\good.txt", good_tag, os.path.join(d, good_tag), "Docs/good.txt"),
    ]
    history = []
    for path, tag, archive, stored in versions:
        data = ("the bytes of %s" % stored).encode()
        open(archive, "wb").write(encipher(zip_one(stored, data)))
        history.append((path, len(data), F.dos_time(2026, 12, 1, 9, 30), tag))
    open(os.path.join(d, "Bad.bup"), "wb").write(
        F.profile(102, "tampered", filters=[("All", ["*.*"])], history=history))
    for folder in (d, side):
        for f in os.listdir(folder):
            os.chmod(os.path.join(folder, f), 0o444)
    cd = "%s:\\bad\\Bad.bup" % m.cd_letter
    alt = os.path.join(m.tmp, "alt", "inner")
    want = {H + ":\\..\\Windows\\x.dll": "Decompression Error",
            G + ":\\..\\..\\escape.dll": "Decompression Error",
            H + ":\\Docs\\side.txt": "Decryption Error",
            H + ":\\Docs\\good.txt": "Success"}
    for where, env_alt, good in (("alternate folder", wineprog.win_path(alt), os.path.join(alt, "Docs", "good.txt")),
                                 ("original folders", "", m.home_file("Docs\\good.txt"))):
        before = m.log()
        out, st = m.run("Run", QV_CD=cd, QV_PASS=PASSWORD, QV_ALT=env_alt)
        log = m.log()[len(before):]
        check(st == want, "%s: statuses %s" % (where, st))
        check(os.path.exists(good) and open(good, "rb").read() == b"the bytes of Docs/good.txt",
              "%s: the good version restored" % where)
        for outside in (os.path.join(m.tmp, "alt", "Windows"), os.path.join(m.tmp, "escape.dll"),
                        os.path.join(m.tmp, "prog", "escape.dll"), m.home_file("Windows"),
                        m.home_file("Docs\\side.txt"), os.path.join(alt, "Docs", "side.txt")):
            check(not os.path.exists(outside), "%s: nothing written at %s" % (where, outside))
        for line in ('Recovery: refused the restore path "%s:\\..\\Windows\\x.dll" of "%s".' % (H, dll_tag),
                     'Recovery: refused the restore path "%s:\\..\\..\\escape.dll" of "%s".' % (G, esc_tag),
                     'Recovery: refused the version name "%s".' % planted_tag,
                     "  1 out of 4 new/changed files were successfully recovered.",
                     "%s:\\..\\Windows\\x.dll\r\n%s" % (H, PATH_REFUSED),
                     "%s:\\..\\..\\escape.dll\r\n%s" % (G, PATH_REFUSED),
                     "%s:\\Docs\\side.txt\r\n-- File decryption failed (password may be incorrect)." % H):
            check(line in log, "%s: log holds %r" % (where, line))
        os.remove(good)


def test_input_during_the_run(m):
    """Clicks and keys during a run change nothing: every version taken up
    before Abort lands below the alternate folder chosen before the run."""
    cd, versions = m.write_many("Input", 30)
    data = dict(versions)
    alt = os.path.join(m.tmp, "alt")
    out, st = m.run("NothingChangesDuringTheRun", QV_CD=cd, QV_PASS=PASSWORD, QV_ALT=wineprog.win_path(alt))
    order = [v[0] for v in versions]
    done = [p for p in order if st.get(p) == "Success"]
    check(len(st) == 30 and len(done) >= 3 and done == order[:len(done)]
          and all(st[p] == "Not Processed" for p in order[len(done):]),
          "the first versions restored, the others not processed: %s" % st)
    for p in done:
        below = os.path.join(alt, "Input", p.rsplit("\\", 1)[1])
        check(os.path.exists(below) and open(below, "rb").read() == data[p], "%s below the alternate folder" % p)
    check(not os.path.exists(m.home_file("Input")), "nothing in the original folders")
    check(not os.path.exists(os.path.join(m.pf, "Elsewhere")), "no folder chosen during the run")


def test_two_versions_of_one_file_newer_first(m):
    """Both versions of one file chosen, the newer listed first: in its own folder the file
    ends as the newer version, the older one and the file that was there kept beside it."""
    H = m.home_letter
    m.put_home("Two\\f.txt", b"the file as it is today")
    older, newer = b"the older version\n" * 30, b"the newer version, longer\n" * 30
    old_tag, new_tag = m.next_tag(), m.next_tag()
    d = os.path.join(m.cd, "two")
    os.makedirs(d)
    history = []
    for tag, data, day in ((new_tag, newer, 2), (old_tag, older, 1)):
        open(os.path.join(d, tag), "wb").write(zip_one("Two/f.txt", data))
        history.append((H + ":\\Two\\f.txt", len(data), F.dos_time(2026, 12, day, 9, 30), tag))
    open(os.path.join(d, "Two.bup"), "wb").write(F.profile(102, "", filters=[("All", ["*.*"])], history=history))
    for f in os.listdir(d):
        os.chmod(os.path.join(d, f), 0o444)
    before = m.log()
    out, st = m.run("Run", QV_CD="%s:\\two\\Two.bup" % m.cd_letter, QV_PASS="")
    check(st == {H + ":\\Two\\f.txt": "Success"}, "both restored: %s" % st)
    folder = m.home_file("Two")
    held = {n: open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))}
    check(held == {"f.txt": newer, "f.000": b"the file as it is today", "f.001": older},
          "the newer at the path, the others beside it: %s" % {n: v[:24] for n, v in held.items()})
    log = m.log()[len(before):]
    check("  2 out of 2 new/changed files were successfully recovered." in log, "count line")
    recovered = log.split("Files Recovered:\r\n\r\n", 1)[-1]
    check(recovered.count(H + ":\\Two\\f.txt") == 1, "the path listed once: %r" % recovered)


def test_steps(m):
    cd = m.write_cd("steps", "Plain.bup", [(m.home_letter + ":\\x.txt", zip_one("x.txt", b"x"), 1)])
    d = os.path.join(m.cd, "steps2")
    os.makedirs(d)
    open(os.path.join(d, "Work.bak"), "wb").write(F.profile(102, "", filters=[("All", ["*.*"])], history=[]))
    open(os.path.join(d, "Bad.bup"), "wb").write(b"this is no profile at all")
    m.run("StepsAndMessages", QV_CD=cd, QV_EMPTY="%s:\\steps2\\Work.bak" % m.cd_letter,
          QV_BAD="%s:\\steps2\\Bad.bup" % m.cd_letter)


for t in (test_enciphered_to_own_folders, test_plain_to_an_alternate_folder, test_abort,
          test_the_windows_session_ends_during_the_run, test_refused_paths_and_tags, test_input_during_the_run,
          test_two_versions_of_one_file_newer_first, test_steps):
    scenario(t)

sys.exit(check.finish("all CD recovery scenarios passed"))
