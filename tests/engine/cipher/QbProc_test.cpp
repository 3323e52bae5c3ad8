#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "tests/support/TempDir.h"
#include "engine/cipher/QbProc.h"
#include "engine/cipher/Qbcipher.h"
#include "tests/support/Bytes.h"
#include "tests/support/FaultyStreams.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testbytes::RandomBytes;

struct Key16 {
    uint8_t b[16];
};

// The two kinds of key the program makes: 8 bytes from the password in the first
// half (the rest zero), or all 16.
Key16 PasswordKey(const String& password, int32_t size) {
    Key16 k{};
    GenerateQMDKey(k.b, size, password);
    return k;
}

void Fill(TMemoryStream& s, const Bytes& b) {
    s.Clear();
    if (!b.empty()) s.WriteBuffer(b.data(), int32_t(b.size()));
    s.SetPosition(0);
}

Bytes Contents(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

Bytes CipherBytes(const Bytes& input, const Key16& key, int32_t rounds, bool encrypt) {
    TMemoryStream in, out;
    Fill(in, input);
    QBCEncryptStream(in, out, key.b, rounds, encrypt);
    return Contents(out);
}

// Expects ECipherException "Invalid file format".
template <class F>
void ExpectInvalidFormat(F f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.Message(), "Invalid file format");
    }
}

String FileOf(const Bytes& b) { return String(b.begin(), b.end()); }
Bytes BytesOf(const String& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// Every size 0..48 and a large one, under both kinds of key: the layout is
// checked block by block with the bare block function, then deciphered back.
TEST(QbProc, LayoutAndRoundTrip) {
    std::mt19937 rng(2024);
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 48; ++n) sizes.push_back(n);
    sizes.push_back(1 << 20);
    for (int32_t keySize : {8, 16}) {
        const Key16 key = PasswordKey("correct horse", keySize);
        TQBCContext dec;
        InitEncryptQBC(key.b, dec, 4, false);
        for (size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "key " << keySize << " size " << size);
            const Bytes plain = RandomBytes(rng, size);
            const Bytes cipher = CipherBytes(plain, key, 1, true);
            ASSERT_EQ(cipher.size(), 16 * (size / 16 + 1));
            Bytes blocks = cipher;
            for (size_t at = 0; at < blocks.size(); at += 16) EncryptQBC(dec, blocks.data() + at);
            const size_t full = 16 * (size / 16), rest = size % 16;
            ASSERT_TRUE(std::equal(plain.begin(), plain.end(), blocks.begin()));
            for (size_t i = full + rest; i < full + 15; ++i) ASSERT_EQ(blocks[i], 0) << i;
            ASSERT_EQ(blocks[full + 15], rest);
            // Rounds 1 enciphers as 4 does, so deciphering with 4 gives the input back.
            ASSERT_EQ(CipherBytes(cipher, key, 4, false), plain);
        }
    }
}

TEST(QbProc, DecipheringRejectsWhatIsNoEncipheredArchive) {
    const Key16 key = PasswordKey("pw", 16);
    TQBCContext enc;
    InitEncryptQBC(key.b, enc, 1, true);
    // Inputs under one block.
    for (size_t size = 0; size < 16; ++size) {
        SCOPED_TRACE(size);
        TMemoryStream in, out;
        Fill(in, Bytes(size, 0x33));
        ExpectInvalidFormat([&] { QBCEncryptStream(in, out, key.b, 1, false); });
        EXPECT_EQ(out.Size(), 0);
    }
    // A final count above 15; the blocks before it are already written.
    for (int count : {16, 17, 100, 255}) {
        SCOPED_TRACE(count);
        Bytes good(16, 0x41), bad(16, 0x42);
        bad[15] = uint8_t(count);
        EncryptQBC(enc, good.data());
        EncryptQBC(enc, bad.data());
        Bytes input = good;
        input.insert(input.end(), bad.begin(), bad.end());
        TMemoryStream in, out;
        Fill(in, input);
        ExpectInvalidFormat([&] { QBCEncryptStream(in, out, key.b, 1, false); });
        EXPECT_EQ(Contents(out), Bytes(16, 0x41));
    }
}

TEST(QbProc, ShortReadsAreInvalidFormat) {
    const Key16 key = PasswordKey("pw", 16);
    const Bytes cipher = CipherBytes(Bytes(40, 7), key, 1, true);  // 48 bytes
    struct Case { bool encrypt; size_t given; int64_t claimed; int64_t startAt; };
    const Case cases[] = {
        {true, 20, 40, 0},   // a full block runs short
        {true, 33, 40, 0},   // the final rest runs short
        {true, 40, 40, 8},   // reading starts late; the size still counts from 0
        {false, 20, 48, 0},  // deciphering: a middle block runs short
        {false, 47, 48, 0},  // the last block runs short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encrypt << " " << c.given << " " << c.claimed);
        TShortStream in(c.claimed);
        TMemoryStream out;
        const Bytes& source = c.encrypt ? Bytes(40, 7) : cipher;
        in.WriteBuffer(source.data(), int32_t(c.given));
        in.SetPosition(c.startAt);
        ExpectInvalidFormat([&] { QBCEncryptStream(in, out, key.b, 1, c.encrypt); });
    }
}

TEST(QbProc, OnlyWholeBlocksAreRead) {
    const Key16 key = PasswordKey("pw", 16);
    Bytes input = CipherBytes(Bytes(20, 9), key, 1, true);  // 32 bytes
    input.insert(input.end(), {1, 2, 3, 4, 5});      // 37: the tail is never read
    TMemoryStream in, out;
    Fill(in, input);
    QBCEncryptStream(in, out, key.b, 1, false);
    EXPECT_EQ(Contents(out), Bytes(20, 9));
    EXPECT_EQ(in.Position(), 32);
}

TEST(QbProc, WrongKeyNeverGivesMoreThanTheCountSays) {
    const Key16 right = PasswordKey("right", 16);
    const Bytes cipher = CipherBytes(Bytes(100, 0x5C), right, 1, true);  // 112 bytes
    int raised = 0;
    for (int i = 0; i < 400; ++i) {
        const Key16 wrong = PasswordKey("wrong" + std::to_string(i), 16);
        TMemoryStream in, out;
        Fill(in, cipher);
        try {
            QBCEncryptStream(in, out, wrong.b, 1, false);
            EXPECT_LE(out.Size(), 96 + 15);
            EXPECT_GE(out.Size(), 96);
        } catch (const ECipherException& e) {
            EXPECT_EQ(e.Message(), "Invalid file format");
            EXPECT_EQ(out.Size(), 96);
            ++raised;
        }
    }
    EXPECT_GT(raised, 300);  // a count byte above 15 is by far the usual outcome
}

TEST(QbProc, ShortWriteIsStreamWriteError) {
    const Key16 key = PasswordKey("pw", 16);
    const Bytes cipher = CipherBytes(Bytes(40, 1), key, 1, true);
    struct Case { bool encrypt; const Bytes input; int64_t room; };
    const Case cases[] = {{true, Bytes(40, 1), 20}, {true, Bytes(40, 1), 47}, {false, cipher, 39}};
    for (const Case& c : cases) {
        TMemoryStream in;
        TFullStream out(c.room);
        Fill(in, c.input);
        try {
            QBCEncryptStream(in, out, key.b, 1, c.encrypt);
            ADD_FAILURE() << "no exception";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Stream write error");
        }
    }
}

// The file form gives exactly the bytes of the stream form, across the sizes
// where its buffers fill and refill.
void ExpectFileGivesTheStreamBytes(std::initializer_list<size_t> sizes) {
    TempDir dir;
    std::mt19937 rng(77);
    const Key16 key = PasswordKey("file key", 16);
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes plain = RandomBytes(rng, size);
        const String src = dir.Write("plain.bin", FileOf(plain));
        QBCEncryptFile(src, dir / "enc.bin", key.b, 1, true);
        const Bytes cipher = BytesOf(ReadWholeFile(dir / "enc.bin"));
        ASSERT_EQ(cipher, CipherBytes(plain, key, 1, true));
        QBCEncryptFile(dir / "enc.bin", dir / "dec.bin", key.b, 1, false);
        ASSERT_EQ(BytesOf(ReadWholeFile(dir / "dec.bin")), plain);
    }
}

TEST(QbProc, FileGivesTheStreamBytes) {
    ExpectFileGivesTheStreamBytes({size_t(0), size_t(15), size_t(16), size_t(17), size_t(48), size_t(262143),
                                   size_t(262144), size_t(262145), size_t(3 * 262144 + 5), (size_t(1) << 20) - 16});
}

// Past one piece (the enciphered form is 16 bytes longer) the file goes
// through the reader and writer threads.
TEST(QbProc, FileOfSeveralPiecesGivesTheStreamBytes) {
    ExpectFileGivesTheStreamBytes({(size_t(1) << 20) - 15, size_t(1) << 20, (size_t(1) << 20) + 16, size_t(2) << 20,
                                   (size_t(3) << 20) + 5});
}

// Deciphering with a wrong key keeps exactly the blocks before the last one.
void ExpectWrongKeyKeepsTheBlocksBefore(size_t plainSize) {
    TempDir dir;
    const Key16 key = PasswordKey("pw", 16);
    Bytes many = CipherBytes(Bytes(plainSize, 3), key, 1, true);
    dir.Write("many.bin", FileOf(many));
    for (int i = 0;; ++i) {
        const Key16 k = PasswordKey("not it " + std::to_string(i), 16);
        TMemoryStream in, out;
        Fill(in, many);
        try {
            QBCEncryptStream(in, out, k.b, 1, false);
            continue;  // this wrong key happened to give a count below 16
        } catch (const ECipherException&) {
            // The usual answer to a wrong key: this key serves the case below.
        }
        ExpectInvalidFormat([&] { QBCEncryptFile(dir / "many.bin", dir / "out.bin", k.b, 1, false); });
        EXPECT_EQ(ReadWholeFile(dir / "out.bin").size(), plainSize / 16 * 16);
        break;
    }
}

TEST(QbProc, FileFailures) {
    TempDir dir;
    const Key16 key = PasswordKey("pw", 16);
    // A missing input: the class library's open error, and no output is made.
    EXPECT_THROW(QBCEncryptFile(dir / "missing.bin", dir / "out.bin", key.b, 1, true), EFOpenError);
    EXPECT_EQ(GetFileAttributesA((dir / "out.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    // An output that cannot be created.
    const String src = dir.Write("in.bin", "hello");
    EXPECT_THROW(QBCEncryptFile(src, dir / "no\\such\\folder.bin", key.b, 1, true), EFCreateError);
    // An input someone is writing to is not read (it is opened denying writers).
    {
        TFileStream writer(src, fmOpenReadWrite | fmShareDenyNone);
        EXPECT_THROW(QBCEncryptFile(src, dir / "out.bin", key.b, 1, true), EFOpenError);
    }
    // An existing output is emptied first.
    dir.Write("out.bin", String(1000, 'x'));
    QBCEncryptFile(src, dir / "out.bin", key.b, 1, true);
    EXPECT_EQ(ReadWholeFile(dir / "out.bin").size(), 16u);
    // A failing decipher keeps the blocks written before it, even through the buffer.
    Bytes bad = BytesOf(ReadWholeFile(dir / "out.bin"));
    Bytes input = CipherBytes(Bytes(32, 0x21), key, 1, true);  // 48 bytes, last block count 0
    input.resize(32);
    input.insert(input.end(), bad.begin(), bad.end());  // count 5: fine
    dir.Write("mixed.bin", FileOf(input));
    QBCEncryptFile(dir / "mixed.bin", dir / "plain.bin", key.b, 1, false);
    EXPECT_EQ(ReadWholeFile(dir / "plain.bin"), String(32, '\x21') + "hello");
    ExpectWrongKeyKeepsTheBlocksBefore(5000);
}

TEST(QbProc, FileOfSeveralPiecesKeepsTheBlocksBeforeAFailure) { ExpectWrongKeyKeepsTheBlocksBefore((size_t(3) << 20) + 7); }
