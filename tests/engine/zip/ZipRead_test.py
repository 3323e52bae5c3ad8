"""Archives made by other tools are read as they are (names, sizes, CRCs,
dates), saved unchanged without a write, and can take a new item; damaged
and hostile inputs each give their documented error and nothing worse."""
import argparse
import hashlib
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zipfixtures as zf  # noqa: E402

INVALID = ("engine", 28, "Invalid file - not a PKZip file")
SPANNED = ("plain", 0, "Multiple disk spanning not implemented")
STAMP = time.mktime((2020, 2, 29, 23, 58, 58, 0, 0, -1))


class Unseekable(io.RawIOBase):
    """A write-only stream, so zipfile writes data descriptors."""

    def __init__(self):
        self.buf = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buf += b
        return len(b)


def dos(date_time):
    y, mo, d, h, mi, s = date_time
    return ((y - 1980) << 9) | (mo << 5) | d, (h << 11) | (mi << 5) | (s // 2)


def unhex(s):
    return bytes.fromhex(s)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest(), os.stat(path).st_mtime_ns


def unzip_ok(path):
    r = subprocess.run(["unzip", "-tq", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert r.returncode == 0, (path, r.stdout)
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None, path


# ---- foreign archives ----------------------------------------------------------

def make_foreign(work):
    """(name, path) of archives made by other tools."""
    out = []
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "dir"))
    with open(os.path.join(tree, "dir", "a.txt"), "wb") as f:
        f.write(b"hello there\n" * 40)
    with open(os.path.join(tree, "dir", "b.bin"), "wb") as f:
        f.write(bytes(random.Random(1).randrange(256) for _ in range(700)))
    for p in ("dir/a.txt", "dir/b.bin", "dir"):
        os.utime(os.path.join(tree, p), (STAMP, STAMP))
    infozip = os.path.join(work, "infozip.zip")
    subprocess.run(["zip", "-q", "-0", "-r", infozip, "dir"], cwd=tree, check=True)
    out.append(("Info-ZIP zip -0", infozip))

    stream = Unseekable()
    with zipfile.ZipFile(stream, "w") as z:
        z.writestr(zipfile.ZipInfo("pdir/", (2019, 5, 4, 3, 2, 2)), b"")
        z.writestr(zipfile.ZipInfo("pdir/stored.txt", (2019, 5, 4, 3, 2, 4)), b"stored text " * 30,
                   compress_type=zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("pdir/deflated.txt", (2019, 5, 4, 3, 2, 6)), b"deflate me " * 300,
                   compress_type=zipfile.ZIP_DEFLATED)
    descriptors = os.path.join(work, "descriptors.zip")
    with open(descriptors, "wb") as f:
        f.write(stream.buf)
    out.append(("Python zipfile with data descriptors and a folder entry", descriptors))

    comments = os.path.join(work, "comments.zip")
    with zipfile.ZipFile(comments, "w") as z:
        z.comment = b"archive comment " * 125          # 2000 bytes
        info = zipfile.ZipInfo("noted.txt", (2001, 1, 1, 1, 1, 2))
        info.comment = b"entry comment " * 20
        z.writestr(info, b"with notes")
    out.append(("long archive and entry comments", comments))

    stub = os.path.join(work, "stub.zip")
    plain = os.path.join(work, "plain.zip")
    subprocess.run(["zip", "-q", "-0", "-X", plain, "dir/a.txt", "dir/b.bin"], cwd=tree, check=True)
    with open(stub, "wb") as f:
        f.write(b"MZ" + bytes(random.Random(2).randrange(1, 256) for _ in range(1000)).replace(b"PK", b"pk"))
        with open(plain, "rb") as g:
            f.write(g.read())
    subprocess.run(["zip", "-q", "-A", stub], check=True, stdout=subprocess.DEVNULL)
    out.append(("MZ stub (zip -A)", stub))
    return out


def check_listing(desc, path, listing):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        assert unhex(listing["comment"]) == z.comment, desc
    items = listing["items"]
    assert len(items) == len(infos), (desc, len(items), len(infos))
    for got, info in zip(items, infos):
        want_date, want_time = dos(info.date_time)
        expect = {
            "name": info.filename.encode("cp437"), "csize": info.compress_size, "usize": info.file_size,
            "crc": info.CRC, "date": want_date, "time": want_time, "method": info.compress_type,
            "flag": info.flag_bits, "offset": info.header_offset, "extattr": info.external_attr,
            "intattr": info.internal_attr, "extra": info.extra, "comment": info.comment,
        }
        actual = dict(got)
        for k in ("name", "extra", "comment"):
            actual[k] = unhex(got[k])
        for k, v in expect.items():
            assert actual[k] == v, (desc, info.filename, k, actual[k], v)
        assert unhex(got["disk"]) == info.filename.replace("/", "\\").encode(), (desc, got["disk"])
    return infos


def check_added(desc, before_path, after_path, added_name, added_bytes):
    unzip_ok(after_path)
    with zipfile.ZipFile(before_path) as old, zipfile.ZipFile(after_path) as new:
        old_names = [i.filename for i in old.infolist()]
        new_names = [i.filename for i in new.infolist()]
        assert new_names == old_names + [added_name], (desc, new_names)
        for n in old_names:
            assert new.read(n) == old.read(n), (desc, n)
        assert new.read(added_name) == added_bytes
        with open(before_path, "rb") as f:
            old_bytes = f.read()
        with open(after_path, "rb") as f:
            new_bytes = f.read()
        first = min(i.header_offset for i in old.infolist())
        assert new_bytes[:first] == old_bytes[:first], desc           # the stub is kept
        assert min(i.header_offset for i in new.infolist()) == first, desc
        for info in new.infolist():
            at = info.header_offset
            sig, _, flag, method, _, _, crc, csize, usize, n, e = struct.unpack_from("<IHHHHHIIIHH", new_bytes, at)
            assert sig == 0x04034B50 and (crc, csize, usize) == (info.CRC, info.compress_size, info.file_size), \
                (desc, info.filename)
            end = at + 30 + n + e + csize
            if flag & 8:
                assert struct.unpack_from("<III", new_bytes, end) == (crc, csize, usize), (desc, info.filename)
                end += 12
            assert new_bytes[end:end + 4] in (b"PK\x03\x04", b"PK\x01\x02"), (desc, info.filename)


def foreign_cases(args, work):
    for desc, path in make_foreign(work):
        before = digest(path)
        _, out = zf.run(args, "ZipReadDriver.ListArchive", {"QV_ZIP": zf.wine_path(path)})
        listing = zf.results(out)[0]
        check_listing(desc, path, listing)
        if path.endswith("stub.zip"):
            with zipfile.ZipFile(path) as z:
                first = min(i.header_offset for i in z.infolist())
            assert listing["exe"] == 1 and listing["stub"] == first > 1000, listing
        assert digest(path) == before, desc + ": an unchanged save wrote"

        copy = path[:-4] + "_added.zip"
        shutil.copyfile(path, copy)
        src = os.path.join(work, "added.txt")
        with open(src, "wb") as f:
            f.write(b"a new item\n")
        zf.run(args, "ZipReadDriver.AddAndSave", {"QV_ZIP": zf.wine_path(copy), "QV_SRC": zf.wine_path(src)})
        stored = zf.wine_path(src)[3:].replace("\\", "/")
        check_added(desc, path, copy, stored, b"a new item\n")
        print("ok:", desc)


# ---- damaged and hostile inputs ------------------------------------------------

def base_archive(comment=b"c"):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        z.comment = comment
        for i, text in enumerate([b"alpha " * 20, b"beta " * 30, b"gamma"]):
            z.writestr(zipfile.ZipInfo("f%d.txt" % i, (2010, 1, 2, 3, 4, 6)), text)
    return buf.getvalue()


def patched(data, at, fmt, value):
    b = bytearray(data)
    struct.pack_into(fmt, b, at, value)
    return bytes(b)


def hostile_cases():
    """(file name, bytes, expected (kind, code, message) of the load, or "ok")."""
    base = base_archive()
    eocd = base.rindex(b"PK\x05\x06")
    cd = struct.unpack_from("<I", base, eocd + 16)[0]
    cases = [("empty.zip", b"", "ok"), ("base.zip", base, "ok")]
    rnd = random.Random(9)
    for n in (1, 3, 21, 22, 100, 5000):
        cases.append(("random_%04d.bin" % n, bytes(rnd.randrange(256) for _ in range(n)).replace(b"PK", b"pk"),
                      INVALID))
    for cut in range(1, len(base)):
        cases.append(("trunc_%04d.zip" % cut, base[:cut], INVALID))
    cases += [
        ("bad_cdh_sig.zip", patched(base, cd, "<I", 0x02014B51), INVALID),
        ("bad_eocd_sig.zip", patched(base, eocd, "<I", 0x06054B51), INVALID),
        ("bad_lfh_sig.zip", patched(base, 0, "<I", 0x04034B51), "ok"),      # its save fails instead
        ("name_len_huge.zip", patched(base, cd + 28, "<H", 0xFFFF), INVALID),
        ("extra_len_huge.zip", patched(base, cd + 30, "<H", 0xFFFF), INVALID),
        ("comment_len_huge.zip", patched(base, cd + 32, "<H", 0xFFFF), INVALID),
        ("eocd_comment_len_huge.zip", patched(base, eocd + 20, "<H", 0xFFFF), INVALID),
        ("cd_offset_past_end.zip", patched(base, eocd + 16, "<I", 0xFFFFFF00), INVALID),
        ("cd_offset_into_data.zip", patched(base, eocd + 16, "<I", 40), INVALID),
        ("rel_offset_past_end.zip", patched(base, cd + 42, "<I", 0x7FFFFFFF), INVALID),
        ("csize_huge.zip", patched(base, cd + 20, "<I", 0xFFFFFFF0), INVALID),
        ("usize_over_2g.zip", patched(base, cd + 24, "<I", 0x80000000), INVALID),
        ("entries_zero.zip", patched(patched(base, eocd + 8, "<H", 0), eocd + 10, "<H", 0), INVALID),
        ("empty_zip_22.zip", b"PK\x05\x06" + bytes(18), SPANNED),
        ("span_marker.zip", b"PK\x07\x08" + base, SPANNED),
        ("starts_with_cdh.zip", base[cd:], SPANNED),
        ("mz_without_zip.exe", b"MZ" + bytes(rnd.randrange(1, 256) for _ in range(300)).replace(b"PK", b"pk"),
         INVALID),
        ("eocd_sig_at_end.zip", base[:eocd] + b"PK\x05\x06\x00\x00", INVALID),
        ("comment_2022.zip", base_archive(b"x" * 2022), "ok"),
        ("comment_2023.zip", base_archive(b"x" * 2023), INVALID),
    ]
    return cases


def hostile_run(args, work):
    folder = os.path.join(work, "hostile")
    os.makedirs(folder)
    cases = hostile_cases()
    for name, data, _ in cases:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    before = {name: digest(os.path.join(folder, name)) for name, _, _ in cases}
    _, out = zf.run(args, "ZipReadDriver.LoadEach", {"QV_DIR": zf.wine_path(folder)})
    seen = {}
    for r in zf.results(out):
        seen.setdefault(unhex(r["file"]).decode(), {})[r["stage"]] = r
    for name, data, expect in cases:
        path = os.path.join(folder, name)
        got = seen[name]["load"]
        outcome = (got["outcome"], got["code"], unhex(got["message"]).decode())
        if expect == "ok":
            assert got["outcome"] == "ok", (name, outcome)
            save = seen[name]["save"]
            if name == "bad_lfh_sig.zip":
                assert (save["outcome"], save["code"]) == ("engine", 28), (name, save)
                assert digest(path) == before[name], name + ": a failed save wrote"
            else:
                assert save["outcome"] == "ok", (name, save)
                if data:
                    unzip_ok(path)
        else:
            assert outcome == expect, (name, outcome, expect)
            assert got["status"] == 0 and got["items"] == 0, (name, got)
            assert digest(path) == before[name], name + ": a failed load let a save write"
    print("ok: %d damaged and hostile inputs" % len(cases))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()
    work = zf.temp_folder()
    try:
        foreign_cases(args, work)
        hostile_run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
