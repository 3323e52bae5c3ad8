"""Runs the tree window tests over a Wine drive made for them: a fixture tree whose folders the
folder search reports in no particular order, with files in some of them."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qvpeers  # noqa: E402
import wineprog  # noqa: E402

FOLDERS = ["Tree/b", "Tree/A", "Tree/c/sub", "Tree/a1", "Tree/B2", "Tree/Many", "Other"]
FILES = {
    "root.txt": b"root",
    "Tree/b/x.txt": b"x",
    "Tree/c/y.doc": b"y",
    "Tree/c/sub/z.txt": b"z",
    "Tree/c/sub/q.doc": b"q",
    "Other/w.txt": b"w",
}
# Enough folders in one place for the summary's tree to scroll.
MANY = 40


def make_fixture(fixture):
    for rel in FOLDERS:
        os.makedirs(os.path.join(fixture, rel), exist_ok=True)
    for i in range(MANY):
        folder = os.path.join(fixture, "Tree", "Many", "f%02d" % i)
        os.makedirs(folder)
        with open(os.path.join(folder, "p%02d.txt" % i), "wb") as f:
            f.write(b"photo")
    for rel, data in FILES.items():
        with open(os.path.join(fixture, rel), "wb") as f:
            f.write(data)


def main():
    args = qvpeers.driver_args()
    work = tempfile.mkdtemp(prefix="qv_trees_")
    try:
        fixture = os.path.join(work, "fixture")
        make_fixture(fixture)
        with wineprog.Drives("fghijklmnopqrstuvwxy") as drives:
            env = dict(os.environ, QV_FIXTURE_DRIVE=drives.claim(fixture))
            return wineprog.run(args.wine, args.exe, "*", env, timeout=840)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
