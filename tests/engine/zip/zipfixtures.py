"""Shared helpers for the zip engine's Python drivers: running the test
program under Wine, path conversion, and a temporary drive letter."""
import json
import os
import string
import subprocess
import tempfile

import gtest_run


def wine_path(path):
    """The name Wine gives a Linux path (drive Z: is the Linux root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(args, test_filter, env=None, check=True):
    """Runs one gtest filter of the program; returns (returncode, stdout text)."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    proc = subprocess.run([args.wine, args.exe, "--gtest_filter=" + test_filter],
                          env=full_env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=600)
    out = proc.stdout.decode("latin-1")
    if check and not gtest_run.passed(proc.returncode, out, test_filter):
        raise AssertionError("%s failed (%d):\n%s" % (test_filter, proc.returncode, out))
    return proc.returncode, out


def results(out):
    """The QVRESULT lines a driver test printed, as objects."""
    return [json.loads(line.split(" ", 1)[1]) for line in out.splitlines()
            if line.startswith("QVRESULT ")]


def wine_prefix(args):
    root = os.path.dirname(os.path.dirname(os.path.abspath(args.wine)))
    return os.environ.get("WINEPREFIX", os.path.join(root, "build", "wineprefix"))


class TempDrive:
    """Maps a free drive letter of the Wine prefix to a Linux folder."""

    def __init__(self, args, target):
        self.link = None
        devices = os.path.join(wine_prefix(args), "dosdevices")
        for letter in reversed(string.ascii_lowercase[12:25]):   # m: .. y:
            link = os.path.join(devices, letter + ":")
            if os.path.lexists(link):
                continue
            try:
                os.symlink(target, link)
            except FileExistsError:
                continue
            self.link, self.letter = link, letter.upper()
            return
        raise AssertionError("no free drive letter in " + devices)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.link:
            os.unlink(self.link)


def temp_folder():
    return tempfile.mkdtemp(prefix="qvzip_")
