// Answers the requests that Vectors_test.py writes, so that its Python model of the
// ciphers can compare bit for bit. Run alone it has nothing to do and skips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cipher/QbProc.h"
#include "engine/cipher/QbTables.h"
#include "engine/cipher/Qbcipher.h"
#include "tests/support/Bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The request files write "-" for no bytes.
Bytes FromHex(const std::string& hex) { return hex == "-" ? Bytes() : testbytes::FromHex(hex); }

// Gives "-" for no bytes, the mark FromHex reads, so an empty field still fills one
// space-separated slot of an answer.
std::string ToHex(const uint8_t* p, size_t n) {
    const std::string s = testbytes::ToHex(p, n);
    return s.empty() ? "-" : s;
}

std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// Writes each word as eight lowercase hex digits with no separator, e.g. 0x1A gives 0000001a; buf
// holds the eight digits and the terminating NUL.
std::string WordsHex(const uint32_t* w, size_t n) {
    std::string s;
    char buf[9];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%08x", unsigned(w[i]));
        s += buf;
    }
    return s;
}

// Splits a colon-separated field into byte chunks, e.g. "ab:-:cd" gives {ab}, {}, {cd}.
std::vector<Bytes> Chunks(const std::string& field) {
    std::vector<Bytes> out;
    std::stringstream ss(field);
    std::string part;
    while (std::getline(ss, part, ':')) out.push_back(FromHex(part));
    return out;
}

// Reads the operation word first, then that operation's fields in order, and answers with one line
// of space-separated fields; an unknown operation answers "unknown" followed by its name.
std::string Answer(const std::string& line) {
    std::istringstream in(line);
    std::string op;
    in >> op;
    if (op == "tables") {
        return WordsHex(QBCScheduleSeeds, 4) + " " + ToHex(QMDStartBuffer, 256) + " " +
               WordsHex(&QMDStartWord, 1) + " " + ToHex(QMDPad, 8);
    }
    if (op == "sched" || op == "qbc") {
        int32_t rounds;
        int encrypt;
        std::string key;
        in >> rounds >> encrypt >> key;
        TQBCContext ctx;
        InitEncryptQBC(FromHex(key).data(), ctx, rounds, encrypt != 0);
        // sched answers the clamped round count and all 32 round-key words.
        if (op == "sched") return std::to_string(ctx.Rounds) + " " + WordsHex(ctx.RoundKeys, 32);
        std::string block;
        in >> block;
        Bytes b = FromHex(block);
        EncryptQBC(ctx, b.data());
        return ToHex(b);
    }
    if (op == "hash") {
        int32_t size;
        std::string chunks;
        in >> size >> chunks;
        TQMDContext ctx;
        InitQMD(ctx);
        for (const Bytes& c : Chunks(chunks)) UpdateQMD(ctx, c.data(), int32_t(c.size()));
        Bytes digest(size_t(size > 0 ? size : 0));
        FinalizeQMD(ctx, digest.data(), size);
        // The answer is cut to the size clamped to 0..256, so a size of 300 answers 256 bytes and
        // a size of 0 or less answers "-".
        digest.resize(size_t(Max(0, Min(256, size))));
        return ToHex(digest);
    }
    if (op == "key") {
        int32_t size;
        std::string text;
        in >> size >> text;
        // The text arrives hex-encoded, so it can hold spaces or NUL bytes that a space-separated
        // request could not carry.
        Bytes t = FromHex(text);
        Bytes key(size_t(size > 0 ? size : 0));
        GenerateQMDKey(key.data(), size, std::string(t.begin(), t.end()));
        key.resize(size_t(Max(0, Min(256, size))));
        return ToHex(key);
    }
    if (op == "qsc") {
        std::string key, chunks;
        in >> key >> chunks;
        Bytes k = FromHex(key);
        TQSCContext ctx;
        // One context serves all chunks, so the key stream runs on from chunk to chunk; the
        // answers are joined with colons, as in the request.
        InitEncryptQSC(k.data(), int32_t(k.size()), ctx);
        std::string out;
        for (Bytes& c : Chunks(chunks)) {
            EncryptQSC(ctx, c.data(), int32_t(c.size()));
            out += (out.empty() ? "" : ":") + ToHex(c);
        }
        return out;
    }
    if (op == "file") {
        int32_t rounds;
        int encrypt;
        std::string key, inPath, outPath;
        in >> rounds >> encrypt >> key >> inPath >> outPath;
        // Only ECipherException becomes an answer; any other exception escapes and fails the test.
        try {
            QBCEncryptFile(inPath, outPath, FromHex(key).data(), rounds, encrypt != 0);
            return "ok";
        } catch (const ECipherException& e) {
            return "cipher " + e.Message();
        }
    }
    return "unknown " + op;
}

}  // namespace

TEST(CipherVectors, AnswerRequests) {
    const char* requests = std::getenv("QV_CIPHER_REQUESTS");
    const char* answers = std::getenv("QV_CIPHER_ANSWERS");
    // Both file paths come from the environment, and one answer line is written per request line,
    // in the same order.
    if (!requests || !answers) GTEST_SKIP() << "driven by Vectors_test.py";
    std::ifstream in(requests);
    ASSERT_TRUE(in) << requests;
    std::ofstream out(answers);
    ASSERT_TRUE(out) << answers;
    std::string line;
    while (std::getline(in, line)) out << Answer(line) << "\n";
    // Flushing makes a failed write of the answer file fail the test.
    ASSERT_TRUE(out.flush());
}
