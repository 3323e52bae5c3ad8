#include "engine/cipher/QbProc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cipher/Qbcipher.h"

namespace {

const char kInvalidFormat[] = "Invalid file format";

// The cipher moves one 16-byte block per stream call; these keep such calls in
// memory so a file is read and written in large pieces, with constant memory.
const int32_t kFileBufferSize = 256 * 1024;

class TBufferedReader : public TStream {
public:
    explicit TBufferedReader(TStream& source) : FSource(source), FBuffer(size_t(kFileBufferSize)) {}

    int32_t Read(void* buffer, int32_t count) override {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        int32_t done = 0;
        while (done < count) {
            if (FNext == FFill) {
                FNext = 0;
                FFill = FSource.Read(FBuffer.data(), kFileBufferSize);
                if (FFill <= 0) {
                    FFill = 0;
                    break;
                }
            }
            const int32_t n = std::min(count - done, FFill - FNext);
            std::memcpy(out + done, FBuffer.data() + FNext, size_t(n));
            FNext += n;
            done += n;
        }
        return done;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t ahead = FFill - FNext;
        if (origin == soCurrent && offset == 0) return FSource.Seek(0, soCurrent) - ahead;
        if (origin == soCurrent) offset -= ahead;
        FNext = FFill = 0;
        return FSource.Seek(offset, origin);
    }
    int64_t Size() override { return FSource.Size(); }
    void SetSize(int64_t) override { throw EStreamError("Stream is read only"); }

private:
    TStream& FSource;
    std::vector<uint8_t> FBuffer;
    int32_t FNext = 0, FFill = 0;
};

class TBufferedWriter : public TStream {
public:
    explicit TBufferedWriter(TStream& target) : FTarget(target), FBuffer(size_t(kFileBufferSize)) {}

    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        const uint8_t* in = static_cast<const uint8_t*>(buffer);
        int32_t done = 0;
        while (done < count) {
            if (FFill == kFileBufferSize) Flush();
            const int32_t n = std::min(count - done, kFileBufferSize - FFill);
            std::memcpy(FBuffer.data() + FFill, in + done, size_t(n));
            FFill += n;
            done += n;
        }
        return done;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        Flush();
        return FTarget.Seek(offset, origin);
    }
    int64_t Size() override {
        Flush();
        return FTarget.Size();
    }
    void SetSize(int64_t size) override {
        Flush();
        FTarget.SetSize(size);
    }
    // Raises EWriteError when the target takes less than everything.
    void Flush() {
        const int32_t n = FFill;
        FFill = 0;
        FTarget.WriteBuffer(FBuffer.data(), n);
    }

private:
    TStream& FTarget;
    std::vector<uint8_t> FBuffer;
    int32_t FFill = 0;
};

void ReadBlock(TStream& in, uint8_t* block, int32_t count) {
    if (in.Read(block, count) != count) throw ECipherException(kInvalidFormat);
}

}  // namespace

void QBCEncryptStream(TStream& InStream, TStream& OutStream, const uint8_t Key[16], int32_t Rounds,
                      bool Encrypt) {
    uint8_t key[16];
    std::memcpy(key, Key, sizeof key);
    TQBCContext context;
    InitEncryptQBC(key, context, Rounds, Encrypt);
    const int64_t size = InStream.Size();
    uint8_t block[16];
    if (Encrypt) {
        for (int64_t n = size / 16; n > 0; --n) {
            ReadBlock(InStream, block, 16);
            EncryptQBC(context, block);
            OutStream.WriteBuffer(block, 16);
        }
        const int32_t rest = int32_t(size % 16);
        std::memset(block, 0, sizeof block);
        if (rest > 0) ReadBlock(InStream, block, rest);
        block[15] = uint8_t(rest);
        EncryptQBC(context, block);
        OutStream.WriteBuffer(block, 16);
        return;
    }
    const int64_t blocks = size / 16;
    if (blocks == 0) throw ECipherException(kInvalidFormat);
    for (int64_t n = blocks - 1; n > 0; --n) {
        ReadBlock(InStream, block, 16);
        EncryptQBC(context, block);
        OutStream.WriteBuffer(block, 16);
    }
    ReadBlock(InStream, block, 16);
    EncryptQBC(context, block);
    if (block[15] > 15) throw ECipherException(kInvalidFormat);
    OutStream.WriteBuffer(block, block[15]);
}

void QBCEncryptFile(const String& InFile, const String& OutFile, const uint8_t Key[16], int32_t Rounds,
                    bool Encrypt) {
    uint8_t key[16];
    std::memcpy(key, Key, sizeof key);
    // Declared in this order, the output is closed before the input.
    TFileStream inFile(InFile, fmOpenRead | fmShareDenyWrite);
    TFileStream outFile(OutFile, fmCreate);
    TBufferedReader in(inFile);
    TBufferedWriter out(outFile);
    try {
        QBCEncryptStream(in, out, key, Rounds, Encrypt);
    } catch (...) {
        // Keep the blocks that were complete before the failure, as an unbuffered
        // run would have; the first failure is the one the caller hears of.
        try {
            out.Flush();
        } catch (const EStreamError&) {
        }
        throw;
    }
    out.Flush();
}
