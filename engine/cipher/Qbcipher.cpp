/*
 * Implements three primitives on shared helpers. QBC is a 16-byte block cipher whose rounds mix
 * one half with two round-key words and fold the result into the other half. QSC is a byte stream
 * cipher whose permutation, index and accumulator carry over between calls. QMD is a hash that
 * folds input into a 256-byte buffer and a mixed word state, then enciphers the buffer with QBC
 * keyed by that state. Words are read and stored little-endian, so results do not depend on host
 * byte order.
 */
#include "engine/cipher/Qbcipher.h"

#include <cstring>
#include <utility>

#include "engine/cipher/QbTables.h"

namespace {

inline uint32_t LoadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreWord(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

// Step 7 shifts d into c on purpose; every other step shifts the word it changes.
inline void RoundMix(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
    a += d; d += a; a ^= a >> 7;
    b += a; a += b; b ^= b << 13;
    c += b; b += c; c ^= c >> 17;
    d += c; c += d; d ^= d << 9;
    a += d; d += a; a ^= a >> 3;
    b += a; a += b; b ^= b << 7;
    c += b; b += c; c ^= d >> 15;
    d += c; c += d; d ^= d << 11;
}

inline void ScheduleMix(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                        uint32_t& e, uint32_t& f, uint32_t& g, uint32_t& h) {
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
}

}  // namespace

void InitEncryptQBC(const uint8_t Key[16], TQBCContext& Context, int32_t Rounds, bool Encrypt) {
    Context.Encrypt = Encrypt ? 1 : 0;
    // Example: Rounds 20 becomes 16 and 0 becomes 4; 16 rounds use all 32 round-key words, two per
    // round.
    Context.Rounds = Max(4, Min(16, Rounds));
    const uint32_t k0 = LoadWord(Key), k1 = LoadWord(Key + 4), k2 = LoadWord(Key + 8),
                   k3 = LoadWord(Key + 12);
    // Each of four passes interleaves the key words with one seed, mixes them eight times and
    // yields eight round-key words.
    for (int p = 0; p < 4; ++p) {
        const uint32_t s = QBCScheduleSeeds[p];
        uint32_t a = k0, b = s, c = k1, d = s, e = k2, f = s, g = k3, h = s;
        for (int i = 0; i < 8; ++i) ScheduleMix(a, b, c, d, e, f, g, h);
        uint32_t* out = Context.RoundKeys + 8 * p;
        out[0] = a; out[1] = b; out[2] = c; out[3] = d;
        out[4] = e; out[5] = f; out[6] = g; out[7] = h;
    }
    if (!Encrypt) {
        uint32_t* rk = Context.RoundKeys;
        // Reverses only the first Rounds key pairs: for 6 rounds, pairs 0 and 5, 1 and 4, and 2
        // and 3 trade places.
        for (int32_t i = 0, j = Context.Rounds - 1; i < j; ++i, --j) {
            std::swap(rk[2 * i], rk[2 * j]);
            std::swap(rk[2 * i + 1], rk[2 * j + 1]);
        }
    }
}

void EncryptQBC(const TQBCContext& Context, uint8_t Block[16]) {
    uint32_t x0 = LoadWord(Block), x1 = LoadWord(Block + 4), x2 = LoadWord(Block + 8),
             x3 = LoadWord(Block + 12);
    const uint32_t* rk = Context.RoundKeys;
    for (int32_t i = 0; i < Context.Rounds; ++i) {
        uint32_t a = x0, b = rk[2 * i], c = x1, d = rk[2 * i + 1];
        RoundMix(a, b, c, d);
        RoundMix(c, d, a, b);  // the exchange (a, b, c, d) := (c, d, a, b), then the mix
        // After the exchange the words named a, b, c, d live in c, d, a, b.
        const uint32_t f0 = c ^ d, f1 = a ^ b;
        const uint32_t n0 = x2 ^ f0, n1 = x3 ^ f1;
        x2 = x0; x3 = x1; x0 = n0; x1 = n1;
    }
    // The halves are stored exchanged, so running the same rounds with the key pairs reversed
    // undoes the encipherment.
    StoreWord(Block, x2);
    StoreWord(Block + 4, x3);
    StoreWord(Block + 8, x0);
    StoreWord(Block + 12, x1);
}

void InitEncryptQSC(const uint8_t* Key, int32_t KeySize, TQSCContext& Context) {
    static const uint8_t kZeroKey[1] = {0};
    // A non-positive KeySize is replaced by a one-byte key, so the modulo below never divides by
    // zero.
    if (KeySize < 1) {
        Key = kZeroKey;
        KeySize = 1;
    }
    uint8_t* s = Context.State;
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    uint32_t j = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 256; ++i) {
            j += uint32_t(s[i]) + uint32_t(Key[i % KeySize]);
            std::swap(s[i], s[j & 0xFF]);
        }
    }
    Context.Index = 0;
    Context.Accumulator = j;
}

void EncryptQSC(TQSCContext& Context, void* Buffer, int32_t Count) {
    uint8_t* p = static_cast<uint8_t*>(Buffer);
    uint8_t* s = Context.State;
    // Index and accumulator are saved back after the loop, so consecutive calls continue one key
    // stream; since bytes are XORed, the same call both enciphers and deciphers.
    uint32_t index = Context.Index, acc = Context.Accumulator;
    for (int32_t n = 0; n < Count; ++n) {
        ++index;
        const uint32_t i = index & 0xFF;
        const uint8_t c = s[i];
        const uint32_t t = uint32_t(c) + s[c];
        const uint32_t j = t & 0xFF;
        s[i] = s[j];
        s[j] = c;
        acc += s[(j + (t >> 8)) & 0xFF];
        p[n] ^= uint8_t(acc);
    }
    Context.Index = index;
    Context.Accumulator = acc;
}

void InitQMD(TQMDContext& Context) {
    Context.Position = 0;
    std::memcpy(Context.Buffer, QMDStartBuffer, sizeof Context.Buffer);
    Context.Count = 0;
    for (uint32_t& w : Context.State) w = QMDStartWord;
}

void UpdateQMD(TQMDContext& Context, const void* Buffer, int32_t BufSize) {
    const uint8_t* p = static_cast<const uint8_t*>(Buffer);
    for (int32_t n = 0; n < BufSize; ++n) {
        const uint8_t v = p[n];
        Context.Buffer[Context.Position] ^= v;
        Context.Position = (Context.Position + 1) & 0xFF;
        // State byte k is byte k mod 4 of word k div 4, little-endian.
        Context.State[Context.Count / 4] ^= uint32_t(v) << (8 * (Context.Count % 4));
        // Only words 0 and 1 take input bytes, as Count stays below 8; words 0 to 3 are then mixed
        // together.
        if (++Context.Count == 8) {
            uint32_t* w = Context.State;
            uint32_t a = w[3], b = w[2], c = w[1], d = w[0];
            for (int i = 0; i < 4; ++i) RoundMix(a, b, c, d);
            w[0] = a; w[1] = b; w[2] = c; w[3] = d;
            Context.Count = 0;
        }
    }
}

void FinalizeQMD(TQMDContext& Context, void* Digest, int32_t DigestSize) {
    // Pads with 8 - Count bytes, a full 8 when Count is 0, so padding always ends on a mix: Count
    // 3 takes 5 pad bytes. The pad bytes also fold into Buffer.
    UpdateQMD(Context, QMDPad, int32_t(8 - Context.Count));
    uint8_t key[16];
    for (int i = 0; i < 4; ++i) StoreWord(key + 4 * i, Context.State[i]);
    TQBCContext qbc;
    InitEncryptQBC(key, qbc, 8, true);
    // The 256-byte buffer is sixteen blocks enciphered under an 8-round key made from the four
    // state words; the digest is its first min(256, DigestSize) bytes.
    for (int b = 0; b < 256; b += 16) EncryptQBC(qbc, Context.Buffer + b);
    if (DigestSize > 0) std::memcpy(Digest, Context.Buffer, size_t(Min(256, DigestSize)));
}

void HashQMD(void* Digest, int32_t DigestSize, const void* Buffer, int32_t BufSize) {
    TQMDContext context;
    InitQMD(context);
    UpdateQMD(context, Buffer, BufSize);
    FinalizeQMD(context, Digest, DigestSize);
}

void GenerateQMDKey(void* Key, int32_t KeySize, const std::string& Text) {
    // Only the first 255 bytes of Text are hashed: a 300-byte text gives the same key as its first
    // 255 bytes.
    const int32_t length = int32_t(Text.size() < 255 ? Text.size() : 255);
    HashQMD(Key, KeySize, Text.data(), length);
}
