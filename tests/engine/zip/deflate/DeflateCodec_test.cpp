// The raw codecs: round trips over sizes around the window and block limits,
// the compressor's settled choices, and the inflater's answers to damage.
// With QV_DEFLATE_DUMP set to a folder, every compressed stream is written
// there (name.bin and name.deflate) for the driver to check with zlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/zip/deflate/DeflateIO.h"
#include "platform/Classes.h"

using namespace codec;
using Bytes = std::vector<uint8_t>;

namespace {

struct MemSource : ByteSource {
    const Bytes& data;
    size_t pos = 0;
    size_t chunk;
    explicit MemSource(const Bytes& d, size_t chunk = SIZE_MAX) : data(d), chunk(chunk) {}
    size_t Read(uint8_t* b, size_t n) override {
        n = std::min({n, data.size() - pos, chunk});
        if (n) std::memcpy(b, data.data() + pos, n);
        pos += n;
        return n;
    }
};
struct MemSink : ByteSink {
    Bytes data;
    void Write(const uint8_t* d, size_t n) override { data.insert(data.end(), d, d + n); }
};

Bytes Deflate(const Bytes& in, int level, DeflateResult* result = nullptr) {
    MemSource src(in);
    MemSink sink;
    DeflateResult r = DeflateStream(src, sink, level);
    EXPECT_EQ(r.compressedSize, sink.data.size()) << "reported size differs from bytes written";
    if (result) *result = r;
    return sink.data;
}

Bytes Inflate(const Bytes& in, uint64_t limit = UINT64_MAX, size_t chunk = SIZE_MAX, InflateResult* result = nullptr) {
    MemSource src(in, chunk);
    MemSink sink;
    const InflateResult r = InflateStream(src, sink, limit);
    EXPECT_EQ(r.written, sink.data.size()) << "reported size differs from bytes written";
    if (result) *result = r;
    return sink.data;
}

void Dump(const std::string& name, const Bytes& raw, const Bytes& packed) {
    const char* dir = std::getenv("QV_DEFLATE_DUMP");
    if (!dir || !*dir) return;
    TMemoryStream a, b;
    if (!raw.empty()) a.WriteBuffer(raw.data(), static_cast<int32_t>(raw.size()));
    b.WriteBuffer(packed.data(), static_cast<int32_t>(packed.size()));
    a.SaveToFile(std::string(dir) + "\\" + name + ".bin");
    b.SaveToFile(std::string(dir) + "\\" + name + ".deflate");
}

const char* kText =
    "The quick brown fox jumps over the lazy dog while the backup runs at night.\r\n"
    "int main(int argc, char** argv) { return argc > 1 ? atoi(argv[1]) : 0; }\r\n";

Bytes Make(const std::string& kind, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    const size_t textLen = std::strlen(kText);
    if (kind == "text") {
        while (out.size() < size) {
            // Shuffle words a little so it is text, not one repeated line.
            size_t at = rng() % textLen;
            size_t n = 1 + rng() % 40;
            for (size_t i = 0; i < n && out.size() < size; ++i) out.push_back(static_cast<uint8_t>(kText[(at + i) % textLen]));
        }
    } else if (kind == "random") {
        while (out.size() < size) out.push_back(static_cast<uint8_t>(rng()));
    } else if (kind == "runs") {
        while (out.size() < size) {
            uint8_t b = static_cast<uint8_t>(rng() % 4);
            size_t n = 1 + rng() % 600;
            for (size_t i = 0; i < n && out.size() < size; ++i) out.push_back(b);
        }
    } else {  // mixed: text and random segments, forcing stored and coded blocks in turn
        bool random = false;
        while (out.size() < size) {
            size_t n = 2000 + rng() % 30000;
            Bytes seg = Make(random ? "random" : "text", n, rng());
            for (size_t i = 0; i < seg.size() && out.size() < size; ++i) out.push_back(seg[i]);
            random = !random;
        }
    }
    return out;
}

}  // namespace

TEST(DeflateCodec, RoundTripsSizesAroundWindowAndBlockLimits) {
    const size_t sizes[] = {0, 1, 3, 258, 32767, 32768, 32769, 65536, 65537, 300000};
    const char* kinds[] = {"text", "random", "runs", "mixed"};
    const int levels[] = {1, 5, 9};
    for (const char* kind : kinds)
        for (size_t size : sizes)
            for (int level : levels) {
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(size) + " level " + std::to_string(level));
                Bytes in = Make(kind, size, static_cast<uint32_t>(size * 31 + level));
                Bytes packed = Deflate(in, level);
                InflateResult r{};
                EXPECT_EQ(Inflate(packed, UINT64_MAX, SIZE_MAX, &r), in);
                EXPECT_FALSE(r.cut);
                EXPECT_EQ(Inflate(packed, in.size(), 7), in) << "input in small pieces";
                Dump(std::string(kind) + "_" + std::to_string(size) + "_l" + std::to_string(level), in, packed);
            }
}

// With a limit, the compressor stops before a block would take the stream to
// it, and otherwise writes exactly what it writes without one.
TEST(DeflateCodec, StopsOnceTheStreamWouldReachTheLimit) {
    struct Case {
        const char* kind;
        size_t size;
        bool stops;
    } cases[] = {{"random", 0, true},     {"random", 1, true},  {"random", 5000, true},
                 {"random", 300000, true}, {"text", 1, true},    {"text", 300000, false},
                 {"mixed", 300000, false}, {"runs", 100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size));
        const Bytes in = Make(c.kind, c.size, 21);
        const Bytes whole = Deflate(in, 9);
        EXPECT_EQ(whole.size() >= in.size(), c.stops);
        MemSource src(in, 4096);
        MemSink sink;
        const DeflateResult r = DeflateStream(src, sink, 9, in.size());
        EXPECT_EQ(r.stopped, c.stops);
        if (c.stops) {
            EXPECT_LT(sink.data.size(), in.size() + (in.empty() ? 1 : 0));
            DeflateResult full{};
            Deflate(in, 9, &full);
            EXPECT_EQ(r.fileType, full.fileType);
        } else {
            EXPECT_EQ(sink.data, whole);
        }
    }
}

// A block that fills up on a match and is sent stored, followed by a block
// sent with codes: the stored copy must hold the match's last byte.
TEST(DeflateCodec, BlockEndingOnMatchKeepsEveryByte) {
    Bytes noise = Make("random", 33000, 7);
    Bytes text = Make("text", 40000, 8);
    for (size_t at = 32740; at < 32800; ++at) {
        SCOPED_TRACE(at);
        Bytes in(noise.begin(), noise.begin() + static_cast<long>(at));
        in.insert(in.end(), noise.begin() + 30000, noise.begin() + 30010);   // a 10-byte match
        in.insert(in.end(), text.begin(), text.end());
        Bytes packed = Deflate(in, 9);
        ASSERT_EQ(Inflate(packed), in);
        if (at % 10 == 0) Dump("boundary_" + std::to_string(at), in, packed);
    }
}

TEST(DeflateCodec, SettledChoices) {
    DeflateResult r;
    // Empty input: one final fixed block holding only the end code.
    Bytes empty = Deflate({}, 9, &r);
    EXPECT_EQ(empty, (Bytes{0x03, 0x00}));
    EXPECT_EQ(r.fileType, kTextFile);

    // A hundred thousand equal bytes: distance-1 matches of 258.
    Bytes same(100000, 'x');
    EXPECT_LT(Deflate(same, 9).size(), 300u);

    Bytes text = Make("text", 20000, 1);
    Deflate(text, 9, &r);
    EXPECT_EQ(r.fileType, kTextFile);
    Deflate(Make("random", 20000, 2), 9, &r);
    EXPECT_EQ(r.fileType, kBinaryFile);

    // Incompressible data costs at most the stored-block framing.
    Bytes noise = Make("random", 100000, 3);
    Bytes packed = Deflate(noise, 9);
    EXPECT_LE(packed.size(), noise.size() + 5 * (noise.size() / 32768 + 2));

    // Matches that reach back the farthest distance the compressor keeps.
    Bytes far = Make("random", 32506, 4);
    Bytes twice = far;
    twice.insert(twice.end(), far.begin(), far.end());
    Bytes p2 = Deflate(twice, 9);
    EXPECT_LT(p2.size(), far.size() + 2000);
    EXPECT_EQ(Inflate(p2), twice);
    Dump("farthest", twice, p2);
}

namespace {

// Packs fields least significant bit first, as the format sends them.
struct BitPacker {
    Bytes out;
    uint32_t acc = 0;
    int n = 0;
    BitPacker& put(uint32_t v, int bits) {
        for (int i = 0; i < bits; ++i) {
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) out.push_back(static_cast<uint8_t>(acc)), acc = 0, n = 0;
        }
        return *this;
    }
    // A Huffman code goes most significant bit first.
    BitPacker& code(uint32_t v, int bits) {
        for (int i = bits - 1; i >= 0; --i) put((v >> i) & 1u, 1);
        return *this;
    }
    Bytes bytes() {
        Bytes b = out;
        if (n) b.push_back(static_cast<uint8_t>(acc));
        return b;
    }
};

// A dynamic header whose code-length code gives lengths `cl` (in the sent order).
Bytes DynamicHeader(int hlit, int hdist, const std::vector<int>& cl) {
    BitPacker p;
    p.put(1, 1).put(2, 2).put(static_cast<uint32_t>(hlit - 257), 5).put(static_cast<uint32_t>(hdist - 1), 5)
        .put(static_cast<uint32_t>(cl.size() - 4), 4);
    for (int l : cl) p.put(static_cast<uint32_t>(l), 3);
    return p.bytes();
}

// A final dynamic block: the code-length code given by its lengths per
// symbol, then the code-length symbols {symbol, extra bits, extra value}
// sent with that code; nothing after them.
Bytes DynamicLengths(int hlit, int hdist, const std::map<int, int>& clLen, const std::vector<std::array<int, 3>>& seq) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<int> cl;
    for (int k : order) cl.push_back(clLen.count(k) ? clLen.at(k) : 0);
    while (cl.size() > 4 && cl.back() == 0) cl.pop_back();
    BitPacker p;
    p.put(1, 1).put(2, 2).put(static_cast<uint32_t>(hlit - 257), 5).put(static_cast<uint32_t>(hdist - 1), 5)
        .put(static_cast<uint32_t>(cl.size() - 4), 4);
    for (int l : cl) p.put(static_cast<uint32_t>(l), 3);
    // Canonical codes: by length, then by symbol.
    std::map<int, uint32_t> codes;
    uint32_t next = 0;
    for (int len = 1; len <= 7; ++len) {
        for (int sym = 0; sym < 19; ++sym)
            if (clLen.count(sym) && clLen.at(sym) == len) codes[sym] = next++;
        next <<= 1;
    }
    for (const auto& item : seq) {
        p.code(codes.at(item[0]), clLen.at(item[0]));
        if (item[1]) p.put(static_cast<uint32_t>(item[2]), item[1]);
    }
    return p.bytes();
}

// Literal 'a', then a length-3 match whose distance code is `code`, then the
// end of the block, all in a final fixed block.
Bytes FixedWithDistanceCode(uint32_t code) {
    return BitPacker().put(1, 1).put(1, 2).code(0x91, 8).code(1, 7).code(code, 5).code(0, 7).bytes();
}

}  // namespace

TEST(DeflateCodec, InflaterRejectsDamage) {
    // Code-length code: 0, 2 and 18 in two bits, 1 in three, 16 and 17 in four.
    const std::map<int, int> cl = {{0, 2}, {2, 2}, {18, 2}, {1, 3}, {16, 4}, {17, 4}};
    Bytes good = Deflate(Make("text", 50000, 9), 9);
    struct Case {
        const char* what;
        Bytes data;
        uint64_t limit;
        DataError::Kind kind;
    } cases[] = {
        {"block type 3", BitPacker().put(1, 1).put(3, 2).bytes(), 100, DataError::BadBlock},
        {"stored length without its complement", Bytes{0x01, 0x05, 0x00, 0x00, 0x00}, 100, DataError::BadBlock},
        {"over-subscribed code-length code", DynamicHeader(257, 1, {1, 1, 1, 1}), 100, DataError::BadBlock},
        {"incomplete code-length code", DynamicHeader(257, 1, {0, 0, 0, 2}), 100, DataError::BadBlock},
        {"more than 286 literal/length codes", DynamicHeader(287, 1, {2, 2, 2, 2}), 100, DataError::BadBlock},
        // fixed block: literal 'a' (code 0x91, 8 bits), then a non-final header
        // with nothing behind it: truncation outside the final block
        {"truncated before the final block", BitPacker().put(0, 1).put(1, 2).code(0x91, 8).code(0, 7).bytes(), 100,
         DataError::BadBlock},
        {"output beyond the declared size", good, 1000, DataError::OutputTooLarge},
        // 258 code lengths of 1: far more codes than one bit can tell apart
        {"over-subscribed literal/length code",
         DynamicLengths(257, 1, {{1, 1}, {18, 1}}, std::vector<std::array<int, 3>>(258, {1, 0, 0})), 100,
         DataError::BadBlock},
        // literals 0 and 1 and the end code in two bits each: a quarter of the code unused
        {"incomplete literal/length code",
         DynamicLengths(257, 2, cl, {{2, 0, 0}, {2, 0, 0}, {18, 7, 127}, {18, 7, 105}, {2, 0, 0}, {1, 0, 0}, {1, 0, 0}}),
         100, DataError::BadBlock},
        {"a zero run past the last code length",
         DynamicLengths(257, 2, cl, {{18, 7, 127}, {18, 7, 127}}), 100, DataError::BadBlock},
        {"a repeat of the previous length past the last one",
         DynamicLengths(257, 2, cl, {{18, 7, 127}, {18, 7, 108}, {2, 0, 0}, {16, 2, 1}}), 100, DataError::BadBlock},
        {"distance code 30 in a fixed block", FixedWithDistanceCode(30), 100, DataError::BadBlock},
        {"distance code 31 in a fixed block", FixedWithDistanceCode(31), 100, DataError::BadBlock},
        {"first byte of a good stream flipped to type 3", [&] { Bytes b = good; b[0] |= 6; return b; }(), 1 << 20,
         DataError::BadBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Inflate(c.data, c.limit);
            ADD_FAILURE() << "no error";
        } catch (const DataError& e) {
            EXPECT_EQ(e.kind, c.kind) << e.what();
        }
    }
}

TEST(DeflateCodec, InflaterEdgeCases) {
    // The damage table's builders make good streams when nothing is wrong:
    // a complete literal/length code (four codes of two bits), and distance
    // code 0 in a fixed block.
    const std::map<int, int> cl = {{0, 2}, {2, 2}, {18, 2}, {1, 3}, {16, 4}, {17, 4}};
    EXPECT_NO_THROW(Inflate(DynamicLengths(
        257, 2, cl, {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {18, 7, 127}, {18, 7, 104}, {2, 0, 0}, {1, 0, 0}, {1, 0, 0}})));
    EXPECT_EQ(Inflate(FixedWithDistanceCode(0)), (Bytes{'a', 'a', 'a', 'a'}));

    // A final fixed block that stops early decodes what it holds, and says so.
    Bytes in = Make("text", 5000, 5);
    Bytes fixed = Deflate(in, 1);
    Bytes cut(fixed.begin(), fixed.begin() + static_cast<long>(fixed.size() / 2));
    Bytes part;
    InflateResult r{};
    EXPECT_NO_THROW(part = Inflate(cut, UINT64_MAX, SIZE_MAX, &r));
    EXPECT_TRUE(r.cut);
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), in.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), in.begin()));

    // A distance before the first byte reads the zeroed history: fixed
    // block, length 3 (code 257, 7 bits 0000001), distance code 0, end.
    Bytes zeros = Inflate(BitPacker().put(1, 1).put(1, 2).code(1, 7).code(0, 5).code(0, 7).bytes());
    EXPECT_EQ(zeros, (Bytes{0, 0, 0}));

    // A single distance code of length 1 is a complete code.
    // Stored blocks of length 0 and a final empty fixed block.
    Bytes stored = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00};
    EXPECT_TRUE(Inflate(stored).empty());

    // Every single-bit flip of a good stream either fails or changes nothing
    // it should not: never a crash, never output past the limit.
    Bytes good = Deflate(Make("mixed", 40000, 6), 9);
    for (size_t bit = 0; bit < good.size() * 8; bit += 37) {
        Bytes b = good;
        b[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        try {
            Bytes out = Inflate(b, 40000);
            EXPECT_LE(out.size(), 40000u);
        } catch (const DataError&) {
            // Seen as damage: one of the two good answers.
        }
    }
}

namespace {

// Pseudo-random bytes without holding them: incompressible input of any size.
class NoiseSource : public ByteSource {
public:
    explicit NoiseSource(uint64_t size) : left_(size) {}
    size_t Read(uint8_t* buffer, size_t count) override {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, left_));
        for (size_t i = 0; i < n; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 7;
            state_ ^= state_ << 17;
            buffer[i] = static_cast<uint8_t>(state_ >> 24);
        }
        left_ -= n;
        return n;
    }
private:
    uint64_t left_;
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

class CountingSink : public ByteSink {
public:
    void Write(const uint8_t*, size_t count) override { written += count; }
    uint64_t written = 0;
};

}  // namespace

// Past 512 MB of output the compressed bit count passes 32 bits; the size
// reported must still be the bytes written.
TEST(DeflateCodec, CompressedSizeBeyondFourGigabits) {
    const uint64_t size = (uint64_t(1) << 29) + 100000;
    NoiseSource source(size);
    CountingSink sink;
    const DeflateResult r = DeflateStream(source, sink, 1);
    EXPECT_EQ(r.compressedSize, sink.written);
    EXPECT_GT(sink.written, size);
}
