// Constants of the Deflate bit stream, shared by the compressor and the
// decompressor so the two cannot drift apart.
#pragma once
#include <cstdint>

namespace codec {

// Block types of the 2-bit field after the final-block bit.
enum BlockType : uint32_t { kStoredBlock = 0, kFixedBlock = 1, kDynamicBlock = 2 };

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxDistance = 32768;       // farthest the stream can reach back
constexpr int kMaxBits = 15;              // longest literal/length or distance code
constexpr int kMaxCodeLengthBits = 7;     // longest code of the code-length code

constexpr int kLiterals = 256;
constexpr int kEndOfBlock = 256;
constexpr int kLengthCodes = 29;
constexpr int kLitLenCodes = kLiterals + 1 + kLengthCodes;   // 286 usable
constexpr int kFixedLitLenCodes = 288;                         // 286 and 287 are never sent
constexpr int kDistanceCodes = 30;
constexpr int kFixedDistanceCodes = 32;                        // 30 and 31 are never sent
constexpr int kCodeLengthCodes = 19;

// Code-length alphabet: 0..15 literal lengths, then the three repeat codes.
constexpr int kRepeatPrevious = 16;   // 3..6 copies, 2 extra bits
constexpr int kRepeatZero3 = 17;      // 3..10 zeros, 3 extra bits
constexpr int kRepeatZero11 = 18;     // 11..138 zeros, 7 extra bits

// Length codes 257..285: base lengths and extra bits.
constexpr uint16_t kLengthBase[kLengthCodes] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[kLengthCodes] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Distance codes 0..29: base distances and extra bits.
constexpr uint16_t kDistanceBase[kDistanceCodes] = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[kDistanceCodes] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Extra bits of the code-length alphabet.
constexpr uint8_t kCodeLengthExtra[kCodeLengthCodes] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// Order in which the code-length code's lengths are sent.
constexpr uint8_t kCodeLengthOrder[kCodeLengthCodes] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Code lengths of the fixed literal/length code.
constexpr int FixedLitLenLength(int symbol) {
    return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}
constexpr int kFixedDistanceLength = 5;

}  // namespace codec
