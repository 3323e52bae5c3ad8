/*
 * Builds a two-level look-up table for a canonical prefix code from per-symbol code lengths. It
 * counts codes per length, rejects length sets that do not fit, and sorts the used symbols into
 * canonical order. It then gives them consecutive codes. A code no longer than the root width is
 * copied into every root entry whose low bits match its reversed code. A longer code goes into a
 * sub-table that hangs off its root prefix. The result reports a complete code, an incomplete one,
 * a bad one or an allocation failure.
 */
#include "engine/zip/deflate/DecodeTable.h"

#include <cstddef>
#include <new>

namespace codec {

namespace {

constexpr int kMaxLength = 16;

// Packs the operation into bits 0..7, the bits to drop into 8..15 and the value from 16 on, the
// layout that EntryOp, EntryBits and EntryValue read back.
inline uint32_t MakeEntry(uint32_t op, uint32_t bits, uint32_t value) {
    return op | (bits << 8) | (value << 16);
}

// Deflate codes are defined most significant bit first but arrive least significant bit first, so
// the table is indexed by reversed codes. For example, Reverse(0b110, 3) gives 0b011.
uint32_t Reverse(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

}  // namespace

BuildResult BuildDecodeTable(const uint8_t* lengths, int count, int simple, const uint16_t* base,
                             const uint8_t* extra, int width, DecodeTable& table) {
    try {
        table.entries.clear();
        // The bound matches the size of the sorted array below; a length above 16 would index past
        // perLength.
        if (count < 0 || count > 320) return kBadCode;
        int perLength[kMaxLength + 1] = {};
        for (int s = 0; s < count; ++s) {
            if (lengths[s] > kMaxLength) return kBadCode;
            perLength[lengths[s]]++;
        }
        const uint32_t invalid = MakeEntry(kOpInvalid, 0, 0);
        // With rootBits 0 the look-up mask is 0, so every look-up reads the single invalid entry.
        if (perLength[0] == count) {
            // No codes: every look-up meets an invalid entry.
            table.rootBits = 0;
            table.entries.assign(1, invalid);
            return kComplete;
        }

        // left holds the codes still free at each length. It starts at 1, doubles per length and
        // loses the codes used. For lengths {1,2,2}: 2-1=1, then 2-2=0. A negative value means
        // more codes than the length allows.
        int left = 1;
        for (int len = 1; len <= kMaxLength; ++len) {
            left <<= 1;
            left -= perLength[len];
            if (left < 0) return kBadCode;  // over-subscribed
        }
        int minLen = 1, maxLen = kMaxLength;
        while (perLength[minLen] == 0) ++minLen;
        while (perLength[maxLen] == 0) --maxLen;
        // The root width is kept between the shortest and the longest code, so no root entry is
        // narrower than a code and the table is no larger than needed.
        int root = width;
        if (root < minLen) root = minLen;
        if (root > maxLen) root = maxLen;

        // Symbols ordered by length, then by value: the canonical code order.
        int offset[kMaxLength + 2];
        // offset[len] is the next free slot for symbols of that length. Placing symbols in
        // ascending value keeps equal lengths in value order.
        offset[1] = 0;
        for (int len = 1; len <= kMaxLength; ++len) offset[len + 1] = offset[len] + perLength[len];
        uint16_t sorted[320];
        for (int s = 0; s < count; ++s)
            if (lengths[s]) sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);

        table.rootBits = root;
        // Indexes that no code reaches stay invalid, which is how an incomplete code shows up when
        // decoding.
        table.entries.assign(size_t(1) << root, invalid);
        int remaining[kMaxLength + 1];
        for (int len = 0; len <= kMaxLength; ++len) remaining[len] = perLength[len];

        uint32_t code = 0;
        int len = minLen;
        uint32_t subPrefix = ~0u;
        size_t subStart = 0;
        int subBits = 0;
        const int used = count - perLength[0];
        for (int i = 0; i < used; ++i) {
            const int s = sorted[i];
            // Each step to a longer length doubles the code, the canonical rule. Lengths {1,2,2}
            // get the codes 0, 10 and 11.
            while (lengths[s] != len) {
                code <<= 1;
                ++len;
            }
            uint32_t entry;
            // For the literal/length alphabet simple is 257, so symbol 256 becomes end of block.
            // For the code-length alphabet simple is 19, so all 19 symbols are plain.
            if (s < simple) {
                entry = MakeEntry(s < 256 ? kOpLiteral : kOpEndOfBlock, 0, static_cast<uint32_t>(s));
            } else {
                const uint32_t op = extra[s - simple];
                entry = MakeEntry(op, 0, op == kOpInvalid ? 0 : base[s - simple]);
            }
            const uint32_t rev = Reverse(code, len);
            // A short code fills every root index whose low len bits equal rev. For example, root
            // 3, len 1 and rev 1 fill indexes 1, 3, 5 and 7.
            if (len <= root) {
                entry |= static_cast<uint32_t>(len) << 8;
                for (uint32_t k = rev; k < (1u << root); k += 1u << len) table.entries[k] = entry;
            } else {
                // Canonical order puts the long codes that share a root prefix next to each other,
                // so a new prefix always opens a new sub-table.
                const uint32_t prefix = rev & ((1u << root) - 1);
                if (prefix != subPrefix) {
                    // Size the sub-table to hold every code that shares this prefix.
                    int curr = len - root;
                    // room counts the free slots at the sub-table's depth. Codes of that total
                    // length still to come use it up; while room remains, the sub-table widens by
                    // one bit.
                    int room = 1 << curr;
                    while (curr + root < maxLen) {
                        room -= remaining[curr + root];
                        if (room <= 0) break;
                        ++curr;
                        room <<= 1;
                    }
                    subPrefix = prefix;
                    subBits = curr;
                    subStart = table.entries.size();
                    // The start index has to fit the 16-bit value field of the root entry.
                    if (subStart > 0xFFFF) return kBadCode;
                    table.entries.resize(subStart + (size_t(1) << curr), invalid);
                    // The root entry drops the root bits and points to the sub-table, which is
                    // indexed by the next curr bits.
                    table.entries[prefix] = MakeEntry(kOpSubTable + static_cast<uint32_t>(curr),
                                                      static_cast<uint32_t>(root),
                                                      static_cast<uint32_t>(subStart));
                }
                // Inside the sub-table an entry drops the code's remaining len - root bits and
                // repeats every 1 << drop slots.
                const int drop = len - root;
                entry |= static_cast<uint32_t>(drop) << 8;
                for (uint32_t k = rev >> root; k < (1u << subBits); k += 1u << drop)
                    table.entries[subStart + k] = entry;
            }
            remaining[len]--;
            ++code;
        }
        // A single code of length 1 leaves one code unused but still counts as complete.
        return (left > 0 && maxLen != 1) ? kIncomplete : kComplete;
    } catch (const std::bad_alloc&) {
        // The vector is emptied so that a partly built table is never used.
        table.entries.clear();
        return kOutOfMemory;
    }
}

}  // namespace codec
