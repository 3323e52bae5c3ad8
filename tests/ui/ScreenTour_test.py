"""Runs the screen tour in a Wine prefix made for this run alone, with fontconfig seeing no
font of the machine at all: the faces the windows ask for must come from the prefix's own set
(tools/prefix.sh), so that the tour's result does not depend on what fonts the machine has."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import wineprog

ap = argparse.ArgumentParser()
ap.add_argument('--exe', required=True)
ap.add_argument('--wine', required=True)
args = ap.parse_args()

tools = os.path.dirname(os.path.abspath(args.wine))
tmp = tempfile.mkdtemp(prefix='qv_tour_')
prefix = os.path.join(tmp, 'prefix')
fc = os.path.join(tmp, 'fonts.conf')
with open(fc, 'w') as f:
    f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
            '<fontconfig><cachedir>%s</cachedir></fontconfig>\n' % os.path.join(tmp, 'fc-cache'))
env = dict(os.environ, WINEPREFIX=prefix, FONTCONFIG_FILE=fc)
try:
    r = subprocess.run([os.path.join(tools, 'prefix.sh')], env=env, timeout=300)
    if r.returncode != 0:
        print('the fresh prefix could not be made (see above)')
        sys.exit(1)
    sys.exit(wineprog.run(args.wine, args.exe, '*', env))
finally:
    # The prefix is this run's own: its server and whatever still runs in it end with it.
    subprocess.run(['/usr/lib/wine/wineserver', '-k'], env=env, stderr=subprocess.DEVNULL)
    shutil.rmtree(tmp, ignore_errors=True)
