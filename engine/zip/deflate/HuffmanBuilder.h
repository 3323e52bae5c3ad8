// Builds length-limited Huffman codes for the compressor from symbol
// frequencies, and keeps the running size estimates of the block.
#pragma once
#include <cstdint>

namespace codec {

// One tree entry. freq counts uses; after code assignment `code` holds the
// code with its bits reversed (ready to send least significant bit first).
struct TreeNode {
    uint16_t freq;
    uint16_t code;
    uint16_t dad;
    uint16_t len;
};

struct TreeDescription {
    TreeNode* dynTree;            // frequencies in, lengths and codes out
    const TreeNode* staticTree;   // fixed code of this alphabet, or nullptr
    const uint8_t* extraBits;     // extra bits per symbol from extraBase on
    int extraBase;
    int elems;                    // symbols of the alphabet
    int maxLength;                // longest code allowed
    int maxCode;                  // out: largest symbol with a code
};

constexpr int kHeapSize = 2 * 286 + 1;

class HuffmanBuilder {
public:
    // Builds the code for d; adds the block's cost in this code to dynamicBits
    // and in the fixed code to fixedBits (when the alphabet has one).
    void Build(TreeDescription& d, uint64_t& dynamicBits, uint64_t& fixedBits);

    // Canonical codes from the lengths of tree[0..maxCode] (bit-reversed).
    static void GenerateCodes(TreeNode* tree, int maxCode, const uint16_t* countPerLength);

private:
    void DownHeap(const TreeNode* tree, int k);
    void GenerateBitLengths(TreeDescription& d, uint64_t& dynamicBits, uint64_t& fixedBits);
    bool Smaller(const TreeNode* tree, int n, int m) const {
        return tree[n].freq < tree[m].freq ||
               (tree[n].freq == tree[m].freq && depth_[n] <= depth_[m]);
    }

    int heap_[kHeapSize];
    int heapLen_ = 0;
    int heapMax_ = 0;
    uint8_t depth_[kHeapSize];
    uint16_t countPerLength_[16];
};

uint32_t ReverseBits(uint32_t code, int length);

}  // namespace codec
