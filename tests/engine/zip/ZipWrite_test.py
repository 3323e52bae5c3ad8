"""Per-version archives written by the engine, checked field by field with
struct and accepted by unzip and zipinfo."""
import argparse
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zipfixtures as zf  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import ziptools  # noqa: E402

EVEN_SECOND = time.mktime((2021, 6, 15, 10, 20, 30, 0, 0, -1))


def dos_date_time(t):
    tm = time.localtime(t)
    date = ((tm.tm_year - 1980) << 9) | (tm.tm_mon << 5) | tm.tm_mday
    tim = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec // 2)
    return date, tim


def check_layout(data, src, name, report, text):
    n, c = len(name), len(src)
    assert len(data) == 98 + 2 * n + c, (len(data), n, c)
    crc = zlib.crc32(src) & 0xFFFFFFFF
    date, tim = dos_date_time(EVEN_SECOND)
    assert (report["date"], report["time"]) == (date, tim), (report, date, tim)

    lfh = struct.unpack_from("<IHHHHHIIIHH", data, 0)
    assert lfh == (0x04034B50, 10, 0, 0, tim, date, crc, c, c, n, 0), lfh
    assert data[30:30 + n] == name
    assert data[30 + n:30 + n + c] == src

    made_by = 20 if (report["version"] >> 16) != 0 else 0x0A14
    at = 30 + n + c
    cdh = struct.unpack_from("<IHHHHHHIIIHHHHHII", data, at)
    assert cdh == (0x02014B50, made_by, 10, 0, 0, tim, date, crc, c, c, n, 0, 0, 0,
                   1 if text else 0, report["attr"], 0), cdh
    assert data[at + 46:at + 46 + n] == name

    at = 76 + 2 * n + c
    eocd = struct.unpack_from("<IHHHHIIH", data, at)
    assert eocd == (0x06054B50, 0, 0, 1, 1, 46 + n, 30 + n + c, 0), eocd


def check_with_unzip(zip_path, name, src, text):
    test = subprocess.run(["unzip", "-tq", zip_path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert test.returncode == 0, test.stdout
    got = subprocess.run(["unzip", "-p", zip_path, name.decode()], stdout=subprocess.PIPE, check=True).stdout
    assert got == src
    info = subprocess.run(["zipinfo", "-v", zip_path], stdout=subprocess.PIPE, check=True).stdout.decode()
    lines = {l.split(":", 1)[0].strip(): l.split(":", 1)[1].strip() for l in info.splitlines() if ":" in l}
    assert lines["file system or operating system of origin"] == "MS-DOS, OS/2 or NT FAT", info
    assert lines["version of encoding software"] == "2.0", info
    assert lines["apparent file type"] == ("text" if text else "binary"), info


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()
    zf.run(args, "ZipWrite.*")

    work = zf.temp_folder()
    try:
        drive_root = os.path.join(work, "drive")
        os.makedirs(os.path.join(drive_root, "A"))
        rnd = random.Random(5)
        with zf.TempDrive(args, drive_root) as drive:
            d = drive.letter
            # (description, folder under the drive, file name, bytes, read-only, text)
            cases = [
                ("empty file", "A", "empty.txt", b"", False, True),
                ("abc, the 115-byte archive", "A", "x.txt", b"abc", False, True),
                ("read-only file", "A", "ro.txt", b"read-only file\r\n", True, True),
                ("file in the drive root", "", "root.bin", bytes(rnd.randrange(256) for _ in range(3000)),
                 False, False),
                # Found not to compress after several blocks: stored from what was read.
                ("300 KB that do not compress", "A", "noise.bin", rnd.randbytes(300000), False, False),
                # Past what is held while compressing: the rest is read again.
                ("1.5 MB that do not compress", "A", "big.bin", rnd.randbytes(1500000), False, False),
            ]
            for desc, folder, fname, content, readonly, text in cases:
                linux_src = os.path.join(drive_root, folder, fname)
                with open(linux_src, "wb") as f:
                    f.write(content)
                os.utime(linux_src, (EVEN_SECOND, EVEN_SECOND))
                if readonly:
                    os.chmod(linux_src, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
                win_src = d + ":\\" + (folder + "\\" if folder else "") + fname
                stored = ((folder + "/") if folder else "") + fname
                zip_path = os.path.join(work, fname + ".zip")
                _, out = zf.run(args, "ZipWriteDriver.PackOneSource",
                                {"QV_SRC": win_src, "QV_ZIP": zf.wine_path(zip_path)})
                report = zf.results(out)[0]
                if readonly:
                    assert report["attr"] & 1, (desc, report)
                with open(zip_path, "rb") as f:
                    data = f.read()
                try:
                    check_layout(data, content, stored.encode(), report, text)
                    check_with_unzip(zip_path, stored.encode(), content, text)
                except AssertionError as e:
                    raise AssertionError("%s: %s" % (desc, e))
                if fname == "x.txt":
                    assert len(data) == 115
                print("ok:", desc)

            # Names beyond ASCII: both headers hold the same OEM bytes, so every
            # tool reads the archive without a warning and sees the real name.
            for fname, shown in [("café résumé.txt", "café résumé.txt"), ("Größe ß.dat", "Größe ß.dat"),
                                 ("naïve.txt", "naïve.txt"), ("a – b €.txt", "a - b _.txt")]:
                linux_src = os.path.join(drive_root, "A", fname)
                with open(linux_src, "wb") as f:
                    f.write(b"named data")
                zip_path = os.path.join(work, "named.zip")
                if os.path.exists(zip_path):
                    os.remove(zip_path)
                zf.run(args, "ZipWriteDriver.PackOneSource", {"QV_SRC": d + ":\\A\\" + fname,
                                                              "QV_ZIP": zf.wine_path(zip_path)})
                with open(zip_path, "rb") as f:
                    data = f.read()
                stored = ("A/" + shown).encode("cp437")
                n = struct.unpack_from("<H", data, 26)[0]
                assert data[30:30 + n] == stored, (fname, data[30:30 + n])
                assert data[-22 - 46 - n + 46:-22] == stored, (fname, data[-22 - n:-22])
                found = ziptools.problems(zip_path)
                assert not found, (fname, found)
                assert ziptools.names(zip_path) == ["A/" + shown], ziptools.names(zip_path)
                print("ok: name", shown)
    finally:
        for root, dirs, files in os.walk(work):
            for x in dirs + files:
                os.chmod(os.path.join(root, x), 0o700)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
