"""Runs the dialog tests with a drive letter that does not answer: a Wine drive whose target
folder has been removed; and with profile and filter list files written here from the format
description, whose merged forms the program writes back for this script to read."""
import os
import shutil
import sys
import tempfile

import modelfmt as F
import qvpeers
import wineprog

args = qvpeers.driver_args()
tmp, fix, out = F.fixture_folders('qv_filterdlg_')

# Five filters of one name with different masks, one filter the master lacks between them.
same_name = [('All files', ['*.doc']), ('Pics', ['*.jpg']), ('All files', ['*.txt']),
             ('All files', ['*.doc', '*.xls']), ('All files', ['*.pdf']), ('All files', ['*.bmp'])]
with open(os.path.join(fix, 'same_name.bup'), 'wb') as f:
    f.write(F.profile(102, filters=same_name, dirs=[('C:\\Data', 1, ['All files', 'Pics'])]))
with open(os.path.join(fix, 'master.list'), 'wb') as f:
    f.write(F.filt_list([('All files', ['*.*']), ('Video', ['*.avi'])]))

target = tempfile.mkdtemp(prefix='qv_deaddrive_')
with wineprog.Drives('qrstuvw') as drives:
    letter = drives.claim(target)
    shutil.rmtree(target)
    env = dict(os.environ, QV_DEAD_DRIVE=letter + ':', QV_FIX=wineprog.win_path(fix, True),
               QV_OUT=wineprog.win_path(out, True))
    rc = wineprog.run(args.wine, args.exe, '*', env, timeout=840)

failures = []
united = ['*.doc', '*.txt', '*.xls', '*.pdf', '*.bmp']
for answer, master_masks in (('master', united), ('profile', ['*.*'])):
    d = F.read_output(out, 'same_name_%s.list' % answer, failures)
    want = [('All files', master_masks), ('Video', ['*.avi']), ('Pics', ['*.jpg'])]
    if d is not None and F.read_filt_list(F.Reader(d)) != want:
        failures.append('master list after "update %s": %r' % (answer, F.read_filt_list(F.Reader(d))))
    d = F.read_output(out, 'same_name_%s.bup' % answer, failures)
    if d is not None and F.read_profile(d)['filters'] != want[:1] + want[2:]:
        failures.append('profile filters after "update %s": %r' % (answer, F.read_profile(d)['filters']))
for f in failures:
    print('FAIL:', f)
shutil.rmtree(tmp, ignore_errors=True)
sys.exit(rc or (1 if failures else 0))
