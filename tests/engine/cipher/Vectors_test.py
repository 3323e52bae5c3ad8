"""Cross-checks the C++ ciphers against the Python model in tests/support/cipher_ref.py.

Writes random requests (keys, blocks, round counts, texts, chunkings), lets the
test program answer them, and compares every answer bit for bit. QV_CIPHER_SEED
repeats a run; the seed is printed on failure.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import cipher_ref as ref  # noqa: E402
import gtest_run  # noqa: E402


def hx(b):
    return b.hex() if b else "-"


def winpath(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def chunked(rng, data):
    """Splits data at random points (empty pieces included)."""
    cuts = sorted(rng.randint(0, len(data)) for _ in range(rng.randint(0, 4)))
    pieces, last = [], 0
    for c in cuts + [len(data)]:
        pieces.append(data[last:c])
        last = c
    return pieces


def expected_tables():
    t = ref.TABLES
    return " ".join([
        "".join("%08x" % s for s in t["seeds"]),
        t["start_buffer"].hex(),
        "%08x" % t["start_word"],
        t["pad"].hex(),
    ])


def make_file_cases(rng, tmp):
    """Whole files both ways: the program's output must equal the model's bytes.

    Returns the request cases and the (output path, expected bytes) pairs to check."""
    cases, checks = [], []
    sizes = list(range(0, 50)) + [255, 256, 4095, 4096, 70001, 300000]
    for i, size in enumerate(sizes):
        password = rng.randbytes(rng.randint(0, 20))
        if rng.random() < 0.5:  # 8 key bytes from the password, the rest zero
            key = ref.qmd_key(password, 8) + bytes(8)
        else:
            key = ref.qmd_key(password, 16)
        rounds = rng.choice([1, 1, 4, 9, 16, 40])
        plain = rng.randbytes(size)
        src, enc, dec = (os.path.join(tmp, "%d.%s" % (i, x)) for x in ("plain", "enc", "dec"))
        with open(src, "wb") as f:
            f.write(plain)
        want = ref.encrypt_archive(key, rounds, plain)
        cases.append(("file %d 1 %s %s %s" % (rounds, key.hex(), winpath(src), winpath(enc)), "ok",
                      "encipher file of %d bytes" % size))
        checks.append((enc, want))
        # Decipher what the model wrote (optionally damaged), so the layout is checked both ways.
        damaged = want
        damage = rng.random()
        if damage < 0.15:
            damaged = want[:rng.randint(0, len(want))]
        elif damage < 0.3:
            damaged = want + rng.randbytes(rng.randint(1, 15))
        elif damage < 0.4:
            damaged = rng.randbytes(len(want))
        fed = os.path.join(tmp, "%d.fed" % i)
        with open(fed, "wb") as f:
            f.write(damaged)
        back = ref.decrypt_archive(key, rounds, damaged)
        cases.append(("file %d 0 %s %s %s" % (rounds, key.hex(), winpath(fed), winpath(dec)),
                      "ok" if back is not None else "cipher Invalid file format",
                      "decipher file of %d bytes" % len(damaged)))
        if back is not None:
            checks.append((dec, back))
    return cases, checks


def make_cases(rng):
    """Yields (request line, expected answer, description)."""
    yield "tables", expected_tables(), "constant tables recomputed from sqrt(2)"
    for _ in range(60):
        key = rng.randbytes(16)
        rounds = rng.choice([-7, 0, 1, 3, 4, 5, 8, 11, 16, 17, 1000])
        enc = rng.random() < 0.5
        r, pairs = ref.qbc_schedule(key, rounds, enc)
        words = "".join("%08x%08x" % p for p in pairs)
        yield "sched %d %d %s" % (rounds, enc, key.hex()), "%d %s" % (r, words), "schedule"
    for _ in range(300):
        key, block = rng.randbytes(16), rng.randbytes(16)
        rounds = rng.randint(-3, 20)
        enc = rng.random() < 0.5
        out = ref.qbc_block(ref.qbc_schedule(key, rounds, enc), block)
        yield "qbc %d %d %s %s" % (rounds, enc, key.hex(), block.hex()), out.hex(), "block"
    for _ in range(80):
        data = rng.randbytes(rng.choice([0, 1, 7, 8, 9, 15, 16, 63, 255, 256, 257, 600]))
        size = rng.choice([-1, 0, 1, 8, 16, 100, 255, 256, 300])
        pieces = ":".join(hx(p) for p in chunked(rng, data))
        yield "hash %d %s" % (size, pieces), hx(ref.qmd_hash(data, size)), "hash"
    for _ in range(80):
        text = rng.randbytes(rng.choice([0, 1, 5, 15, 39, 254, 255, 256, 300]))
        size = rng.choice([8, 16, 32, 300])
        yield "key %d %s" % (size, hx(text)), hx(ref.qmd_key(text, size)), "password key"
    for _ in range(60):
        key = rng.randbytes(rng.choice([1, 2, 8, 16, 17, 255, 256, 300]))
        data = rng.randbytes(rng.choice([0, 1, 40, 255, 256, 257, 1000]))
        pieces = chunked(rng, data)
        q = ref.QSC(key)
        answer = ":".join(hx(q.crypt(p)) for p in pieces)
        yield "qsc %s %s" % (key.hex(), ":".join(hx(p) for p in pieces)), answer, "stream cipher"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--wine", required=True)
    args = ap.parse_args()
    seed = int(os.environ.get("QV_CIPHER_SEED", random.randrange(1 << 32)))
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as tmp:
        file_cases, file_checks = make_file_cases(rng, tmp)
        cases = list(make_cases(rng)) + file_cases
        req = os.path.join(tmp, "requests.txt")
        ans = os.path.join(tmp, "answers.txt")
        with open(req, "w", newline="\n") as f:
            for line, _, _ in cases:
                f.write(line + "\n")
        env = dict(os.environ, QV_CIPHER_REQUESTS=winpath(req), QV_CIPHER_ANSWERS=winpath(ans))
        run = subprocess.run([args.wine, args.exe, "--gtest_filter=CipherVectors.*"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if not gtest_run.passed(run.returncode, run.stdout, "CipherVectors.*") or not os.path.exists(ans):
            print(run.stdout)
            print("test program failed (seed %d)" % seed)
            return 1
        with open(ans) as f:
            answers = f.read().split("\n")[:-1]
        file_failures = 0
        for path, want in file_checks:
            got = open(path, "rb").read() if os.path.exists(path) else None
            if got != want:
                file_failures += 1
                print("MISMATCH file %s: %s bytes, expected %d" % (
                    os.path.basename(path), "no" if got is None else len(got), len(want)))
    failures = 0
    if len(answers) != len(cases):
        print("expected %d answers, got %d (seed %d)" % (len(cases), len(answers), seed))
        return 1
    for (line, want, what), got in zip(cases, answers):
        if got != want:
            failures += 1
            if failures <= 10:
                print("MISMATCH %s\n  request  %s\n  expected %s\n  got      %s" % (what, line[:200], want[:200], got[:200]))
    failures += file_failures
    if failures:
        print("%d of %d vectors differ (seed %d)" % (failures, len(cases), seed))
        return 1
    print("%d vectors match (seed %d)" % (len(cases), seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
