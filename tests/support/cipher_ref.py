"""Reference model of the program's ciphers, written straight from their description.

Deliberately plain and slow: it exists so the C++ code can be checked against a
second, independent reading of the algorithms. The constant tables are derived
here from first principles, never copied from the C++ sources.
"""
from math import isqrt

M = 0xFFFFFFFF


def derive_tables():
    """frac(sqrt 2) in hex, 284 bytes: seeds, start buffer, start word, pad."""
    n = 284
    bits = 8 * n
    v = isqrt(2 << (2 * bits)) - (1 << bits)
    b = v.to_bytes(n, "big")
    seeds = [int.from_bytes(b[4 * i:4 * i + 4], "big") for i in range(4)]
    return {
        "seeds": seeds,
        "start_buffer": b[16:272],
        "start_word": int.from_bytes(b[272:276], "big"),
        "pad": b[276:284],
    }


TABLES = derive_tables()


def words(b16):
    return [int.from_bytes(b16[4 * i:4 * i + 4], "little") for i in range(4)]


def unwords(ws):
    return b"".join((w & M).to_bytes(4, "little") for w in ws)


def round_mix(a, b, c, d):
    a = (a + d) & M; d = (d + a) & M; a ^= a >> 7
    b = (b + a) & M; a = (a + b) & M; b ^= (b << 13) & M
    c = (c + b) & M; b = (b + c) & M; c ^= c >> 17
    d = (d + c) & M; c = (c + d) & M; d ^= (d << 9) & M
    a = (a + d) & M; d = (d + a) & M; a ^= a >> 3
    b = (b + a) & M; a = (a + b) & M; b ^= (b << 7) & M
    c = (c + b) & M; b = (b + c) & M; c ^= d >> 15
    d = (d + c) & M; c = (c + d) & M; d ^= (d << 11) & M
    return a, b, c, d


def schedule_mix(a, b, c, d, e, f, g, h):
    a ^= (b << 11) & M; d = (d + a) & M; b = (b + c) & M
    b ^= c >> 2; e = (e + b) & M; c = (c + d) & M
    c ^= (d << 8) & M; f = (f + c) & M; d = (d + e) & M
    d ^= e >> 16; g = (g + d) & M; e = (e + f) & M
    e ^= (f << 10) & M; h = (h + e) & M; f = (f + g) & M
    f ^= g >> 4; a = (a + f) & M; g = (g + h) & M
    g ^= (h << 8) & M; b = (b + g) & M; h = (h + a) & M
    h ^= a >> 9; c = (c + h) & M; a = (a + b) & M
    return a, b, c, d, e, f, g, h


def qbc_schedule(key, rounds, encrypt):
    rounds = max(4, min(16, rounds))
    k = words(key)
    rk = []
    for p in range(4):
        s = TABLES["seeds"][p]
        st = (k[0], s, k[1], s, k[2], s, k[3], s)
        for _ in range(8):
            st = schedule_mix(*st)
        rk.extend(st)
    pairs = [(rk[2 * i], rk[2 * i + 1]) for i in range(16)]
    if not encrypt:
        pairs[:rounds] = pairs[:rounds][::-1]
    return rounds, pairs


def qbc_block(schedule, block):
    rounds, pairs = schedule
    x0, x1, x2, x3 = words(block)
    for i in range(rounds):
        k0, k1 = pairs[i]
        a, b, c, d = round_mix(x0, k0, x1, k1)
        a, b, c, d = c, d, a, b
        a, b, c, d = round_mix(a, b, c, d)
        f0, f1 = a ^ b, c ^ d
        x0, x1, x2, x3 = x2 ^ f0, x3 ^ f1, x0, x1
    return unwords([x2, x3, x0, x1])


class QSC:
    def __init__(self, key):
        s = list(range(256))
        j = 0
        for _ in range(3):
            for i in range(256):
                j = (j + s[i] + key[i % len(key)]) & M
                s[i], s[j % 256] = s[j % 256], s[i]
        self.state, self.index, self.acc = s, 0, j

    def crypt(self, data):
        s = self.state
        out = bytearray(data)
        for n in range(len(out)):
            self.index = (self.index + 1) & M
            i = self.index % 256
            c = s[i]
            t = c + s[c]
            j = t % 256
            s[i], s[j] = s[j], c
            k = (j + t // 256) % 256
            self.acc = (self.acc + s[k]) & M
            out[n] ^= self.acc % 256
        return bytes(out)


class QMD:
    def __init__(self):
        self.pos = 0
        self.buf = bytearray(TABLES["start_buffer"])
        self.count = 0
        self.w = [TABLES["start_word"]] * 4

    def update(self, data):
        for v in data:
            self.buf[self.pos] ^= v
            self.pos = (self.pos + 1) % 256
            sb = bytearray(unwords(self.w))
            sb[self.count] ^= v
            self.w = words(bytes(sb))
            self.count += 1
            if self.count == 8:
                a, b, c, d = self.w[3], self.w[2], self.w[1], self.w[0]
                for _ in range(4):
                    a, b, c, d = round_mix(a, b, c, d)
                self.w = [a, b, c, d]
                self.count = 0

    def final(self, size):
        self.update(TABLES["pad"][:8 - self.count])
        sched = qbc_schedule(unwords(self.w), 8, True)
        for b in range(0, 256, 16):
            self.buf[b:b + 16] = qbc_block(sched, bytes(self.buf[b:b + 16]))
        return bytes(self.buf[:max(0, min(256, size))])


def qmd_hash(data, size):
    h = QMD()
    h.update(data)
    return h.final(size)


def qmd_key(text, size):
    return qmd_hash(text[:255], size)


def encrypt_archive(key, rounds, data):
    sched = qbc_schedule(key, rounds, True)
    n, r = divmod(len(data), 16)
    out = [qbc_block(sched, data[16 * i:16 * i + 16]) for i in range(n)]
    last = data[16 * n:] + bytes(15 - r) + bytes([r])
    out.append(qbc_block(sched, last))
    return b"".join(out)


def decrypt_archive(key, rounds, data):
    """Returns the plain bytes, or None where the program must say "Invalid file format"."""
    m = len(data) // 16
    if m == 0:
        return None
    sched = qbc_schedule(key, rounds, False)
    out = [qbc_block(sched, data[16 * i:16 * i + 16]) for i in range(m - 1)]
    last = qbc_block(sched, data[16 * (m - 1):16 * m])
    if last[15] > 15:
        return None
    out.append(last[:last[15]])
    return b"".join(out)
