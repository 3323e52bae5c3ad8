"""The program a user runs carries no test seam: the message-box log and the tray log that the
test build of the program reads from QV_TEST_MESSAGE_LOG and QV_TEST_TRAY_LOG are not in it, and
they are in the test build (so that this check looks for the right thing)."""
import argparse
import os
import sys

ap = argparse.ArgumentParser()
ap.add_argument('--wine', required=True)
ap.add_argument('--bin', required=True)
args = ap.parse_args()

seams = (b'QV_TEST_MESSAGE_LOG', b'QV_TEST_TRAY_LOG')
failures = []
for path, wanted in ((os.path.join(args.bin, 'Quorvel.exe'), False),
                     (os.path.join(args.bin, 'tests', 'program', 'Quorvel.exe'), True)):
    if not os.path.exists(path):
        failures.append(path + ' is not built')
        continue
    data = open(path, 'rb').read()
    for seam in seams:
        if (seam in data) != wanted:
            failures.append('%s %s the test seam %s' % (path, 'lacks' if wanted else 'holds', seam.decode()))
for f in failures:
    print('FAIL:', f)
sys.exit(1 if failures else 0)
