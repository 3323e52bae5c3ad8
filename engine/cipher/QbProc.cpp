#include "engine/cipher/QbProc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cipher/Qbcipher.h"

namespace {

const char kInvalidFormat[] = "Invalid file format";

// The cipher moves one 16-byte block per call; for files these calls go to an
// in-memory buffer, which meets the file in large pieces, in constant memory.
const int32_t kFileBufferSize = 256 * 1024;

class TFileBlockReader final {
public:
    explicit TFileBlockReader(TStream& source) : FSource(source), FBuffer(size_t(kFileBufferSize)) {}

    int64_t Size() { return FSource.Size(); }

    // Like a stream's Read: fewer bytes than asked only at the end of the source.
    int32_t Read(void* buffer, int32_t count) {
        if (count == 16 && FFill - FNext >= 16) {
            std::memcpy(buffer, FBuffer.data() + FNext, 16);
            FNext += 16;
            return 16;
        }
        uint8_t* out = static_cast<uint8_t*>(buffer);
        int32_t done = 0;
        while (done < count) {
            if (FNext == FFill) {
                FNext = 0;
                FFill = std::max(0, FSource.Read(FBuffer.data(), kFileBufferSize));
                if (FFill == 0) break;
            }
            const int32_t n = std::min(count - done, FFill - FNext);
            std::memcpy(out + done, FBuffer.data() + FNext, size_t(n));
            FNext += n;
            done += n;
        }
        return done;
    }

private:
    TStream& FSource;
    std::vector<uint8_t> FBuffer;
    int32_t FNext = 0, FFill = 0;
};

class TFileBlockWriter final {
public:
    explicit TFileBlockWriter(TStream& target) : FTarget(target), FBuffer(size_t(kFileBufferSize)) {}

    // Takes everything; a target that does not is reported by Flush.
    int32_t Write(const void* buffer, int32_t count) {
        if (count == 16 && kFileBufferSize - FFill >= 16) {
            std::memcpy(FBuffer.data() + FFill, buffer, 16);
            FFill += 16;
            return 16;
        }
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
    void WriteBuffer(const void* buffer, int32_t count) { Write(buffer, count); }

    // EWriteError when the target takes less than everything.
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

template <class In>
void ReadBlock(In& in, uint8_t* block, int32_t count) {
    if (in.Read(block, count) != count) throw ECipherException(kInvalidFormat);
}

// WriteBuffer's rule (all bytes or EWriteError), with one call in the usual case.
template <class Out>
void WriteBlock(Out& out, const uint8_t* block, int32_t count) {
    const int32_t n = std::max(0, out.Write(block, count));
    if (n != count) out.WriteBuffer(block + n, count - n);
}

// The enciphered-archive layout, for streams and for the file buffers alike, so
// both give the same bytes.
template <class In, class Out>
void EncryptBlocks(In& in, Out& out, const uint8_t Key[16], int32_t Rounds, bool Encrypt) {
    uint8_t key[16];
    std::memcpy(key, Key, sizeof key);
    TQBCContext context;
    InitEncryptQBC(key, context, Rounds, Encrypt);
    const int64_t size = in.Size();
    uint8_t block[16];
    if (Encrypt) {
        for (int64_t n = size / 16; n > 0; --n) {
            ReadBlock(in, block, 16);
            EncryptQBC(context, block);
            WriteBlock(out, block, 16);
        }
        const int32_t rest = int32_t(size % 16);
        std::memset(block, 0, sizeof block);
        if (rest > 0) ReadBlock(in, block, rest);
        block[15] = uint8_t(rest);
        EncryptQBC(context, block);
        WriteBlock(out, block, 16);
        return;
    }
    const int64_t blocks = size / 16;
    if (blocks == 0) throw ECipherException(kInvalidFormat);
    for (int64_t n = blocks - 1; n > 0; --n) {
        ReadBlock(in, block, 16);
        EncryptQBC(context, block);
        WriteBlock(out, block, 16);
    }
    ReadBlock(in, block, 16);
    EncryptQBC(context, block);
    if (block[15] > 15) throw ECipherException(kInvalidFormat);
    WriteBlock(out, block, block[15]);
}

}  // namespace

void QBCEncryptStream(TStream& InStream, TStream& OutStream, const uint8_t Key[16], int32_t Rounds,
                      bool Encrypt) {
    EncryptBlocks(InStream, OutStream, Key, Rounds, Encrypt);
}

void QBCEncryptFile(const String& InFile, const String& OutFile, const uint8_t Key[16], int32_t Rounds,
                    bool Encrypt) {
    uint8_t key[16];
    std::memcpy(key, Key, sizeof key);
    // Declared in this order, the output is closed before the input.
    TFileStream inFile(InFile, fmOpenRead | fmShareDenyWrite);
    TFileStream outFile(OutFile, fmCreate);
    TFileBlockReader in(inFile);
    TFileBlockWriter out(outFile);
    try {
        EncryptBlocks(in, out, key, Rounds, Encrypt);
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
