"""Drives the new/changed-file tests: gives them a Wine drive letter whose
folder has been removed (a drive that no longer answers) and a tree with a
symbolic link that leads back to its own root, and a tree of names outside the
code page. --filter picks other cases of the program than all (tools/test32.sh
runs every window-less suite this way, in one start)."""
import argparse
import os
import shutil
import sys
import tempfile

import wineprog

ap = argparse.ArgumentParser()
ap.add_argument('--exe', required=True)
ap.add_argument('--wine', required=True)
ap.add_argument('--filter', default='*')
args = ap.parse_args()

tmp = tempfile.mkdtemp(prefix='qv_changed_')
drives = wineprog.Drives('kjihgfe')
try:
    env = {}
    # A drive letter of our own, pointing at a folder that is then removed.
    gone = os.path.join(tmp, 'gone')
    os.makedirs(gone)
    env['QV_GONE_DRIVE'] = drives.claim(gone) + ':'
    shutil.rmtree(gone)
    # tree/f.txt, tree/sub/g.txt, tree/sub/back -> tree, tree/link2 -> tree/sub
    tree = os.path.join(tmp, 'tree')
    os.makedirs(os.path.join(tree, 'sub'))
    for name in ('f.txt', os.path.join('sub', 'g.txt')):
        with open(os.path.join(tree, name), 'w') as f:
            f.write('x')
    os.symlink(tree, os.path.join(tree, 'sub', 'back'))
    os.symlink(os.path.join(tree, 'sub'), os.path.join(tree, 'link2'))
    env['QV_LOOP_TREE'] = wineprog.win_path(tree)
    # Names in and outside Wine's ANSI code page (1252 here); the "a" with a macron has the
    # plain "a" of a.txt for its look-alike there.
    wide = os.path.join(tmp, 'wide')
    outside = wineprog.OUTSIDE_CODE_PAGE
    for name, text in (('a.txt', 'real a'), ('caf\u00e9.txt', 'e acute'), (outside['macron'], 'a with a macron'),
                       (outside['e macron'], 'e with a macron'),
                       (outside['japanese'], 'japanese'), (outside['in folder'], 'below')):
        path = os.path.join(wide, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(text)
    env['QV_WIDE_TREE'] = wineprog.win_path(wide)
    exe = wineprog.install(args.exe, os.path.join(tmp, 'prog'))
    rc = wineprog.run(args.wine, exe, args.filter, env, timeout=3600)
finally:
    drives.close()
    shutil.rmtree(tmp, ignore_errors=True)
sys.exit(rc)
