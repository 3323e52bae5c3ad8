"""Runs the dialog tests with a drive letter that does not answer: a Wine drive whose target
folder has been removed."""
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

target = tempfile.mkdtemp(prefix='qv_deaddrive_')
with wineprog.Drives('qrstuvw') as drives:
    letter = drives.claim(target)
    shutil.rmtree(target)
    env = dict(os.environ, QV_DEAD_DRIVE=letter + ':')
    rc = wineprog.run(args.wine, args.exe, '*', env, timeout=840)
sys.exit(rc)
