"""Running a test program under Wine from a folder of its own, so that the
files it keeps beside itself (backup.log, mask.list, filt.list) belong to one
test alone."""
import os
import shutil
import subprocess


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
    e = dict(os.environ)
    e.update(env or {})
    r = subprocess.run([wine, exe, '--gtest_filter=' + gtest_filter], env=e, timeout=timeout)
    return r.returncode
