// Packs codes into bytes, least significant bit first, gathers them in a
// buffer and hands full buffers to the sink.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/zip/deflate/DeflateIO.h"

namespace codec {

class BitWriter {
public:
    explicit BitWriter(ByteSink& sink) : sink_(sink) {}

    // value holds length (1..16) bits, nothing above them.
    void Send(uint32_t value, int length) {
        acc_ |= static_cast<uint64_t>(value) << bits_;
        bits_ += length;
        if (bits_ >= 32) {
            if (count_ > kBufferSize - 4) FlushBuffer();
            const uint32_t word = static_cast<uint32_t>(acc_);
            buffer_[count_] = static_cast<uint8_t>(word);
            buffer_[count_ + 1] = static_cast<uint8_t>(word >> 8);
            buffer_[count_ + 2] = static_cast<uint8_t>(word >> 16);
            buffer_[count_ + 3] = static_cast<uint8_t>(word >> 24);
            count_ += 4;
            acc_ >>= 32;
            bits_ -= 32;
        }
    }

    // Writes out the held bits as whole bytes and hands everything to the sink.
    void Finish() {
        AlignToByte();
        FlushBuffer();
    }

    // A stored block's body: aligned length, its complement, then the bytes.
    void CopyStored(const uint8_t* data, uint32_t length) {
        AlignToByte();
        PutByte(static_cast<uint8_t>(length));
        PutByte(static_cast<uint8_t>(length >> 8));
        PutByte(static_cast<uint8_t>(~length));
        PutByte(static_cast<uint8_t>(~length >> 8));
        FlushBuffer();
        if (length) sink_.Write(data, length);
    }

private:
    static constexpr int kBufferSize = 8192;

    void AlignToByte() {
        while (bits_ > 0) {
            PutByte(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
        acc_ = 0;
        bits_ = 0;
    }
    void PutByte(uint8_t b) {
        if (count_ >= kBufferSize) FlushBuffer();
        buffer_[count_++] = b;
    }
    void FlushBuffer() {
        if (count_) sink_.Write(buffer_, static_cast<size_t>(count_));
        count_ = 0;
    }

    ByteSink& sink_;
    uint64_t acc_ = 0;
    int bits_ = 0;
    int count_ = 0;
    uint8_t buffer_[kBufferSize];
};

}  // namespace codec
