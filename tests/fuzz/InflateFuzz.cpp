// Fuzz target: the raw inflater on hostile input, with a declared size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/zip/deflate/DeflateIO.h"

namespace {

struct Source : codec::ByteSource {
    const uint8_t* p;
    size_t left;
    size_t Read(uint8_t* b, size_t n) override {
        if (n > left) n = left;
        if (n > 997) n = 997;   // odd pieces, to cross every refill path
        std::memcpy(b, p, n);
        p += n;
        left -= n;
        return n;
    }
};
struct Sink : codec::ByteSink {
    uint64_t total = 0;
    uint64_t limit = 0;
    void Write(const uint8_t*, size_t n) override {
        total += n;
        if (total > limit) __builtin_trap();   // written past the declared size
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Source src;
    Sink sink;
    // The first two bytes declare the output size (up to 1 MiB).
    sink.limit = (uint64_t(data[0]) << 12 | uint64_t(data[1]) << 4) + 1;
    src.p = data + 2;
    src.left = size - 2;
    try {
        const codec::InflateResult r = codec::InflateStream(src, sink, sink.limit);
        if (r.written != sink.total) __builtin_trap();   // the count it reports is what it wrote
    } catch (const codec::DataError&) {
        // Damage, the expected answer to most inputs; only a crash or a trap is a finding.
    }
    return 0;
}
