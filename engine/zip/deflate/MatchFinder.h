// The compressor's sliding window with its hash chains: inserts strings and
// finds the longest earlier match of the string at the current position.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/zip/deflate/DeflateIO.h"

namespace codec {

// Strings of four bytes or more are found along chains of a four-byte hash;
// a string that repeats only three bytes is found through a table holding
// the latest position of each three-byte hash. A search thus walks only the
// candidates that can be longer than three bytes, not every three-byte
// repeat of a long repetitive file.
class MatchFinder {
public:
    static constexpr int32_t kWindowSize = 65536;    // data held
    static constexpr int32_t kHalf = 32768;          // slide step
    static constexpr int32_t kMaxDist = 32506;       // farthest match kept
    static constexpr int32_t kMinLookahead = 262;
    static constexpr int kHash4Bits = 16;
    static constexpr int kHash3Bits = 15;
    static constexpr uint32_t kLinkMask = kHalf - 1;

    MatchFinder(ByteSource& source, int goodLength, int chainLength);
    ~MatchFinder();
    MatchFinder(const MatchFinder&) = delete;
    MatchFinder& operator=(const MatchFinder&) = delete;

    // Reads the first data.
    void Start();
    // Slides when the window is full, then reads behind the lookahead.
    void FillWindow();

    // Inserts the string at p into both tables.
    void Insert(uint32_t p) {
        uint32_t word;
        std::memcpy(&word, window_.get() + p, 4);
        const uint32_t h4 = (word * 0x9E3779B1u) >> (32 - kHash4Bits);
        const uint32_t h3 = ((word << 8) * 0x9E3779B1u) >> (32 - kHash3Bits);
        links_[p & kLinkMask] = heads4_[h4];
        heads4_[h4] = static_cast<uint16_t>(p);
        last3_ = heads3_[h3];
        heads3_[h3] = static_cast<uint16_t>(p);
    }

    // Longest match for the string at pos, which was inserted last; at least
    // prevLength + 1 to count (prevLength >= 2). Sets matchStart for a longer one.
    int LongestMatch(int prevLength);

    const uint8_t* Window() const { return window_.get(); }

    int32_t pos = 0;          // current position in the window
    int32_t lookahead = 0;    // valid bytes from pos on
    int64_t blockStart = 0;   // may drop below 0 once slid out of the window
    int32_t matchStart = 0;
    bool eof = false;

private:
    ByteSource& source_;
    int good_;
    int chain_;
    uint32_t last3_ = 0;      // the previous position of the latest inserted three-byte hash
    std::unique_ptr<uint8_t[]> window_;
    std::unique_ptr<uint16_t[]> links_;
    std::unique_ptr<uint16_t[]> heads4_;
    std::unique_ptr<uint16_t[]> heads3_;
};

}  // namespace codec
