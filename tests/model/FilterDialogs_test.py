"""Runs the dialog tests with a drive letter that does not answer: a Wine drive whose target
folder has been removed."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ap = argparse.ArgumentParser()
ap.add_argument('--exe', required=True)
ap.add_argument('--wine', required=True)
args = ap.parse_args()

root = os.path.abspath(os.path.join(os.path.dirname(args.wine), '..'))
prefix = os.environ.get('WINEPREFIX', os.path.join(root, 'build', 'wineprefix'))
dosdevices = os.path.join(prefix, 'dosdevices')
os.makedirs(dosdevices, exist_ok=True)

target = tempfile.mkdtemp(prefix='qv_deaddrive_')
link = None
for letter in 'qrstuvw':
    candidate = os.path.join(dosdevices, letter + ':')
    if not os.path.lexists(candidate):
        link = candidate
        break
if link is None:
    print('no free drive letter')
    sys.exit(1)
os.symlink(target, link)
shutil.rmtree(target)
try:
    env = dict(os.environ, QV_DEAD_DRIVE=os.path.basename(link).upper())
    rc = subprocess.run([args.wine, args.exe], env=env).returncode
finally:
    os.unlink(link)
sys.exit(rc)
