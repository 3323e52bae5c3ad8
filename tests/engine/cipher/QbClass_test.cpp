/*
 * Tests a memory stream that enciphers bytes as they are written and deciphers them as they are
 * read, with one key stream that runs on across writes, reads and repositioning. The helpers
 * rebuild that key stream from a fresh cipher context over the same key, and each test compares
 * the stream's memory or read results with it byte by byte. Reinitialize and ChangeKey both
 * restart the key stream, and only Reinitialize rewinds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/cipher/QbClass.h"
#include "engine/cipher/Qbcipher.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint8_t kKey[16];

// Fills kKey during static initialization, so every test sees the same derived key before it runs.
struct KeyInit {
    KeyInit() { GenerateQMDKey(kKey, 16, "Settings key 15"); }
} keyInit;

// The first n bytes of the key stream for kKey.
Bytes KeyStream(size_t n) {
    // Enciphers n zero bytes from a fresh context, and the tests take the output as the first n
    // bytes of the key stream.
    TQSCContext ctx;
    InitEncryptQSC(kKey, 16, ctx);
    Bytes ks(n, 0);
    EncryptQSC(ctx, ks.data(), int32_t(n));
    return ks;
}

Bytes Contents(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// What the settings object does to hide or reveal a password: write, rewind, read back.
Bytes HideOrReveal(const Bytes& data) {
    TQbSCStream s(kKey, 16);
    s.WriteBuffer(data.data(), int32_t(data.size()));
    s.SetPosition(0);
    Bytes out(data.size());
    EXPECT_EQ(s.Read(out.data(), int32_t(out.size())), int32_t(out.size()));
    return out;
}

}  // namespace

TEST(QbClass, WriteThenReadUsesTwoStretchesOfKeyStream) {
    for (size_t n : {size_t(1), size_t(2), size_t(16), size_t(40), size_t(300)}) {
        SCOPED_TRACE(n);
        Bytes data(n);
        for (size_t i = 0; i < n; ++i) data[i] = uint8_t('a' + i % 26);
        data.back() = 0;
        const Bytes ks = KeyStream(2 * n);
        const Bytes hidden = HideOrReveal(data);
        // The write uses ks[0..n) and the read uses ks[n..2n). For n = 2, byte 1 is data[1] ^
        // ks[1] ^ ks[3]. Hiding the result again applies the same two stretches, which gives data
        // back.
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(hidden[i], data[i] ^ ks[i] ^ ks[n + i]) << i;
        EXPECT_EQ(HideOrReveal(hidden), data);
    }
}

TEST(QbClass, WriteEnciphersACopy) {
    TQbSCStream s(kKey, 16);
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes caller = data;
    EXPECT_EQ(s.Write(caller.data(), 8), 8);
    EXPECT_EQ(caller, data);
    const Bytes ks = KeyStream(8);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(s.Memory()[i], data[i] ^ ks[i]);
    EXPECT_EQ(s.Write(caller.data(), 0), 0);
    EXPECT_EQ(s.Size(), 8);
}

TEST(QbClass, StreamsKeyedAlikeAgree) {
    std::mt19937 rng(3);
    TQbSCStream a(kKey, 16), b(kKey, 16);
    for (int step = 0; step < 200; ++step) {
        const int32_t n = int32_t(rng() % 50);
        const int what = int(rng() % 3);
        // The spare byte keeps data() valid when n is 0.
        Bytes buf(size_t(n) + 1, uint8_t(step)), bufB = buf;
        if (what == 0) {
            EXPECT_EQ(a.Write(buf.data(), n), b.Write(bufB.data(), n));
        } else if (what == 1) {
            EXPECT_EQ(a.Read(buf.data(), n), b.Read(bufB.data(), n));
            EXPECT_EQ(buf, bufB);
        } else {
            // Modulo Size + 1 keeps the position between 0 and the end, never past it.
            const int64_t pos = int64_t(rng() % uint32_t(a.Size() + 1));
            a.SetPosition(pos);
            b.SetPosition(pos);
        }
    }
    EXPECT_EQ(Contents(a), Contents(b));
}

TEST(QbClass, ReinitializeMakesTheReadUndoTheWrite) {
    const Bytes data = {'s', 'e', 'c', 'r', 'e', 't', 0};
    TQbSCStream s(kKey, 16);
    s.WriteBuffer(data.data(), int32_t(data.size()));
    s.SetPosition(3);
    s.Reinitialize(kKey, 16);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Size(), int64_t(data.size()));
    Bytes back(data.size());
    s.ReadBuffer(back.data(), int32_t(back.size()));
    EXPECT_EQ(back, data);

    // ChangeKey restarts the key stream but leaves Position alone.
    s.SetPosition(2);
    s.ChangeKey(kKey, 16);
    EXPECT_EQ(s.Position(), 2);
}

TEST(QbClass, KeyStreamRunsOnAcrossPositionsAndStopsAtTheEnd) {
    const Bytes data(10, 0x77);
    // Rewinding between two writes does not restart the key stream.
    TQbSCStream s(kKey, 16);
    s.WriteBuffer(data.data(), 10);
    s.SetPosition(0);
    s.WriteBuffer(data.data(), 10);
    const Bytes ks = KeyStream(20);
    // After the rewind, the second write takes ks[10..20), so each byte holds 0x77 ^ ks[10 + i].
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(s.Memory()[i], 0x77 ^ ks[10 + i]);

    // A read at the end gives 0 and takes no key-stream bytes.
    TQbSCStream t(kKey, 16);
    uint8_t scratch[4] = {9, 9, 9, 9};
    EXPECT_EQ(t.Read(scratch, 4), 0);
    EXPECT_EQ(scratch[0], 9);
    t.WriteBuffer(data.data(), 10);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(t.Memory()[i], 0x77 ^ ks[i]);

    // A read that finds fewer bytes than asked takes only as many key-stream bytes.
    t.SetPosition(6);
    Bytes part(8, 0);
    // From position 6 of 10 bytes only 4 can be read, using ks[10..14), so the next write at
    // position 10 takes ks[14].
    EXPECT_EQ(t.Read(part.data(), 8), 4);
    t.WriteBuffer(data.data(), 1);
    EXPECT_EQ(t.Memory()[10], 0x77 ^ ks[14]);
}
