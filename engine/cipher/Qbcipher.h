#pragma once
// The program's own primitives: the QBC block cipher (16-byte blocks and key,
// 4 to 16 rounds), the QSC byte stream cipher and the QMD hash that turns a
// password into a key. Two builds interoperate only when these agree bit for bit.
#include <cstdint>
#include <string>

struct TQBCContext {
    uint8_t Encrypt;         // kept for reference; the block function never looks at it
    int32_t Rounds;          // 4..16 after the key schedule
    uint32_t RoundKeys[32];  // pair i (words 2i, 2i+1) serves round i
};

struct TQSCContext {
    uint32_t Index;
    uint32_t Accumulator;
    uint8_t State[256];  // always a permutation of 0..255
};

struct TQMDContext {
    uint32_t Position;    // 0..255: where the next byte goes into Buffer
    uint8_t Buffer[256];
    uint32_t Count;       // 0..7 between calls: bytes taken into the current group of 8
    uint32_t State[4];
};

inline int32_t Min(int32_t A, int32_t B) { return B > A ? A : B; }
inline int32_t Max(int32_t A, int32_t B) { return B < A ? A : B; }

void InitEncryptQBC(const uint8_t Key[16], TQBCContext& Context, int32_t Rounds, bool Encrypt);
void EncryptQBC(const TQBCContext& Context, uint8_t Block[16]);

// A KeySize below 1 keys the state as a single zero byte would.
void InitEncryptQSC(const uint8_t* Key, int32_t KeySize, TQSCContext& Context);
void EncryptQSC(TQSCContext& Context, void* Buffer, int32_t Count);

void InitQMD(TQMDContext& Context);
void UpdateQMD(TQMDContext& Context, const void* Buffer, int32_t BufSize);
// Writes Min(256, DigestSize) bytes; nothing when DigestSize is 0 or less.
void FinalizeQMD(TQMDContext& Context, void* Digest, int32_t DigestSize);
void HashQMD(void* Digest, int32_t DigestSize, const void* Buffer, int32_t BufSize);

// Text is a short text: only its first 255 characters count, as they always have.
void GenerateQMDKey(void* Key, int32_t KeySize, const std::string& Text);
