// The compressor's sliding window with its hash chains: inserts strings and
// finds the longest earlier match of the string at the current position.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/zip/DeflateIO.h"

namespace codec {

class MatchFinder {
public:
    static constexpr int32_t kWindowSize = 65536;    // data held
    static constexpr int32_t kHalf = 32768;          // slide step
    static constexpr int32_t kMaxDist = 32506;       // farthest match kept
    static constexpr int32_t kMinLookahead = 262;
    static constexpr int kHashBits = 15;
    static constexpr int kHashShift = 5;
    static constexpr uint32_t kHashMask = (1u << kHashBits) - 1;
    static constexpr uint32_t kLinkMask = kHalf - 1;

    MatchFinder(ByteSource& source, int goodLength, int chainLength);

    // Reads the first data and primes the hash.
    void Start();
    // Slides when the window is full, then reads behind the lookahead.
    void FillWindow();

    // Inserts the string at p; returns the previous head of its chain.
    uint32_t Insert(uint32_t p) {
        hash_ = ((hash_ << kHashShift) ^ window_[p + 2]) & kHashMask;
        uint32_t head = heads_[hash_];
        links_[p & kLinkMask] = static_cast<uint16_t>(head);
        heads_[hash_] = static_cast<uint16_t>(p);
        return head;
    }

    // Longest match for the current position starting from candidate; at
    // least prevLength + 1 to count. Sets matchStart for a longer one.
    int LongestMatch(uint32_t candidate, int prevLength);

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
    uint32_t hash_ = 0;
    std::unique_ptr<uint8_t[]> window_;
    std::unique_ptr<uint16_t[]> links_;
    std::unique_ptr<uint16_t[]> heads_;
};

}  // namespace codec
