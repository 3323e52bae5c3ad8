// The raw Deflate decompressor behind InflateStream (DeflateIO.h): reads a
// stream from the source and writes what it encodes to the sink, never more
// than the declared output size.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/zip/deflate/DecodeTable.h"
#include "engine/zip/deflate/DeflateIO.h"

namespace codec {

class Inflater {
public:
    // maxOutput: the size the output must not exceed (DataError OutputTooLarge).
    Inflater(ByteSource& source, ByteSink& sink, uint64_t maxOutput);
    ~Inflater();

    // Decodes up to the end of the final block, with InflateStream's errors
    // and outcomes.
    InflateResult Run();

private:
    // Raised and caught inside only: the input ran out; Run decides whether
    // that is damage or an outcome.
    struct Truncated {};

    static constexpr size_t kHistory = 32768;
    static constexpr size_t kOutArea = 1u << 18;
    static constexpr size_t kSlack = 258 + 16;
    static constexpr size_t kInSize = 32768;

    static std::unique_ptr<uint8_t[]> TakeBuffer();
    void InflateStored();
    void InflateCodes(const DecodeTable& litLen, const DecodeTable& dist);
    bool InflateCodesFast(const DecodeTable& litLen, const DecodeTable& dist);
    void InflateDynamic();

    void Refill() {
        if (inLen_ - inPos_ >= 8) {
            uint64_t word;
            __builtin_memcpy(&word, in_ + inPos_, 8);
            bits_ |= word << count_;
            inPos_ += (63 - count_) >> 3;
            count_ |= 56;
        } else {
            RefillSlow();
        }
    }
    void RefillSlow();
    bool FetchInput();
    uint32_t Take(int n) {   // n <= 32; the caller refilled
        uint32_t v = static_cast<uint32_t>(bits_ & ((uint64_t(1) << n) - 1));
        bits_ >>= n;
        count_ -= n;
        return v;
    }
    uint32_t Need(int n) {
        if (count_ < n) Refill();
        uint32_t v = Take(n);
        CheckInput();
        return v;
    }
    void CheckInput() const {
        if (count_ < pad_) throw Truncated();
    }
    uint32_t DecodeSymbol(const DecodeTable& t);
    void FlushOutput(bool keepHistory = true);
    [[noreturn]] static void Bad();

    ByteSource& source_;
    ByteSink& sink_;
    uint64_t maxOutput_;

    uint8_t in_[kInSize];
    size_t inPos_ = 0;
    size_t inLen_ = 0;
    bool sourceDone_ = false;
    uint64_t bits_ = 0;
    int count_ = 0;   // bits held, padding included
    int pad_ = 0;     // zero bits added past the end of the input

    DecodeTable litTable_;
    DecodeTable distTable_;
    size_t outEnd_;   // decoding stops for a flush at this position
    std::unique_ptr<uint8_t[]> out_;
    size_t outPos_ = kHistory;
    size_t flushFrom_ = kHistory;
    uint64_t total_ = 0;
};

}  // namespace codec
