#include "engine/zip/deflate/MatchFinder.h"

#include "engine/zip/deflate/DeflateFormat.h"
#include "engine/zip/deflate/SpareBuffer.h"

namespace codec {

namespace {

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Bytes equal at a and b, from offset 2 up to kMaxMatch (the first two are
// known to match). Word at a time; the window has room past its data.
inline int CommonLength(const uint8_t* a, const uint8_t* b) {
    int len = 2;
    while (len < kMaxMatch) {
        uint64_t x = Load64(a + len) ^ Load64(b + len);
        if (x) {
            len += __builtin_ctzll(x) >> 3;
            return len < kMaxMatch ? len : kMaxMatch;
        }
        len += 8;
    }
    return kMaxMatch;
}

constexpr size_t kWindowAlloc = MatchFinder::kWindowSize + kMaxMatch + 8;
thread_local std::unique_ptr<uint8_t[]> spareWindow;
thread_local std::unique_ptr<uint16_t[]> spareLinks;
thread_local std::unique_ptr<uint16_t[]> spareHeads4;
thread_local std::unique_ptr<uint16_t[]> spareHeads3;

void Rebase(uint16_t* table, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n)
        table[n] = static_cast<uint16_t>(table[n] >= MatchFinder::kHalf ? table[n] - MatchFinder::kHalf : 0);
}

}  // namespace

// The window holds kMaxMatch bytes more than its data (and a word of slack),
// so a comparison may run past the data without leaving the allocation.
MatchFinder::MatchFinder(ByteSource& source, int goodLength, int chainLength)
    : source_(source),
      good_(goodLength),
      chain_(chainLength),
      window_(TakeSpare(spareWindow, kWindowAlloc)),
      links_(TakeSpare(spareLinks, kHalf)),
      heads4_(TakeSpare(spareHeads4, 1u << kHash4Bits)),
      heads3_(TakeSpare(spareHeads3, 1u << kHash3Bits)) {
    // Zeroed as at first use, so equal input always gives equal output.
    std::memset(window_.get(), 0, kWindowAlloc);
    std::memset(links_.get(), 0, kHalf * sizeof(uint16_t));
    std::memset(heads4_.get(), 0, (1u << kHash4Bits) * sizeof(uint16_t));
    std::memset(heads3_.get(), 0, (1u << kHash3Bits) * sizeof(uint16_t));
}

MatchFinder::~MatchFinder() {
    GiveBack(spareWindow, window_);
    GiveBack(spareLinks, links_);
    GiveBack(spareHeads4, heads4_);
    GiveBack(spareHeads3, heads3_);
}

void MatchFinder::Start() {
    pos = 0;
    blockStart = 0;
    size_t n = source_.Read(window_.get(), kHalf);
    lookahead = static_cast<int32_t>(n);
    if (n == 0) {
        eof = true;
        return;
    }
    while (lookahead < kMinLookahead && !eof) FillWindow();
}

void MatchFinder::FillWindow() {
    int32_t more = kWindowSize - lookahead - pos;
    if (more == kWindowSize - 1) {
        more = kWindowSize - 2;
    } else if (more <= 1) {
        std::memcpy(window_.get(), window_.get() + kHalf, kHalf);
        matchStart -= kHalf;
        pos -= kHalf;
        blockStart -= kHalf;
        Rebase(heads4_.get(), 1u << kHash4Bits);
        Rebase(heads3_.get(), 1u << kHash3Bits);
        Rebase(links_.get(), kHalf);
        more += kHalf;
    }
    size_t n = source_.Read(window_.get() + pos + lookahead, static_cast<size_t>(more));
    if (n == 0) eof = true;
    else lookahead += static_cast<int32_t>(n);
}

// Position 0 doubles as "no candidate", so the very first string is never
// matched against. The first candidate may lie exactly kMaxDist back.
int MatchFinder::LongestMatch(int prevLength) {
    const uint8_t* window = window_.get();
    const uint8_t* scan = window + pos;
    int best = prevLength;
    const uint32_t limit = pos > kMaxDist ? static_cast<uint32_t>(pos - kMaxDist) : 0;
    const uint32_t scanStart = Load32(scan);

    // Only the nearest three-byte repeat can matter: a farther one of the
    // same length never wins.
    if (best < kMinMatch && last3_ != 0 && last3_ >= limit) {
        const uint8_t* match = window + last3_;
        if (((Load32(match) ^ scanStart) & 0xFFFFFF) == 0) {
            best = kMinMatch;
            matchStart = static_cast<int32_t>(last3_);
        }
    }

    uint32_t candidate = links_[static_cast<uint32_t>(pos) & kLinkMask];
    if (candidate == 0 || candidate < limit) return best;
    int chain = chain_;
    if (prevLength >= good_) chain >>= 2;
    // Candidates here share the first four bytes (or collide): only four and more count.
    int longest = best < kMinMatch ? kMinMatch : best;
    uint32_t scanEnd = Load32(scan + longest - 3);
    const uint16_t* links = links_.get();
    do {
        const uint8_t* match = window + candidate;
        if (Load32(match + longest - 3) != scanEnd || Load32(match) != scanStart) continue;
        const int len = CommonLength(scan, match);
        if (len > longest) {
            matchStart = static_cast<int32_t>(candidate);
            best = longest = len;
            if (len >= kMaxMatch) break;
            scanEnd = Load32(scan + longest - 3);
        }
    } while ((candidate = links[candidate & kLinkMask]) > limit && --chain != 0);
    return best;
}

}  // namespace codec
