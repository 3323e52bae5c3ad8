// Collects the literals and matches of one block, decides how the block is
// sent (stored, fixed or dynamic codes) and writes it.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/zip/deflate/BitWriter.h"
#include "engine/zip/deflate/DeflateFormat.h"
#include "engine/zip/deflate/HuffmanBuilder.h"

namespace codec {

class BlockWriter {
public:
    // stopAt: FlushBlock writes nothing more once the stream would reach it.
    BlockWriter(ByteSink& sink, int level, uint64_t stopAt = UINT64_MAX);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Record a literal (distance 0) or a match (distance 1..32768, length - 3).
    // covered: input bytes from the block start to the current position.
    // True when the block should end here.
    bool Tally(uint32_t distance, uint32_t litOrLength, int64_t covered) {
        literals_[count_++] = static_cast<uint8_t>(litOrLength);
        if (distance == 0) {
            litLen_[litOrLength].freq++;
        } else {
            --distance;
            litLen_[LengthCode(litOrLength) + kLiterals + 1].freq++;
            dist_[DistanceCode(distance)].freq++;
            distances_[matches_++] = static_cast<uint16_t>(distance);
            flags_ |= flagBit_;
        }
        flagBit_ = static_cast<uint8_t>(flagBit_ << 1);
        if ((count_ & 7) == 0) {
            flagBytes_[flagCount_++] = flags_;
            flags_ = 0;
            flagBit_ = 1;
        }
        if (level_ > 2 && (count_ & 0xFFF) == 0 && EndsEarly(covered)) return true;
        return count_ == kMaxEntries || matches_ == kMaxMatches;
    }

    // Sends the block. data is the block's input when still at hand (nullptr
    // otherwise); storedLength its size. Returns the compressed bytes so far.
    // When the stream with this block would come to stopAt bytes or more,
    // sends nothing and stops instead.
    uint64_t FlushBlock(const uint8_t* data, int64_t storedLength, bool final);

    FileKind FileType() const { return fileType_; }
    bool Stopped() const { return stopped_; }

    static int LengthCode(uint32_t lengthMinus3);
    static int DistanceCode(uint32_t distanceMinus1);

private:
    static constexpr uint32_t kMaxEntries = 32767;
    static constexpr uint32_t kMaxMatches = 32768;

    bool EndsEarly(int64_t covered) const;
    void InitBlock();
    void SetFileType();
    int BuildCodeLengthTree();
    void ScanTree(TreeNode* tree, int maxCode);
    void SendTree(TreeNode* tree, int maxCode);
    void SendAllTrees(int lcodes, int dcodes, int blcodes);
    void CompressBlock(const TreeNode* litLen, const TreeNode* dist);
    void SendCode(int symbol, const TreeNode* tree) { bits_.Send(tree[symbol].code, tree[symbol].len); }

    BitWriter bits_;
    HuffmanBuilder builder_;
    int level_;
    uint64_t stopAt_;
    bool stopped_ = false;
    FileKind fileType_ = kUnknownFile;

    TreeNode litLen_[kHeapSize];
    TreeNode dist_[2 * kDistanceCodes + 1];
    TreeNode codeLen_[2 * kCodeLengthCodes + 1];
    TreeDescription litLenDesc_;
    TreeDescription distDesc_;
    TreeDescription codeLenDesc_;

    uint64_t dynamicBits_ = 0;
    uint64_t fixedBits_ = 0;
    uint64_t compressedBits_ = 0;   // 64-bit: no wrap on large inputs

    std::unique_ptr<uint8_t[]> literals_;
    std::unique_ptr<uint16_t[]> distances_;
    std::unique_ptr<uint8_t[]> flagBytes_;
    uint32_t count_ = 0;
    uint32_t matches_ = 0;
    uint32_t flagCount_ = 0;
    uint8_t flags_ = 0;
    uint8_t flagBit_ = 1;
};

}  // namespace codec
