#include "engine/cipher/QbProc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cipher/BlockPipeline.h"
#include "engine/cipher/Qbcipher.h"

namespace {

const char kInvalidFormat[] = "Invalid file format";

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

// The enciphered-archive layout, a block at a time (EncipherFile gives the same
// bytes for files).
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

// The same layout as EncryptBlocks, a piece of the pipeline at a time: the
// blocks of a piece are enciphered in place while the next piece is read and
// the one before is written.
void EncipherFile(TStream& inFile, TStream& outFile, const uint8_t key[16], int32_t rounds, bool encrypt) {
    TQBCContext context;
    InitEncryptQBC(key, context, rounds, encrypt);
    const int64_t size = inFile.Size();
    // Deciphering reads whole blocks only.
    const int64_t total = encrypt ? size : size / 16 * 16;
    if (!encrypt && total == 0) throw ECipherException(kInvalidFormat);
    TBlockPipeline pipe(inFile, outFile, total);
    try {
        int64_t done = 0;
        while (TBlockPipeline::TPiece* piece = pipe.Next()) {
            uint8_t* data = piece->Data.data();
            const int32_t whole = piece->Length / 16;
            done += piece->Length;
            if (piece->Short) {
                // As a block at a time: what was read in full is kept.
                for (int32_t b = 0; b < whole; ++b) EncryptQBC(context, data + 16 * b);
                pipe.Write(piece, 16 * whole);
                throw ECipherException(kInvalidFormat);
            }
            if (done < total) {
                for (int32_t b = 0; b < whole; ++b) EncryptQBC(context, data + 16 * b);
                pipe.Write(piece, 16 * whole);
            } else if (encrypt) {
                // The final block: the 0..15 bytes left, zero-filled, their count in byte 15.
                const int32_t rest = piece->Length % 16;
                for (int32_t b = 0; b < whole; ++b) EncryptQBC(context, data + 16 * b);
                uint8_t* last = data + 16 * whole;
                std::memset(last + rest, 0, size_t(16 - rest));
                last[15] = uint8_t(rest);
                EncryptQBC(context, last);
                pipe.Write(piece, 16 * whole + 16);
            } else {
                for (int32_t b = 0; b < whole - 1; ++b) EncryptQBC(context, data + 16 * b);
                uint8_t* last = data + 16 * (whole - 1);
                EncryptQBC(context, last);
                if (last[15] > 15) {
                    pipe.Write(piece, 16 * (whole - 1));
                    throw ECipherException(kInvalidFormat);
                }
                pipe.Write(piece, 16 * (whole - 1) + last[15]);
            }
        }
    } catch (...) {
        // Keep the blocks that were complete before the failure; the first
        // failure is the one the caller hears of.
        try {
            pipe.Finish();
        } catch (const std::exception&) {
            // A second failure while writing out the kept blocks: the first one is reported below.
        }
        throw;
    }
    pipe.Finish();
    if (encrypt && total == 0) {
        uint8_t block[16] = {};
        EncryptQBC(context, block);
        outFile.WriteBuffer(block, 16);
    }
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
    EncipherFile(inFile, outFile, key, Rounds, Encrypt);
}
