// Decoding tables for the inflater: a first-level table indexed by the next
// `rootBits` bits of the stream (least significant first) and sub-tables for
// longer codes. Each entry is packed into 32 bits: operation, bits, value.
#pragma once
#include <cstdint>
#include <vector>

namespace codec {

// Entry operations.
enum : uint32_t {
    kOpBaseMax = 14,      // 0..14: a length or distance base with that many extra bits
    kOpEndOfBlock = 15,
    kOpLiteral = 16,      // also the plain symbols of the code-length code
    kOpSubTable = 16,     // 16 + k (17..31): sub-table indexed by the next k bits
    kOpInvalid = 99,
};

inline uint32_t EntryOp(uint32_t e) { return e & 0xFF; }
inline uint32_t EntryBits(uint32_t e) { return (e >> 8) & 0xFF; }
inline uint32_t EntryValue(uint32_t e) { return e >> 16; }

struct DecodeTable {
    std::vector<uint32_t> entries;
    int rootBits = 0;
};

enum BuildResult { kComplete = 0, kIncomplete = 1, kBadCode = 2, kOutOfMemory = 3 };

// lengths[0..count): code lengths (0 = unused, at most 16); symbols below
// `simple` decode to themselves (256 as end of block), the others to
// base[s - simple] with extra[s - simple] extra bits (99 marks a symbol that
// must not occur). width: wanted first-level width, clamped to the lengths in use.
BuildResult BuildDecodeTable(const uint8_t* lengths, int count, int simple, const uint16_t* base,
                             const uint8_t* extra, int width, DecodeTable& table);

}  // namespace codec
