"""Runs the profile editor tests over Wine drives made for them: a fixture tree (a fixed
drive, with names outside the code page), a drive standing for a CD, a drive whose folder is removed (it does not answer) and
a drive whose folder the test removes itself while the dialog is open."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qvpeers  # noqa: E402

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
    "Wide/\u0101.txt": b"a with a macron",
    "Wide/\u65e5\u672c\u8a9e.txt": b"japanese",
    "Wide/\u65e5\u672c/inner.txt": b"below a folder of such a name",
}


def main():
    args = qvpeers.driver_args()
    root = os.path.abspath(os.path.join(os.path.dirname(args.wine), ".."))
    prefix = os.environ.get("WINEPREFIX", os.path.join(root, "build", "wineprefix"))
    dosdevices = os.path.join(prefix, "dosdevices")
    os.makedirs(dosdevices, exist_ok=True)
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

    links = {}
    free = [l for l in "fghijklmnopqrstuvwxy" if not os.path.lexists(os.path.join(dosdevices, l + ":"))]
    try:
        for name in ("fixture", "cd", "dead", "flaky"):
            if not free:
                print("no free drive letter")
                return 1
            letter = free.pop(0)
            link = os.path.join(dosdevices, letter + ":")
            os.symlink(targets[name], link)
            links[name] = (letter.upper(), link)
        shutil.rmtree(targets["dead"])
        env = dict(os.environ,
                   QV_FIXTURE_DRIVE=links["fixture"][0], QV_CD_DRIVE=links["cd"][0],
                   QV_DEAD_DRIVE=links["dead"][0], QV_FLAKY_DRIVE=links["flaky"][0],
                   QV_FLAKY_TARGET=qvpeers.wine_path(targets["flaky"]))
        rc = subprocess.run([args.wine, args.exe], env=env).returncode
    finally:
        for _, link in links.values():
            os.unlink(link)
        shutil.rmtree(work, ignore_errors=True)
    return rc


if __name__ == "__main__":
    sys.exit(main())
