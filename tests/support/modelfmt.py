"""Writer and reader of the model's stored forms, written from the format
description alone (little-endian int32, length-prefixed strings, object lists
with a marker byte before each element and a 0 byte after the last).

Used by the model tests to make fixtures and to check what the program wrote,
so a test checks the format rather than the code's own idea of it."""
import os
import struct
import tempfile


# ---- writing -------------------------------------------------------------

def i32(v):
    return struct.pack('<i', v)


def byte(v):
    return struct.pack('<B', v)


def string(s):
    b = s.encode('latin-1') if isinstance(s, str) else s
    return i32(len(b)) + b


def string_list(items):
    return i32(len(items)) + b''.join(string(s) for s in items)


def object_list(encoded_elements, marker=1):
    return b''.join(byte(marker) + e for e in encoded_elements) + byte(0)


def mask(m):
    return string(m)


def mask_list(masks):
    return object_list([mask(m) for m in masks])


def filt(name, masks):
    return string(name) + mask_list(masks)


def filt_list(filters):
    """filters: list of (name, [masks])"""
    return object_list([filt(n, ms) for n, ms in filters])


def bufile(path, size, time, version):
    return string(path) + i32(size) + i32(time) + string(version)


def file_list(entries):
    """entries: list of (path, size, time, version)"""
    return object_list([bufile(*e) for e in entries])


def budir(path, recurse, names):
    return string(path) + byte(recurse) + string_list(names)


def dir_list(dirs):
    """dirs: list of (path, recurse byte, [filter names])"""
    return object_list([budir(*d) for d in dirs])


def profile(fmt, description='', filters=(), history=(), dirs=(), files=()):
    out = string('CBuProfile%03d' % fmt)
    if fmt >= 101:
        out += string(description)
    if fmt >= 102:
        out += filt_list(list(filters))
    out += file_list(list(history)) + dir_list(list(dirs)) + string_list(list(files))
    return out


# ---- a driver's folders ------------------------------------------------------

def fixture_folders(prefix):
    """A new temporary folder with the two a driver uses below it: "fix" for the fixtures it
    writes, "out" for what the program writes back. Returns the three paths."""
    tmp = tempfile.mkdtemp(prefix=prefix)
    fix, out = os.path.join(tmp, 'fix'), os.path.join(tmp, 'out')
    os.makedirs(fix)
    os.makedirs(out)
    return tmp, fix, out


# ---- reading -------------------------------------------------------------

def read_output(folder, name, failures):
    """The bytes of a file that the program wrote into folder; None, noted in failures, when
    it wrote none."""
    p = os.path.join(folder, name)
    if not os.path.exists(p):
        failures.append('missing output ' + name)
        return None
    with open(p, 'rb') as f:
        return f.read()


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError('truncated at %d (need %d)' % (self.pos, n))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def i32(self):
        return struct.unpack('<i', self.take(4))[0]

    def byte(self):
        return self.take(1)[0]

    def string(self):
        return self.take(self.i32()).decode('latin-1')

    def string_list(self):
        n = self.i32()
        return [self.string() for _ in range(max(n, 0))]

    def object_list(self, element):
        out = []
        while self.byte() != 0:
            out.append(element(self))
        return out

    def at_end(self):
        return self.pos == len(self.data)


def read_mask_list(r):
    return r.object_list(lambda r: r.string())


def read_filt_list(r):
    return r.object_list(lambda r: (r.string(), read_mask_list(r)))


def read_file_list(r):
    return r.object_list(lambda r: (r.string(), r.i32(), r.i32(), r.string()))


def read_dir_list(r):
    return r.object_list(lambda r: (r.string(), r.byte(), r.string_list()))


def read_profile(data):
    r = Reader(data)
    tag = r.string()
    fmt = int(tag[10:13])
    p = {'tag': tag, 'description': '', 'filters': []}
    if fmt >= 101:
        p['description'] = r.string()
    if fmt >= 102:
        p['filters'] = read_filt_list(r)
    p['history'] = read_file_list(r)
    p['dirs'] = read_dir_list(r)
    p['files'] = r.string_list()
    p['at_end'] = r.at_end()
    return p


def dos_time(year, month, day, hour=0, minute=0, second=0):
    """The packed local DOS date-time as a signed int32."""
    v = ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | (second // 2)
    return struct.unpack('<i', struct.pack('<I', v))[0]
