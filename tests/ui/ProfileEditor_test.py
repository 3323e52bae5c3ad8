"""Runs the profile editor tests over Wine drives made for them: a fixture tree (a fixed
drive, with names outside the code page), a drive standing for a CD, a drive whose folder is removed (it does not answer) and
a drive whose folder the test removes itself while the dialog is open."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qvpeers  # noqa: E402
import wineprog  # noqa: E402

FILES = {
    "Data/a.txt": b"alpha\r\n",
    "Data/b.doc": b"bravo",
    "Data/sub/c.txt": b"charlie",
    "Data/sub/g.doc": b"golf",
    "Data2/d.txt": b"delta",
    "Other/e.txt": b"echo",
    "Other/f.bin": bytes(range(256)),
    "Other/Zeta.txt": b"z",
    "Other/alpha.txt": b"a",
    "Other/Mid.txt": b"m",
    "root.txt": b"root",
    # Names outside Wine's ANSI code page (1252 here); the "a" with a macron would show as a.txt.
    "Wide/a.txt": b"the real a",
    "Wide/" + wineprog.OUTSIDE_CODE_PAGE["macron"]: b"a with a macron",
    "Wide/" + wineprog.OUTSIDE_CODE_PAGE["japanese"]: b"japanese",
    "Wide/" + wineprog.OUTSIDE_CODE_PAGE["in folder"]: b"below a folder of such a name",
}


def main():
    args = qvpeers.driver_args()
    work = tempfile.mkdtemp(prefix="qv_profedit_")
    targets = {name: os.path.join(work, name) for name in ("fixture", "cd", "dead", "flaky")}
    for rel, data in FILES.items():
        path = os.path.join(targets["fixture"], rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(targets["cd"])
    with open(os.path.join(targets["cd"], "readme.txt"), "wb") as f:
        f.write(b"on the disc")
    os.makedirs(os.path.join(targets["flaky"], "folder"))
    os.makedirs(targets["dead"])

    drives = wineprog.Drives("fghijklmnopqrstuvwxy")
    try:
        links = {name: drives.claim(targets[name]) for name in ("fixture", "cd", "dead", "flaky")}
        shutil.rmtree(targets["dead"])
        env = dict(os.environ,
                   QV_FIXTURE_DRIVE=links["fixture"], QV_CD_DRIVE=links["cd"],
                   QV_DEAD_DRIVE=links["dead"], QV_FLAKY_DRIVE=links["flaky"],
                   QV_FLAKY_TARGET=qvpeers.wine_path(targets["flaky"]))
        rc = wineprog.run(args.wine, args.exe, "*", env, timeout=840)
    finally:
        drives.close()
        shutil.rmtree(work, ignore_errors=True)
    return rc


if __name__ == "__main__":
    sys.exit(main())
