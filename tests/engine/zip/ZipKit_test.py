"""Drives the zip component against real peers: archives it writes must pass
unzip -t, 7z t and zipfile.testzip() and inflate with zlib; archives made by
Info-ZIP zip and Python zipfile (levels 1..9, fixed Huffman codes) must
extract byte for byte with their times and attributes; damaged archives must
fail with their error, leave no new file and keep an existing target."""
import argparse, calendar, os, random, shutil, stat, struct, subprocess, sys, tempfile, zipfile, zlib

import gtest_run

ap = argparse.ArgumentParser()
ap.add_argument("--exe", required=True)
ap.add_argument("--wine", required=True)
args = ap.parse_args()
problems = []


def win(p):
    return "Z:" + p.replace("/", "\\")


def run_jobs(work, jobs):
    jf, rf = os.path.join(work, "jobs.txt"), os.path.join(work, "results.txt")
    with open(jf, "w") as f:
        for j in jobs:
            f.write("\t".join(j) + "\n")
    env = dict(os.environ, QV_ZIP_JOBS=win(jf), QV_ZIP_RESULTS=win(rf))
    r = subprocess.run([args.wine, args.exe, "--gtest_filter=ZipKit.DrivenJobs"], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if not gtest_run.passed(r.returncode, r.stdout, "ZipKit.DrivenJobs"):
        sys.exit("job runner failed:\n" + r.stdout)
    return open(rf).read().splitlines()


def make_zip(path, name, packed, method, crc, usize, csize=None, when=(2021, 6, 15, 14, 22, 36), ext_attr=0):
    """A one-item archive written from the format description."""
    csize = len(packed) if csize is None else csize
    y, mo, d, h, mi, s = when
    dtime, ddate = (h << 11) | (mi << 5) | (s // 2), ((y - 1980) << 9) | (mo << 5) | d
    n = name.encode()
    ver = 20 if method == 8 else 10
    lfh = struct.pack("<IHHHHHIIIHH", 0x04034B50, ver, 0, method, dtime, ddate, crc, csize, usize, len(n), 0) + n
    cdh = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, ver, 0, method, dtime, ddate, crc, csize, usize,
                      len(n), 0, 0, 0, 0, ext_attr, 0) + n
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(cdh), len(lfh) + len(packed), 0)
    with open(path, "wb") as f:
        f.write(lfh + packed + cdh + end)


def raw_deflate(data, level=9, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    return c.compress(data) + c.flush()


def folder_files(d):
    return sorted(f for f in os.listdir(d) if os.path.isfile(os.path.join(d, f)))


# The in-process cases first.
IN_PROCESS = "ZipKit.*-ZipKit.DrivenJobs"
r = subprocess.run([args.wine, args.exe, "--gtest_filter=" + IN_PROCESS], stdout=subprocess.PIPE,
                   stderr=subprocess.STDOUT, text=True, errors="replace")
sys.stdout.write(r.stdout)
if not gtest_run.passed(r.returncode, r.stdout, IN_PROCESS):
    problems.append("in-process cases failed")

rng = random.Random(5)
text = b"".join(b"line %d of a text file with words and numbers\r\n" % i for i in range(4000))
noise = bytes(rng.randrange(256) for _ in range(70000))
mixed = b"".join((text[i:i + 9000] + noise[i:i + 7000]) for i in range(0, 60000, 9000))
sources = {"text.txt": text, "noise.bin": noise, "mixed.dat": mixed, "empty.txt": b"", "one.txt": b"1",
           "runs.bin": b"\0" * 70000 + b"\xff" * 1000}

with tempfile.TemporaryDirectory() as work:
    src = os.path.join(work, "src")
    os.mkdir(src)
    for name, data in sources.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)

    # 1. Archives this engine writes.
    ours = os.path.join(work, "ours")
    os.mkdir(ours)
    jobs = [("backup", win(os.path.join(src, n)), win(os.path.join(ours, n + ".zip"))) for n in sources]
    for j, res in zip(jobs, run_jobs(work, jobs)):
        if res != "ok":
            problems.append(f"backup {j[1]}: {res}")
    for name, data in sources.items():
        arc = os.path.join(ours, name + ".zip")
        for tool in (["unzip", "-tqq", arc], ["7z", "t", arc]):
            t = subprocess.run(tool, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if t.returncode != 0:
                problems.append(f"{tool[0]} rejects {name}: {t.stdout[-300:]}")
        with zipfile.ZipFile(arc) as z:
            if z.testzip() is not None:
                problems.append(f"zipfile.testzip rejects {name}")
            info = z.infolist()[0]
            if info.file_size != len(data):
                problems.append(f"{name}: size {info.file_size}")
            blob = open(arc, "rb").read()
            n, e = struct.unpack_from("<HH", blob, 26)
            packed = blob[30 + n + e:30 + n + e + info.compress_size]
            got = zlib.decompress(packed, -15) if info.compress_type == 8 else packed
            if got != data:
                problems.append(f"{name}: data does not inflate with zlib to the source")
            if len(blob) != 98 + 2 * len(info.filename) + info.compress_size:
                problems.append(f"{name}: archive is {len(blob)} bytes")

    # 2. Archives made by peers extract byte for byte, with time and attributes.
    peers = os.path.join(work, "peers")
    os.mkdir(peers)
    when = calendar.timegm((2020, 3, 14, 9, 26, 52))
    for name in sources:
        os.utime(os.path.join(src, name), (when, when))
    os.chmod(os.path.join(src, "one.txt"), 0o444)
    made = []
    for lvl in ("-0", "-1", "-9"):
        arc = os.path.join(peers, f"infozip{lvl}.zip")
        subprocess.run(["zip", "-q", lvl, arc] + [os.path.join("src", n) for n in sources], cwd=work, check=True)
        made.append(arc)
    for lvl in range(1, 10):
        arc = os.path.join(peers, f"python-{lvl}.zip")
        with zipfile.ZipFile(arc, "w", zipfile.ZIP_DEFLATED, compresslevel=lvl) as z:
            for n in sources:
                z.write(os.path.join(src, n), "src/" + n)
        made.append(arc)
    for n, data in sources.items():
        arc = os.path.join(peers, f"fixed-{n}.zip")
        make_zip(arc, "src/" + n, raw_deflate(data, 9, zlib.Z_FIXED), 8, zlib.crc32(data), len(data),
                 when=(2020, 3, 14, 9, 26, 52))
        made.append(arc)
    jobs = []
    for arc in made:
        out = arc + ".out"
        os.mkdir(out)
        jobs.append(("recover", win(arc), win(out)))
    for j, res in zip(jobs, run_jobs(work, jobs)):
        arc = j[1]
        out = [a for a in made if win(a) == arc][0] + ".out"
        if res != "ok":
            problems.append(f"recover {os.path.basename(arc)}: {res}")
            continue
        with zipfile.ZipFile(out[:-4]) as z:
            for info in z.infolist():
                base = info.filename.split("/")[-1]
                p = os.path.join(out, base)
                if not os.path.exists(p):
                    problems.append(f"{os.path.basename(arc)}: {base} missing")
                    continue
                if open(p, "rb").read() != sources[base]:
                    problems.append(f"{os.path.basename(arc)}: {base} differs")
                if int(os.stat(p).st_mtime) != calendar.timegm(info.date_time + (0, 0, 0)):
                    problems.append(f"{os.path.basename(arc)}: {base} time {os.stat(p).st_mtime}")
                readonly = not (os.stat(p).st_mode & stat.S_IWUSR)
                if readonly != bool(info.external_attr & 1):
                    problems.append(f"{os.path.basename(arc)}: {base} read-only {readonly}, attr {info.external_attr:#x}")
    for d in os.listdir(peers):
        if d.endswith(".out"):
            for f in os.listdir(os.path.join(peers, d)):
                os.chmod(os.path.join(peers, d, f), 0o644)

    # 3. Damage: each fails with its error, leaves no new file, keeps the old target.
    dmg = os.path.join(work, "damage")
    os.mkdir(dmg)
    small = text[:20000]
    good = raw_deflate(small)
    crc = zlib.crc32(small)

    def flip(b, i, mask):
        b = bytearray(b)
        b[i] ^= mask
        return bytes(b)

    stored_stream = raw_deflate(small, 0)
    oversub = bytes([0x05 | (0 << 3), 0xE0]) + bytes([0xFF]) * 10   # dynamic, HCLEN 15, all lengths 7
    cases = [
        ("flip-early", flip(good, 40, 0x08), 8, len(small), None, {20, 23}),
        ("flip-middle", flip(good, len(good) // 2, 0x40), 8, len(small), None, {20, 23}),
        ("flip-late", flip(good, len(good) - 3, 0x02), 8, len(small), None, {20, 23}),
        ("block-type-3", bytes([good[0] | 0x06]) + good[1:], 8, len(small), None, {20}),
        ("stored-bad-nlen", flip(stored_stream, 3, 0x01), 8, len(small), None, {20}),
        ("over-subscribed", oversub, 8, len(small), None, {20}),
        ("stops-early", good[:len(good) // 2], 8, len(small), None, {23}),
        ("bigger-than-declared", good, 8, 1000, None, {20}),
        ("past-archive-end", small, 0, len(small) + 5000, len(small) + 5000, {29}),
    ]
    jobs = []
    for name, packed, method, usize, csize, _ in cases:
        arc = os.path.join(dmg, name + ".zip")
        make_zip(arc, "dir/target.txt", packed, method, crc, usize, csize)
        out = os.path.join(dmg, name + ".out")
        os.mkdir(out)
        with open(os.path.join(out, "target.txt"), "wb") as f:
            f.write(b"the old copy")
        jobs.append(("recover", win(arc), win(out)))
    for (name, *_, codes), res in zip(cases, run_jobs(work, jobs)):
        out = os.path.join(dmg, name + ".out")
        parts = res.split()
        if name == "past-archive-end" and res == "error Invalid file - not a PKZip file":
            pass   # the archive's load already refuses a size that runs past the file
        elif parts[0] != "fail" or int(parts[2]) not in codes:
            problems.append(f"damage {name}: {res}, expected codes {sorted(codes)}")
        if folder_files(out) != ["target.txt"]:
            problems.append(f"damage {name}: folder holds {folder_files(out)}")
        if open(os.path.join(out, "target.txt"), "rb").read() != b"the old copy":
            problems.append(f"damage {name}: the old copy was replaced")

    # 4. Unsafe stored names, inside a real extraction: the item fails, and
    #    nothing is written in the base folder or beside it.
    unsafe = os.path.join(work, "unsafe")
    os.mkdir(unsafe)
    names = ["CON", "dir/aux.txt", "a:b.txt", "dir/name.", "tab\tname.txt", "nul .txt"]
    jobs = []
    for i, name in enumerate(names):
        arc = os.path.join(unsafe, "u%d.zip" % i)
        make_zip(arc, name, small, 0, crc, len(small))
        out = os.path.join(unsafe, "u%d.out" % i)
        os.mkdir(out)
        jobs.append(("recover", win(arc), win(out)))
    for name, (_, arc, out), res in zip(names, jobs, run_jobs(work, jobs)):
        out = [os.path.join(unsafe, d) for d in os.listdir(unsafe) if win(os.path.join(unsafe, d)) == out][0]
        if not res.startswith("fail "):
            problems.append(f"unsafe name {name!r}: {res}")
        if os.listdir(out):
            problems.append(f"unsafe name {name!r}: extracted {os.listdir(out)}")
    left = sorted(f for f in os.listdir(unsafe) if not f.endswith((".zip", ".out")))
    if left:
        problems.append(f"unsafe names left files beside the base folder: {left}")

if problems:
    sys.exit("\n".join(problems))
print("all peer checks passed")
