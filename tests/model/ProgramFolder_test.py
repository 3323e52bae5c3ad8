"""Runs the program-folder tests from a folder of their own: they write
mask.list, filt.list and backup.log beside the program."""
import argparse
import os
import shutil
import sys
import tempfile

import wineprog

ap = argparse.ArgumentParser()
ap.add_argument('--exe', required=True)
ap.add_argument('--wine', required=True)
args = ap.parse_args()

tmp = tempfile.mkdtemp(prefix='qv_progfolder_')
try:
    exe = wineprog.install(args.exe, os.path.join(tmp, 'prog'))
    rc = wineprog.run(args.wine, exe, '*')
finally:
    shutil.rmtree(tmp, ignore_errors=True)
sys.exit(rc)
