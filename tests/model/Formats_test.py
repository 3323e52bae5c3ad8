"""Golden bytes of the model's stored forms, both ways: fixtures written here
from the format description are read by the program, and what the program
writes is read back here, field by field."""
import os
import shutil
import sys

import modelfmt as F
import qvpeers
import wineprog

args = qvpeers.driver_args()
tmp, fix, out = F.fixture_folders('qv_formats_')
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print('FAIL:', what)


def put(name, data):
    with open(os.path.join(fix, name), 'wb') as f:
        f.write(data)


def got(name):
    return F.read_output(out, name, failures)


# ---- fixtures -------------------------------------------------------------
# Filters with a marker byte other than 1 and a string holding a zero byte.
filters = F.object_list([F.filt('Docs', ['*.doc', '*.txt'])], marker=7)[:-1] + \
    b'\x01' + F.filt('Pics', ['*.jpg']) + \
    b'\x01' + F.string('Odd') + F.object_list([F.string(b'a\x00b')]) + b'\x00'
put('filters.list', filters)
put('masks.list', F.mask_list(['*.*', '*.DOC', '*.doc']))
hist = [
    ('C:\\Data\\a.txt', 1234, F.dos_time(2003, 5, 17, 9, 4, 6), '200305170904070'),
    ('C:\\Data\\b.bin', -1, F.dos_time(2044, 1, 1, 0, 0, 0), ''),   # year 2044: negative time
    ('C:\\Data\\a.txt', 0x7FFFFFFF, 0, '2003051709040711'),
]
put('history.lst', F.file_list(hist))
# Lists from files may hold one name twice.
put('dup_filters.list', F.filt_list([('Docs', ['*.doc']), ('Pics', ['*.jpg']), ('Docs', ['*.txt'])]))
put('dup_dirs.lst', F.dir_list([('C:\\Data', 1, ['Docs']), ('C:\\Other', 0, []), ('C:\\Data', 0, ['Pics'])]))
put('same_name_filters.list', F.filt_list([('Docs', ['*.doc']), ('Pics', ['*.jpg']), ('Docs', ['*.txt', '*.doc']),
                                           ('docs', ['*.rtf']), ('Docs', [])]))
put('dirs.lst', F.dir_list([('C:\\Data', 1, ['Docs', 'pics']), ('D:', 2, []), ('E:\\x', 0, ['A', 'A'])]))

# Profiles of the three formats.
put('p100.bup', F.profile(100, history=[hist[0]], dirs=[('C:\\Data', 1, ['Docs'])], files=['C:\\x.txt']))
put('p101.bup', F.profile(101, description='Weekly', history=[], dirs=[], files=['C:\\y.txt', 'C:\\z.txt']))
put('p102.bup', F.profile(102, description='Full', filters=[('Docs', ['*.doc']), ('Pics', ['*.jpg'])],
                          history=hist, dirs=[('C:\\Data', 1, ['Docs', 'Pics']), ('C:\\Other', 0, [])],
                          files=['C:\\x.txt']) + b'trailing bytes are not read')

# The program runs from a folder of its own: no filt.list or mask.list beside it.
exe = wineprog.install(args.exe, os.path.join(tmp, 'prog'))
rc = wineprog.run(args.wine, exe, 'Formats*',
                  {'QV_FIX': wineprog.win_path(fix, True), 'QV_OUT': wineprog.win_path(out, True)})
check(rc == 0, 'test program failed (%d)' % rc)

# ---- what the program wrote ----------------------------------------------
default_filt = F.filt_list([('All files', ['*.*'])])
check(len(default_filt) == 24, 'own encoding of the default filter list is 24 bytes')
check(got('default_filt.list') == default_filt, 'default filter list bytes')
check(got('default_mask.list') == F.mask_list(['*.*']), 'default mask list bytes')
check(got('empty_masks.list') == b'\x00', 'empty mask list is the single byte 0')
check(got('empty_dir.bin') == F.budir('', 0, []), 'empty folder: empty string, byte 0, empty string list')
check(got('empty_dir.bin') == b'\x00' * 9, 'empty string and empty list are four zero bytes each')

d = got('filters_out.list')
if d is not None:
    r_ = F.Reader(d)
    check(F.read_filt_list(r_) == [('Docs', ['*.doc', '*.txt']), ('Pics', ['*.jpg']), ('Odd', ['a'])],
          'filters written back: %r' % d)
    check(r_.at_end(), 'nothing after the filter list')
    check(b'\x07' not in d, 'markers are written as 1')
d = got('same_name_out.list')
if d is not None:
    check(d == F.filt_list([('Docs', ['*.doc', '*.txt']), ('Pics', ['*.jpg']), ('docs', ['*.rtf'])]),
          'filters of one name written back as one: %r' % d)
d = got('masks_out.list')
if d is not None:
    check(F.read_mask_list(F.Reader(d)) == ['*.*', '*.DOC', '*.doc'], 'masks keep case and order')
d = got('history_out.lst')
if d is not None:
    check(d == F.file_list(hist), 'file list round trip is byte-exact')
d = got('dirs_out.lst')
if d is not None:
    check(F.read_dir_list(F.Reader(d)) == [('C:\\Data', 1, ['Docs', 'pics']), ('D:', 2, []), ('E:\\x', 0, ['A', 'A'])],
          'folder list round trip (a stored recurse byte is kept)')

d = got('p_out.bup')
if d is not None:
    p = F.read_profile(d)
    check(p['tag'] == 'CBuProfile102', 'written as format 102')
    check(p['description'] == 'Weekly', 'description')
    check(p['filters'] == [('Pics', ['*.jpg', '*.png'])], 'filter copies rebuilt from the master: %r' % (p['filters'],))
    check(p['history'] == [hist[0], ('C:\\New\\n.txt', 77, F.dos_time(2010, 1, 2, 3, 4, 6), '201001020304050')],
          'history: %r' % (p['history'],))
    check(p['dirs'] == [('C:\\Data', 1, ['Docs']), ('C:\\Pictures', 0, ['Pics', 'Gone'])], 'folders: %r' % (p['dirs'],))
    check(p['files'] == ['C:\\y.txt', 'C:\\z.txt'], 'single files')
    check(p['at_end'], 'nothing after the single files')

shutil.rmtree(tmp, ignore_errors=True)
print('%d passed, %d failed' % (0 if failures else 1, len(failures)))
sys.exit(1 if failures else 0)
