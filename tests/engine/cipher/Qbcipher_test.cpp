/*
 * Checks the block cipher, the stream cipher and the hash-based key maker from Qbcipher.h against
 * fixed answers and against each other. The later tests check properties that must hold for any
 * input: round counts are clamped to 4..16, the decipher schedule reverses the used round-key
 * pairs, blocks round-trip at every count, and the stream cipher and the hash give the same result
 * whether they are fed all at once or in pieces. Each context is set up by its Init call before
 * any Encrypt or Update call reads it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/cipher/Qbcipher.h"
#include "tests/support/Bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testbytes::FromHex;
using testbytes::ToHex;

using testbytes::RandomBytes;

// Key bytes 0 through 15, shared by the known answers and the clamping and schedule tests.
const uint8_t kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

// Values these builds must keep reproducing forever (computed by the Python model).
TEST(Qbcipher, KnownAnswers) {
    // The 8-byte key from the same password must equal the first 8 bytes of the 16-byte key, as
    // the two "password" answers show.
    uint8_t key16[16], key8[8];
    GenerateQMDKey(key16, 16, "");
    EXPECT_EQ(ToHex(key16, 16), "f57b7f8c74096b43f9d5b3b6c5355482");
    GenerateQMDKey(key16, 16, "password");
    EXPECT_EQ(ToHex(key16, 16), "72cdfe1e9f14f5d12da0be36b24fa026");
    GenerateQMDKey(key8, 8, "password");
    EXPECT_EQ(ToHex(key8, 8), "72cdfe1e9f14f5d1");

    // Rounds 1 is below the clamp, so its answer is the 4-round cipher; 16 is the top of the
    // range.
    struct Case { int32_t rounds; std::string plain, cipher; };
    const Case cases[] = {
        {1, "00000000000000000000000000000000", "4824b9691be07467462ad6c0e453b4bb"},
        {16, "101112131415161718191a1b1c1d1e1f", "ae4c99eaa449f0f6c5d171d7265cbe1b"},
    };
    for (const Case& c : cases) {
        TQBCContext ctx;
        InitEncryptQBC(kKey, ctx, c.rounds, true);
        Bytes block = FromHex(c.plain);
        EncryptQBC(ctx, block.data());
        EXPECT_EQ(ToHex(block.data(), 16), c.cipher) << "rounds " << c.rounds;
    }

    // The stream context is keyed with all 16 bytes of kKey and run in place over zeros, so the
    // answer fixes its first 16 output bytes.
    TQSCContext qsc;
    InitEncryptQSC(kKey, 16, qsc);
    uint8_t zeros[16] = {};
    EncryptQSC(qsc, zeros, 16);
    EXPECT_EQ(ToHex(zeros, 16), "cf6b370e0d858bcbcb7ae7449e22f6c4");
}

TEST(Qbcipher, RoundCountIsClamped) {
    struct Case { int32_t given, used; };
    // Each given count must act as its clamped count: below 4 becomes 4 and above 16 becomes 16,
    // e.g. -5 gives 4 and 1000 gives 16, with INT_MIN and INT_MAX included.
    const Case cases[] = {{INT_MIN, 4}, {-5, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {7, 7},
                          {16, 16}, {17, 16}, {1000, 16}, {INT_MAX, 16}};
    uint8_t expected[16], got[16];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        TQBCContext given, used;
        InitEncryptQBC(kKey, given, c.given, true);
        InitEncryptQBC(kKey, used, c.used, true);
        EXPECT_EQ(given.Rounds, c.used);
        EXPECT_EQ(given.Encrypt, 1);
        // Both blocks start from the same 0x5A fill, so equal outputs show the contexts encipher
        // alike, beyond Rounds matching.
        std::memset(expected, 0x5A, 16);
        std::memset(got, 0x5A, 16);
        EncryptQBC(used, expected);
        EncryptQBC(given, got);
        EXPECT_EQ(ToHex(got, 16), ToHex(expected, 16));
    }
}

TEST(Qbcipher, DecipherScheduleReversesOnlyTheUsedPairs) {
    for (int32_t rounds : {4, 5, 9, 16}) {
        SCOPED_TRACE(rounds);
        TQBCContext enc, dec;
        InitEncryptQBC(kKey, enc, rounds, true);
        InitEncryptQBC(kKey, dec, rounds, false);
        EXPECT_EQ(dec.Encrypt, 0);
        for (int32_t i = 0; i < 16; ++i) {
            // Used pairs come in reverse order, e.g. with rounds 5 decipher pair 0 is encipher
            // pair 4 and pair 4 is pair 0, while pairs 5..15 stay in place.
            const int32_t from = i < rounds ? rounds - 1 - i : i;
            EXPECT_EQ(dec.RoundKeys[2 * i], enc.RoundKeys[2 * from]) << "pair " << i;
            EXPECT_EQ(dec.RoundKeys[2 * i + 1], enc.RoundKeys[2 * from + 1]) << "pair " << i;
        }
    }
}

TEST(Qbcipher, BlockRoundTripsAtEveryRoundCount) {
    std::mt19937 rng(4711);
    // -1 through 18 covers counts below 4, the whole valid range and counts above 16, with 20
    // random keys and blocks per count.
    for (int32_t rounds = -1; rounds <= 18; ++rounds) {
        for (int n = 0; n < 20; ++n) {
            Bytes key = RandomBytes(rng, 16), plain = RandomBytes(rng, 16), block = plain;
            TQBCContext enc, dec;
            InitEncryptQBC(key.data(), enc, rounds, true);
            // Enciphering under a count that clamps (1) and deciphering under its clamped value (4) agree.
            InitEncryptQBC(key.data(), dec, Max(4, Min(16, rounds)), false);
            EncryptQBC(enc, block.data());
            EXPECT_NE(block, plain);
            EncryptQBC(dec, block.data());
            ASSERT_EQ(block, plain) << "rounds " << rounds;
        }
    }
}

TEST(Qbcipher, QscEdgeCases) {
    const uint8_t key8[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    uint8_t key16[16];
    std::memcpy(key16, key8, 8);
    std::memcpy(key16 + 8, key8, 8);
    TQSCContext a, b;
    InitEncryptQSC(key8, 8, a);
    InitEncryptQSC(key16, 16, b);
    // The whole context is compared, so an 8-byte key must key exactly as those 8 bytes repeated
    // to 16 do.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "8-byte key and the same 8 bytes twice";

    // A key size below 1 keys as one zero byte would.
    const uint8_t zero[1] = {0};
    for (int32_t size : {0, -3}) {
        InitEncryptQSC(key8, size, a);
        InitEncryptQSC(zero, 1, b);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << size;
    }

    // State stays a permutation; a count of 0 or less touches neither context nor buffer.
    std::mt19937 rng(99);
    Bytes data = RandomBytes(rng, 1000);
    InitEncryptQSC(key16, 16, a);
    // Zero, negative and the most negative count must leave context and buffer byte for byte as
    // before.
    for (int32_t count : {0, -1, INT_MIN}) {
        TQSCContext before = a;
        Bytes copy = data;
        EncryptQSC(a, copy.data(), count);
        EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
        EXPECT_EQ(copy, data);
    }
    EncryptQSC(a, data.data(), int32_t(data.size()));
    // After 1000 bytes, every value 0..255 must still appear in State.
    bool seen[256] = {};
    for (uint8_t v : a.State) seen[v] = true;
    for (bool s : seen) EXPECT_TRUE(s);

    // The key stream runs on across calls: pieces give what one call gives.
    Bytes whole = RandomBytes(rng, 777), pieces = whole;
    InitEncryptQSC(key16, 16, a);
    InitEncryptQSC(key16, 16, b);
    EncryptQSC(a, whole.data(), int32_t(whole.size()));
    // The pieces have lengths 1, 0, 254, 1, 44 and 477, so they include an empty piece and one
    // that ends at 256.
    const size_t cuts[] = {0, 1, 1, 255, 256, 300, 777};
    for (size_t i = 0; i + 1 < std::size(cuts); ++i)
        EncryptQSC(b, pieces.data() + cuts[i], int32_t(cuts[i + 1] - cuts[i]));
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(Qbcipher, QmdKeyEdgeCases) {
    uint8_t key16[16], key8[8];
    // The texts include empty text, 40 NUL characters and 255 characters.
    for (const std::string& text : {std::string(), std::string("a"), std::string("Secret-Key-Text"),
                                   std::string(40, '\0'), std::string(255, 'x')}) {
        GenerateQMDKey(key16, 16, text);
        GenerateQMDKey(key8, 8, text);
        EXPECT_EQ(std::memcmp(key8, key16, 8), 0) << text.size();
    }

    // At most 256 bytes are written, and nothing for a size of 0 or less.
    struct Case { int32_t size, written; };
    // written is the size clamped to 0..256, e.g. 300 writes 256 bytes and -1 writes none; the
    // 0xEE fill shows any byte written past it.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 1}, {255, 255}, {256, 256}, {257, 256}, {300, 256}};
    uint8_t full[256];
    GenerateQMDKey(full, 256, "text");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        uint8_t area[400];
        std::memset(area, 0xEE, sizeof area);
        GenerateQMDKey(area, c.size, "text");
        EXPECT_EQ(std::memcmp(area, full, size_t(c.written)), 0);
        for (size_t i = size_t(c.written); i < sizeof area; ++i) ASSERT_EQ(area[i], 0xEE) << i;
    }

    // Only the first 255 characters of a text count.
    uint8_t longer[16];
    GenerateQMDKey(key16, 16, std::string(255, 'q'));
    GenerateQMDKey(longer, 16, std::string(255, 'q') + "tail");
    EXPECT_EQ(std::memcmp(key16, longer, 16), 0);
    // One character fewer than the 255-character limit must change the key.
    GenerateQMDKey(longer, 16, std::string(254, 'q'));
    EXPECT_NE(std::memcmp(key16, longer, 16), 0);
}

TEST(Qbcipher, QmdUpdateInPiecesEqualsOneUpdate) {
    std::mt19937 rng(5);
    Bytes data = RandomBytes(rng, 1000);
    uint8_t once[64], pieces[64];
    // One HashQMD call over the whole buffer is the reference for the piecewise Init, Update and
    // Finalize sequence.
    HashQMD(once, 64, data.data(), int32_t(data.size()));
    TQMDContext ctx;
    InitQMD(ctx);
    // Pieces include an empty one at the start and splits at 3, 8, 9, 255, 256 and 513 bytes.
    const size_t cuts[] = {0, 0, 3, 8, 9, 255, 256, 513, 1000};
    for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
        UpdateQMD(ctx, data.data() + cuts[i], int32_t(cuts[i + 1] - cuts[i]));
        UpdateQMD(ctx, data.data(), -4);  // nothing
    }
    FinalizeQMD(ctx, pieces, 64);
    EXPECT_EQ(std::memcmp(once, pieces, 64), 0);
}
