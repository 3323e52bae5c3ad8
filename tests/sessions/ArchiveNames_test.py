"""End to end: files with names beyond ASCII backed up at levels 0, 1 and 2
to a real FTP server on loopback; every archive on the server, deciphered
with the program's own cipher, is accepted by unzip, 7z and Python's zipfile
without a warning, and a recovery brings each file back under its real name."""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import session_e2e as e2e  # noqa: E402
from session_e2e import PROFILE, wine_path  # noqa: E402
import ziptools  # noqa: E402
from qvremote import exit_status  # noqa: E402

args = e2e.qvpeers.driver_args()
ADDR = e2e.host("127.0.0.81")
LOGIN = {"QV_HOST": ADDR, "QV_USER": "carol", "QV_PASS": "pw"}
KEY = "names"

# Real name -> name a reader of the archive sees: the OEM page holds the
# first three; an en dash and a euro sign it cannot hold become "-" and "_".
FILES = {
    "docs\\café résumé.txt": ("docs/café résumé.txt", b"caf\xc3\xa9 text\r\n" * 40),
    "docs\\Größe ß.dat": ("docs/Größe ß.dat", bytes(range(256)) * 8),
    "docs\\naïve.txt": ("docs/naïve.txt", b"naive\r\n"),
    "docs\\a – b €.txt": ("docs/a - b _.txt", b"dash and euro\r\n"),
}


def deciphered(s, folder, level):
    work_in = os.path.join(s.tmp, "dec_in")
    work_out = os.path.join(s.tmp, "dec_out")
    for w in (work_in, work_out):
        shutil.rmtree(w, ignore_errors=True)
        os.makedirs(w)
    tags = [n for n in os.listdir(folder) if re.fullmatch(r"\d{15,}", n)]
    for tag in tags:
        shutil.copy(os.path.join(folder, tag), work_in)
    ok, _ = s.run("Decipher", QV_IN=wine_path(work_in), QV_OUT=wine_path(work_out), QV_LEVEL=level, QV_KEY=KEY)
    s.check(ok, "level %d: archives deciphered" % level)
    return {tag: os.path.join(work_out, tag + ".zip") for tag in tags}


def one_level(s, level):
    home = os.path.join(s.tmp, "home%d" % level)
    for f in os.listdir(s.pf):
        if f.endswith(".bup"):
            os.remove(os.path.join(s.pf, f))
    peer = s.pyftpd(ADDR, home, user="carol", password="pw")
    try:
        paths = [s.write(rel, data) for rel, (_, data) in FILES.items()]
        r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=level, QV_KEY=KEY, **LOGIN)
        s.check(len(r["order"]) == len(FILES) and all(c == 0 for _, c, _ in r["order"]),
                "level %d: every file backed up: %s" % (level, r["order"]))
        seen = set()
        for tag, path in deciphered(s, os.path.join(home, PROFILE), level).items():
            found = ziptools.problems(path)
            s.check(not found, "level %d: archive %s accepted by every tool: %s" % (level, tag, found))
            if not found:
                seen.update(ziptools.names(path))
        s.check(seen == {n for n, _ in FILES.values()}, "level %d: entry names %s" % (level, sorted(seen)))

        for rel in FILES:
            with open(s.drive(rel), "wb") as f:
                f.write(b"spoiled")
        r = s.session("Recover", QV_LEVEL=level, QV_KEY=KEY, **LOGIN)
        s.check(len(r["order"]) == len(FILES) and all(c == 0 for _, c, _ in r["order"]),
                "level %d: every version recovered: %s" % (level, r["order"]))
        for rel, (_, data) in FILES.items():
            p = s.drive(rel)
            s.check(os.path.exists(p) and open(p, "rb").read() == data, "level %d: %s restored" % (level, rel))
        names = sorted(os.listdir(s.drive("docs")))
        want = sorted(rel.split("\\")[1] for rel in FILES)
        s.check(names == want, "level %d: nothing else in the folder: %s" % (level, names))
    finally:
        s.peers.stop(peer)


s = e2e.Session(args)
try:
    for level in (0, 1, 2):
        print("== level", level)
        one_level(s, level)
except Exception as ex:  # noqa: BLE001
    s.check(False, "raised %r" % ex)
finally:
    failures = list(s.failures)
    s.close()

sys.exit(exit_status(failures, "all archive-name scenarios passed"))
