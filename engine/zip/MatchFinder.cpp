/*
 * Keeps the compressor's sliding window: Start resets pos and blockStart, reads the first half
 * window and primes the hash; FillWindow reads behind the lookahead and, when the window is full,
 * copies its upper half down and rebases every stored position; LongestMatch follows the chain
 * Insert builds for each three-byte hash. Heads and links hold 16-bit positions, so a slide maps
 * any position that left the window to 0.
 */
#include "engine/zip/MatchFinder.h"

#include "engine/zip/DeflateFormat.h"

namespace codec {

namespace {

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Bytes equal at a and b, from offset 2 up to kMaxMatch (the first two are
// known to match). Word at a time; the window has room past its data.
inline int CommonLength(const uint8_t* a, const uint8_t* b) {
    int len = 2;
    while (len < kMaxMatch) {
        uint64_t x = Load64(a + len) ^ Load64(b + len);
        if (x) {
            // With words loaded little-endian, the lowest set bit of the XOR lies in the first
            // differing byte: a difference in the fourth byte of the word read at len 2 gives len
            // 5.
            len += __builtin_ctzll(x) >> 3;
            return len < kMaxMatch ? len : kMaxMatch;
        }
        len += 8;
    }
    return kMaxMatch;
}

}  // namespace

// The window holds kMaxMatch bytes more than its data (and a word of slack),
// so a comparison may run past the data without leaving the allocation.
MatchFinder::MatchFinder(ByteSource& source, int goodLength, int chainLength)
    : source_(source),
      good_(goodLength),
      chain_(chainLength),
      window_(new uint8_t[kWindowSize + kMaxMatch + 8]()),
      links_(new uint16_t[kHalf]()),
      heads_(new uint16_t[1u << kHashBits]()) {}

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
    // Two bytes are hashed here so that Insert(p), adding window[p + 2], hashes the three bytes
    // from p; the 5-bit shift under a 15-bit mask drops older bytes.
    hash_ = 0;
    hash_ = ((hash_ << kHashShift) ^ window_[0]) & kHashMask;
    hash_ = ((hash_ << kHashShift) ^ window_[1]) & kHashMask;
}

void MatchFinder::FillWindow() {
    int32_t more = kWindowSize - lookahead - pos;
    if (more == kWindowSize - 1) {
        more = kWindowSize - 2;
    } else if (more <= 1) {
        // Slide: pos 65000 with lookahead 535 leaves more at 1, so pos becomes 32232 and the next
        // read of 32769 bytes ends at the window's end.
        std::memcpy(window_.get(), window_.get() + kHalf, kHalf);
        matchStart -= kHalf;
        pos -= kHalf;
        blockStart -= kHalf;
        uint16_t* heads = heads_.get();
        for (uint32_t n = 0; n < (1u << kHashBits); ++n)
            heads[n] = static_cast<uint16_t>(heads[n] >= kHalf ? heads[n] - kHalf : 0);
        uint16_t* links = links_.get();
        for (uint32_t n = 0; n < static_cast<uint32_t>(kHalf); ++n)
            links[n] = static_cast<uint16_t>(links[n] >= kHalf ? links[n] - kHalf : 0);
        more += kHalf;
    }
    size_t n = source_.Read(window_.get() + pos + lookahead, static_cast<size_t>(more));
    if (n == 0) eof = true;
    else lookahead += static_cast<int32_t>(n);
}

int MatchFinder::LongestMatch(uint32_t candidate, int prevLength) {
    const uint8_t* window = window_.get();
    const uint8_t* scan = window + pos;
    int chain = chain_;
    int best = prevLength;
    const uint32_t limit = pos > kMaxDist ? static_cast<uint32_t>(pos - kMaxDist) : 0;
    if (prevLength >= good_) chain >>= 2;
    uint16_t scanStart = Load16(scan);
    uint16_t scanEnd = Load16(scan + best - 1);
    const uint16_t* links = links_.get();
    do {
        const uint8_t* match = window + candidate;
        // A longer match must agree at bytes best - 1 and best, so those and the first two are
        // checked before the full compare; continue still steps along the chain.
        if (Load16(match + best - 1) != scanEnd || Load16(match) != scanStart) continue;
        int len = CommonLength(scan, match);
        if (len > best) {
            matchStart = static_cast<int32_t>(candidate);
            best = len;
            if (len >= kMaxMatch) break;
            scanEnd = Load16(scan + best - 1);
        }
    } while ((candidate = links[candidate & kLinkMask]) > limit && --chain != 0);
    return best;
}

}  // namespace codec
