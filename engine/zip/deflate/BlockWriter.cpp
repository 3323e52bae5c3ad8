/*
 * Turns buffered symbols into Deflate blocks through the BitWriter. Each symbol is a literal or a
 * length minus 3, a distance minus 1 for a match, and a flag bit, eight flags to a byte.
 * FlushBlock builds the dynamic trees, weighs dynamic, fixed and stored blocks, and sends the
 * cheapest unless the stream would reach stopAt; InitBlock then clears the counts. The code tables
 * and fixed trees are built once, on first use.
 */
#include "engine/zip/deflate/BlockWriter.h"

#include <cstring>

#include "engine/zip/deflate/SpareBuffer.h"

namespace codec {

namespace {

struct Tables {
    uint8_t lengthCode[256];      // length - 3 -> length code 0..28
    uint8_t distanceCode[512];    // see DistanceCode
    TreeNode fixedLitLen[kFixedLitLenCodes + 2];
    TreeNode fixedDist[kDistanceCodes];

    Tables() {
        int length = 0;
        // Each code covers 1 << extra lengths: lengths 3..10 take codes 0..7, 11..12 code 8, and
        // so on through 258, which then gets code 28 alone.
        for (int code = 0; code < kLengthCodes - 1; ++code)
            for (int n = 0; n < (1 << kLengthExtra[code]); ++n) lengthCode[length++] = static_cast<uint8_t>(code);
        // 258 has its own code; it would otherwise take 284 with 5 extra bits.
        lengthCode[255] = kLengthCodes - 1;

        int dist = 0;
        for (int code = 0; code < 16; ++code)
            for (int n = 0; n < (1 << kDistanceExtra[code]); ++n) distanceCode[dist++] = static_cast<uint8_t>(code);
        // Entries 0..255 map d = distance - 1 straight to codes 0..15; from code 16, with 7 or
        // more extra bits, one entry covers 128 values of d at 256 + (d >> 7), so d 300 finds code
        // 16 at entry 258.
        dist >>= 7;
        for (int code = 16; code < kDistanceCodes; ++code)
            for (int n = 0; n < (1 << (kDistanceExtra[code] - 7)); ++n)
                distanceCode[256 + dist++] = static_cast<uint8_t>(code);

        uint16_t counts[kMaxBits + 1] = {};
        std::memset(fixedLitLen, 0, sizeof fixedLitLen);
        for (int n = 0; n < kFixedLitLenCodes; ++n) {
            fixedLitLen[n].len = static_cast<uint16_t>(FixedLitLenLength(n));
            counts[fixedLitLen[n].len]++;
        }
        HuffmanBuilder::GenerateCodes(fixedLitLen, kFixedLitLenCodes - 1, counts);
        for (int n = 0; n < kDistanceCodes; ++n) {
            fixedDist[n].freq = 0;
            fixedDist[n].dad = 0;
            fixedDist[n].len = kFixedDistanceLength;
            // All fixed distance codes share one length, so each is n bit-reversed, since the
            // BitWriter sends the low bit first and Deflate reads codes high bit first.
            fixedDist[n].code = static_cast<uint16_t>(ReverseBits(static_cast<uint32_t>(n), kFixedDistanceLength));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

constexpr uint8_t kLitLenExtraFrom257[kLengthCodes] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// The constructor takes the three symbol buffers from these per-thread holders through TakeSpare,
// and the destructor hands them back through GiveBack.
thread_local std::unique_ptr<uint8_t[]> spareLiterals;
thread_local std::unique_ptr<uint16_t[]> spareDistances;
thread_local std::unique_ptr<uint8_t[]> spareFlags;

}  // namespace

int BlockWriter::LengthCode(uint32_t lengthMinus3) { return tables().lengthCode[lengthMinus3]; }

int BlockWriter::DistanceCode(uint32_t d) {
    return d < 256 ? tables().distanceCode[d] : tables().distanceCode[256 + (d >> 7)];
}

BlockWriter::BlockWriter(ByteSink& sink, int level, uint64_t stopAt)
    : bits_(sink),
      level_(level),
      stopAt_(stopAt),
      literals_(TakeSpare(spareLiterals, kMaxMatches)),
      distances_(TakeSpare(spareDistances, kMaxMatches)),
      flagBytes_(TakeSpare(spareFlags, kMaxMatches / 8)) {
    std::memset(litLen_, 0, sizeof litLen_);
    std::memset(dist_, 0, sizeof dist_);
    std::memset(codeLen_, 0, sizeof codeLen_);
    litLenDesc_ = {litLen_, tables().fixedLitLen, kLitLenExtraFrom257, kLiterals + 1, kLitLenCodes, kMaxBits, 0};
    distDesc_ = {dist_, tables().fixedDist, kDistanceExtra, 0, kDistanceCodes, kMaxBits, 0};
    codeLenDesc_ = {codeLen_, nullptr, kCodeLengthExtra, 0, kCodeLengthCodes, kMaxCodeLengthBits, 0};
    InitBlock();
}

BlockWriter::~BlockWriter() {
    GiveBack(spareLiterals, literals_);
    GiveBack(spareDistances, distances_);
    GiveBack(spareFlags, flagBytes_);
}

void BlockWriter::InitBlock() {
    for (int n = 0; n < kLitLenCodes; ++n) litLen_[n].freq = 0;
    for (int n = 0; n < kDistanceCodes; ++n) dist_[n].freq = 0;
    for (int n = 0; n < kCodeLengthCodes; ++n) codeLen_[n].freq = 0;
    // Every block ends with the end-of-block code, so it is counted once up front.
    litLen_[kEndOfBlock].freq = 1;
    dynamicBits_ = fixedBits_ = 0;
    count_ = matches_ = flagCount_ = 0;
    flags_ = 0;
    flagBit_ = 1;
}

// Ends a block early when it is mostly literals yet would shrink well.
bool BlockWriter::EndsEarly(int64_t covered) const {
    // 8 bits per symbol plus 5 + extra bits per distance: 1000 symbols with 100 matches of 6 extra
    // bits give 9100 bits, 1137 bytes, so a block covering 4000 bytes ends.
    uint64_t outBits = static_cast<uint64_t>(count_) * 8;
    for (int code = 0; code < kDistanceCodes; ++code)
        outBits += static_cast<uint64_t>(dist_[code].freq) * (5u + kDistanceExtra[code]);
    const int64_t outBytes = static_cast<int64_t>(outBits >> 3);
    return matches_ < count_ / 2 && outBytes < covered / 2;
}

void BlockWriter::SetFileType() {
    uint32_t binary = 0, text = 0;
    for (int n = 0; n < 7; ++n) binary += litLen_[n].freq;
    for (int n = 7; n < 128; ++n) text += litLen_[n].freq;
    for (int n = 128; n < kLiterals; ++n) binary += litLen_[n].freq;
    // Literals 0..6 and 128..255 count as binary: 300 of them against 1000 text literals gives
    // binary, as 300 > 250. This is set from the first block flushed only.
    fileType_ = binary > (text >> 2) ? kBinaryFile : kTextFile;
}

void BlockWriter::ScanTree(TreeNode* tree, int maxCode) {
    int prevLen = -1;
    int nextLen = tree[0].len;
    int count = 0;
    int maxCount = 7, minCount = 4;
    if (nextLen == 0) maxCount = 138, minCount = 3;
    // The guard ends the last run; SendTree, run later with the same maxCode, relies on it.
    tree[maxCode + 1].len = 0xFFFF;  // guard
    for (int n = 0; n <= maxCode; ++n) {
        int curLen = nextLen;
        nextLen = tree[n + 1].len;
        if (++count < maxCount && curLen == nextLen) continue;
        if (count < minCount) {
            codeLen_[curLen].freq = static_cast<uint16_t>(codeLen_[curLen].freq + count);
        } else if (curLen != 0) {
            if (curLen != prevLen) codeLen_[curLen].freq++;
            codeLen_[kRepeatPrevious].freq++;
        } else if (count <= 10) {
            codeLen_[kRepeatZero3].freq++;
        } else {
            codeLen_[kRepeatZero11].freq++;
        }
        count = 0;
        prevLen = curLen;
        // Limits for the next run: zeros take codes 17 and 18 (3..138); a run continuing the
        // length just sent needs only code 16 (3..6); a new length needs itself plus code 16
        // (4..7).
        if (nextLen == 0) maxCount = 138, minCount = 3;
        else if (curLen == nextLen) maxCount = 6, minCount = 3;
        else maxCount = 7, minCount = 4;
    }
}

void BlockWriter::SendTree(TreeNode* tree, int maxCode) {
    int prevLen = -1;
    int nextLen = tree[0].len;
    int count = 0;
    int maxCount = 7, minCount = 4;
    if (nextLen == 0) maxCount = 138, minCount = 3;
    for (int n = 0; n <= maxCode; ++n) {
        int curLen = nextLen;
        nextLen = tree[n + 1].len;
        if (++count < maxCount && curLen == nextLen) continue;
        if (count < minCount) {
            do SendCode(curLen, codeLen_); while (--count != 0);
        } else if (curLen != 0) {
            if (curLen != prevLen) {
                SendCode(curLen, codeLen_);
                // Five 8s after another length go out as 8, then code 16 with value 1, repeating
                // it four times.
                --count;
            }
            SendCode(kRepeatPrevious, codeLen_);
            bits_.Send(static_cast<uint32_t>(count - 3), 2);
        } else if (count <= 10) {
            SendCode(kRepeatZero3, codeLen_);
            bits_.Send(static_cast<uint32_t>(count - 3), 3);
        } else {
            SendCode(kRepeatZero11, codeLen_);
            bits_.Send(static_cast<uint32_t>(count - 11), 7);
        }
        count = 0;
        prevLen = curLen;
        if (nextLen == 0) maxCount = 138, minCount = 3;
        else if (curLen == nextLen) maxCount = 6, minCount = 3;
        else maxCount = 7, minCount = 4;
    }
}

// Counts the code lengths of both trees and builds their code; sends nothing.
int BlockWriter::BuildCodeLengthTree() {
    ScanTree(litLen_, litLenDesc_.maxCode);
    ScanTree(dist_, distDesc_.maxCode);
    builder_.Build(codeLenDesc_, dynamicBits_, fixedBits_);
    int maxIndex;
    // At least four lengths are sent, as HCLEN counts from 4; trailing zeros in kCodeLengthOrder
    // are dropped.
    for (maxIndex = kCodeLengthCodes - 1; maxIndex >= 3; --maxIndex)
        if (codeLen_[kCodeLengthOrder[maxIndex]].len != 0) break;
    // 3 bits per sent length plus the 5, 5 and 4 bits of HLIT, HDIST and HCLEN: maxIndex 14 adds
    // 59 bits.
    dynamicBits_ += 3 * (static_cast<uint64_t>(maxIndex) + 1) + 5 + 5 + 4;
    return maxIndex;
}

void BlockWriter::SendAllTrees(int lcodes, int dcodes, int blcodes) {
    bits_.Send(static_cast<uint32_t>(lcodes - 257), 5);
    bits_.Send(static_cast<uint32_t>(dcodes - 1), 5);
    bits_.Send(static_cast<uint32_t>(blcodes - 4), 4);
    for (int rank = 0; rank < blcodes; ++rank) bits_.Send(codeLen_[kCodeLengthOrder[rank]].len, 3);
    SendTree(litLen_, lcodes - 1);
    SendTree(dist_, dcodes - 1);
}

void BlockWriter::CompressBlock(const TreeNode* litLen, const TreeNode* dist) {
    const uint8_t* lit = literals_.get();
    const uint16_t* dists = distances_.get();
    const uint8_t* flagBytes = flagBytes_.get();
    uint32_t flag = 0;
    for (uint32_t lx = 0; lx < count_; ++lx) {
        // A flag byte serves eight symbols, low bit first; a set bit marks a match.
        if ((lx & 7) == 0) flag = *flagBytes++;
        uint32_t lc = lit[lx];
        if ((flag & 1) == 0) {
            SendCode(static_cast<int>(lc), litLen);
        } else {
            // Length 20 is stored as lc 17: code 12 (symbol 269, base 19) with extra bits 17 - 16
            // = 1.
            int code = LengthCode(lc);
            SendCode(code + kLiterals + 1, litLen);
            if (int extra = kLengthExtra[code]) bits_.Send(lc - (kLengthBase[code] - 3u), extra);
            uint32_t d = *dists++;
            code = DistanceCode(d);
            SendCode(code, dist);
            if (int extra = kDistanceExtra[code]) bits_.Send(d - (kDistanceBase[code] - 1u), extra);
        }
        flag >>= 1;
    }
    SendCode(kEndOfBlock, litLen);
}

uint64_t BlockWriter::FlushBlock(const uint8_t* data, int64_t storedLength, bool final) {
    // Stores the flag byte still being filled, which holds the flags of the last symbols.
    flagBytes_[flagCount_] = flags_;
    if (fileType_ == kUnknownFile) SetFileType();

    builder_.Build(litLenDesc_, dynamicBits_, fixedBits_);
    builder_.Build(distDesc_, dynamicBits_, fixedBits_);
    const int maxIndex = BuildCodeLengthTree();

    // +3 counts the block header and +7 rounds up to bytes; fixed wins a tie.
    uint64_t bestBytes = (dynamicBits_ + 3 + 7) >> 3;
    const uint64_t fixedBytes = (fixedBits_ + 3 + 7) >> 3;
    if (fixedBytes <= bestBytes) bestBytes = fixedBytes;

    const uint32_t finalBit = final ? 1 : 0;
    // Stored needs the block's bytes at hand, a length fitting 16 bits, and the data plus 4 bytes
    // of LEN and NLEN no larger than the best: dynamic 950 and fixed 900 bits give 113 bytes, so
    // 100 bytes are stored as 104.
    const bool stored = data && storedLength >= 0 && storedLength <= 0xFFFF &&
                        static_cast<uint64_t>(storedLength) + 4 <= bestBytes;
    // The stream's size once this block is sent; it only grows from here.
    uint64_t bitsAfter = stored ? ((compressedBits_ + 3 + 7) & ~static_cast<uint64_t>(7)) +
                                      ((static_cast<uint64_t>(storedLength) + 4) << 3)
                                : compressedBits_ + 3 + (fixedBytes == bestBytes ? fixedBits_ : dynamicBits_);
    // Finish pads to a byte, so a final block counts 7 bits more.
    if (final) bitsAfter += 7;
    // Nothing of the block is sent and its symbols stay: 8000 bits sent plus 3 header and 1000
    // fixed bits make 9003 bits, 1125 bytes, which stops at a stopAt of 1100.
    if ((bitsAfter >> 3) >= stopAt_) {
        stopped_ = true;
        return bitsAfter >> 3;
    }
    if (stored) {
        bits_.Send((kStoredBlock << 1) + finalBit, 3);
        compressedBits_ = (compressedBits_ + 3 + 7) & ~static_cast<uint64_t>(7);
        compressedBits_ += (static_cast<uint64_t>(storedLength) + 4) << 3;
        bits_.CopyStored(data, static_cast<uint32_t>(storedLength));
    } else if (fixedBytes == bestBytes) {
        bits_.Send((kFixedBlock << 1) + finalBit, 3);
        CompressBlock(tables().fixedLitLen, tables().fixedDist);
        compressedBits_ += 3 + fixedBits_;
    } else {
        bits_.Send((kDynamicBlock << 1) + finalBit, 3);
        SendAllTrees(litLenDesc_.maxCode + 1, distDesc_.maxCode + 1, maxIndex + 1);
        CompressBlock(litLen_, dist_);
        compressedBits_ += 3 + dynamicBits_;
    }
    InitBlock();
    if (final) {
        bits_.Finish();
        // Counting the padding as 7 bits makes the returned byte count round up.
        compressedBits_ += 7;
    }
    return compressedBits_ >> 3;
}

}  // namespace codec
