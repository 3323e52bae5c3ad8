"""A second start of the program shows the "already running" message and ends with 0, while
the first instance keeps running untouched."""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import wineprog
from qvremote import Checks, Remote

ap = argparse.ArgumentParser()
ap.add_argument('--wine', required=True)
ap.add_argument('--bin', required=True)
args = ap.parse_args()

# The test build of the program: the user's entry with the message-box log added.
program = os.path.join(args.bin, 'tests', 'program', 'Quorvel.exe')
if not os.path.exists(program):
    print(program, 'not built')
    sys.exit(1)
tmp = tempfile.mkdtemp(prefix='qv_single_')
exe = wineprog.install(program, os.path.join(tmp, 'prog'))
first_log = os.path.join(tmp, 'first.txt')
second_log = os.path.join(tmp, 'second.txt')
check = Checks()


def env_with(log):
    return dict(os.environ, QV_TEST_MESSAGE_LOG=wineprog.win_path(log))


def read(path):
    return open(path, 'rb').read().decode('latin-1') if os.path.exists(path) else ''


remote = Remote(args.wine, os.path.join(args.bin, 'tests', 'qv_remote.exe'))
first = subprocess.Popen([args.wine, exe], env=env_with(first_log))
try:
    # The mutex is taken before the main window is made, so once that hidden window exists the
    # second start meets a first instance that holds it, however slowly the first one started.
    check(remote.do('wait', 'any:Quorvel@QvForm', 300) == 'ok', 'the first instance made its main window')
    check(first.poll() is None, 'first instance still running before the second start')
    answer = None
    if not check.failures:
        second = subprocess.Popen([args.wine, exe], env=env_with(second_log))
        try:
            answer = (second.wait(timeout=300), read(second_log))
        except subprocess.TimeoutExpired:
            second.kill()
            second.wait()
    check(answer is not None and answer[0] == 0, 'second instance ends with 0: %r' % (answer,))
    expected = ('Quorvel\tQuorvel is already running!  Use the icon in the icon tray to access '
                'the application.\n')
    check(answer is not None and answer[1] == expected, 'the message of the second start: %r' % (answer,))
    time.sleep(1)
    check(first.poll() is None, 'first instance untouched by the second start')
    check(read(first_log) == '', 'first instance showed nothing: %r' % read(first_log))
finally:
    first.kill()
    first.wait()
    remote.close()

sys.exit(check.finish())
