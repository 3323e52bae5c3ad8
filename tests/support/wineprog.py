"""Running a test program under Wine from a folder of its own, so that the
files it keeps beside itself (backup.log, mask.list, filt.list) belong to one
test alone."""
import os
import shutil
import subprocess
import sys
import threading

import gtest_run

# File names outside Wine's ANSI code page (1252 here), "/" between folders: an "a" with a
# macron (the code page's look-alike for it is the plain "a" of a.txt), Japanese letters, and a
# file in a folder named in them. Each driver writes them with contents of its own.
OUTSIDE_CODE_PAGE = {
    "macron": "\u0101.txt",
    "e macron": "\u0113.txt",   # the same marked name as the "a" with a macron
    "japanese": "\u65e5\u672c\u8a9e.txt",
    "in folder": "\u65e5\u672c/inner.txt",
}


def win_path(linux_path, trailing=False):
    p = 'Z:' + os.path.abspath(linux_path).replace('/', '\\')
    return p + '\\' if trailing and not p.endswith('\\') else p


def install(exe, folder):
    """Copies the program into folder; returns the copy's path."""
    os.makedirs(folder, exist_ok=True)
    dest = os.path.join(folder, os.path.basename(exe))
    shutil.copy2(exe, dest)
    return dest


def run(wine, exe, gtest_filter, env=None, timeout=600):
    """Runs the cases of gtest_filter, passing their output on as it comes; 0 when every case
    the filter names ran and passed, else the program's status (1 where that was 0). A run
    still going after timeout seconds is ended."""
    e = dict(os.environ)
    e.update(env or {})
    proc = subprocess.Popen([wine, exe, '--gtest_filter=' + gtest_filter], env=e, stdout=subprocess.PIPE,
                            text=True, errors='replace')
    timer = threading.Timer(timeout, proc.kill)
    timer.start()
    out = []
    try:
        for line in proc.stdout:
            out.append(line)
            sys.stdout.write(line)
            sys.stdout.flush()
        proc.wait()
    finally:
        timer.cancel()
    if gtest_run.passed(proc.returncode, ''.join(out), gtest_filter):
        return 0
    return proc.returncode or 1


def dosdevices():
    """The folder of the prefix's drive letters (links to Linux folders)."""
    prefix = os.environ.get('WINEPREFIX') or os.path.join(os.environ['QV_SOURCE_DIR'], 'build', 'wineprefix')
    path = os.path.join(prefix, 'dosdevices')
    os.makedirs(path, exist_ok=True)
    return path


class Drives:
    """Drive letters of this test, each a link to a Linux folder. A letter is
    claimed by creating its link, which fails when it exists: two tests side
    by side in one prefix never take the same one. close() removes the links
    that still lead where this test put them."""

    def __init__(self, letters):
        self.letters = letters
        self.devices = dosdevices()
        self.links = []

    def claim(self, target):
        """The upper-case letter now leading to target."""
        for letter in self.letters:
            link = os.path.join(self.devices, letter + ':')
            try:
                os.symlink(target, link)
            except FileExistsError:
                continue
            self.links.append((link, target))
            return letter.upper()
        raise RuntimeError('no free drive letter among %s in %s' % (self.letters, self.devices))

    def close(self):
        for link, target in self.links:
            if os.path.islink(link) and os.readlink(link) == target:
                os.remove(link)
        self.links = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def remove_tree(path):
    """Removes a test's folder, read-only files and folders included."""
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            p = os.path.join(root, name)
            if not os.path.islink(p):
                os.chmod(p, 0o755 if name in dirs else 0o644)
    shutil.rmtree(path, ignore_errors=True)
