/*
 * Builds length-limited Huffman codes from symbol frequencies with a binary min-heap, then adds
 * the block's cost to the running estimates. Build heaps the used symbols and keeps merging the
 * two smallest into inner nodes numbered from elems upward. Each removed node is stored from the
 * top of heap_ downward, so heap_[heapMax_..] runs from the root toward the least frequent leaves.
 * GenerateBitLengths walks that list to give each node its parent's length plus one and caps
 * lengths at maxLength. GenerateCodes then turns the counts per length into canonical codes.
 * depth_ breaks frequency ties toward the shallower subtree.
 */
#include "engine/zip/deflate/HuffmanBuilder.h"

#include "engine/zip/deflate/DeflateFormat.h"

namespace codec {

// Bit-reverses a canonical code for an LSB-first writer. For example, ReverseBits(0b1101, 4) gives
// 0b1011.
uint32_t ReverseBits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Restores the heap property below node k (the heap is 1-based).
void HuffmanBuilder::DownHeap(const TreeNode* tree, int k) {
    // Sift-down: the smaller child moves up until v is no larger than it.
    int v = heap_[k];
    int j = k << 1;
    while (j <= heapLen_) {
        if (j < heapLen_ && Smaller(tree, heap_[j + 1], heap_[j])) ++j;
        if (Smaller(tree, v, heap_[j])) break;
        heap_[k] = heap_[j];
        k = j;
        j <<= 1;
    }
    heap_[k] = v;
}

void HuffmanBuilder::Build(TreeDescription& d, uint64_t& dynamicBits, uint64_t& fixedBits) {
    TreeNode* tree = d.dynTree;
    const int elems = d.elems;
    int maxCode = -1;
    heapLen_ = 0;
    // The heap uses the low indexes. Nodes removed from it are stored from kHeapSize downward in
    // the same array.
    heapMax_ = kHeapSize;
    for (int n = 0; n < elems; ++n) {
        if (tree[n].freq != 0) {
            heap_[++heapLen_] = maxCode = n;
            depth_[n] = 0;
        } else {
            tree[n].len = 0;
        }
    }
    // A code needs two symbols; the added one costs nothing in the estimates.
    while (heapLen_ < 2) {
        // When fewer than two symbols are used, this adds 0, or the next symbol up to 2 when
        // maxCode is below 2. The subtractions cancel the one-use cost that GenerateBitLengths
        // adds for it.
        int node = heap_[++heapLen_] = (maxCode < 2 ? ++maxCode : 0);
        tree[node].freq = 1;
        depth_[node] = 0;
        dynamicBits -= 1;
        if (d.staticTree) fixedBits -= d.staticTree[node].len;
    }
    d.maxCode = maxCode;

    for (int n = heapLen_ / 2; n >= 1; --n) DownHeap(tree, n);

    // Inner nodes are numbered from elems on, above every leaf, so n > maxCode later marks an
    // inner node.
    int node = elems;
    do {
        int n = heap_[1];
        heap_[1] = heap_[heapLen_--];
        DownHeap(tree, 1);
        int m = heap_[1];
        heap_[--heapMax_] = n;
        heap_[--heapMax_] = m;
        tree[node].freq = static_cast<uint16_t>(tree[n].freq + tree[m].freq);
        depth_[node] = static_cast<uint8_t>((depth_[n] >= depth_[m] ? depth_[n] : depth_[m]) + 1);
        tree[n].dad = tree[m].dad = static_cast<uint16_t>(node);
        heap_[1] = node++;
        DownHeap(tree, 1);
    } while (heapLen_ >= 2);
    // The last node left, the root, sits at heap_[heapMax_].
    heap_[--heapMax_] = heap_[1];

    GenerateBitLengths(d, dynamicBits, fixedBits);
    GenerateCodes(tree, maxCode, countPerLength_);
}

void HuffmanBuilder::GenerateBitLengths(TreeDescription& d, uint64_t& dynamicBits,
                                        uint64_t& fixedBits) {
    TreeNode* tree = d.dynTree;
    const int maxCode = d.maxCode;
    const int maxLength = d.maxLength;
    int overflow = 0;
    for (int bits = 0; bits <= kMaxBits; ++bits) countPerLength_[bits] = 0;

    // A parent is removed after its children, so it is stored at a lower index. Walking upward
    // from heapMax_ therefore meets every node after its parent.
    tree[heap_[heapMax_]].len = 0;  // the root
    int h;
    for (h = heapMax_ + 1; h < kHeapSize; ++h) {
        int n = heap_[h];
        int bits = tree[tree[n].dad].len + 1;
        // overflow counts the nodes that were pushed back to maxLength.
        if (bits > maxLength) {
            bits = maxLength;
            ++overflow;
        }
        tree[n].len = static_cast<uint16_t>(bits);
        // Inner nodes get a length only so that their children can be measured.
        if (n > maxCode) continue;  // an inner node
        countPerLength_[bits]++;
        int xbits = n >= d.extraBase ? d.extraBits[n - d.extraBase] : 0;
        uint64_t f = tree[n].freq;
        // Each leaf costs freq times its code length plus its extra bits, in both the dynamic and
        // the fixed code.
        dynamicBits += f * static_cast<uint64_t>(bits + xbits);
        if (d.staticTree) fixedBits += f * static_cast<uint64_t>(d.staticTree[n].len + xbits);
    }
    if (overflow == 0) return;

    // Move leaves up from the maximum depth two at a time until the counts fit.
    do {
        // Turns the deepest leaf shorter than maxLength into a parent of two leaves one level
        // deeper, and takes one leaf from maxLength to fill the new spot. Each step removes two
        // overflows.
        int bits = maxLength - 1;
        while (countPerLength_[bits] == 0) --bits;
        countPerLength_[bits]--;
        countPerLength_[bits + 1] += 2;
        countPerLength_[maxLength]--;
        overflow -= 2;
    } while (overflow > 0);

    // Hand the corrected lengths to the leaves, longest first, in heap order.
    h = kHeapSize;
    for (int bits = maxLength; bits != 0; --bits) {
        int n = countPerLength_[bits];
        while (n != 0) {
            int m = heap_[--h];
            if (m > maxCode) continue;
            if (tree[m].len != bits) {
                // The length can shrink as well as grow, so the difference is taken signed.
                dynamicBits += (static_cast<int64_t>(bits) - tree[m].len) * static_cast<int64_t>(tree[m].freq);
                tree[m].len = static_cast<uint16_t>(bits);
            }
            --n;
        }
    }
}

void HuffmanBuilder::GenerateCodes(TreeNode* tree, int maxCode, const uint16_t* countPerLength) {
    uint16_t nextCode[kMaxBits + 1];
    uint32_t code = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        // The first code of each length is (first code of the previous length + its count) << 1.
        // Counts {1 at length 1, 2 at length 2} give first codes 0 and 2, so the codes are 0, 10
        // and 11.
        code = (code + countPerLength[bits - 1]) << 1;
        nextCode[bits] = static_cast<uint16_t>(code);
    }
    for (int n = 0; n <= maxCode; ++n) {
        int len = tree[n].len;
        if (len == 0) continue;
        // Symbols of equal length take consecutive codes in symbol order.
        tree[n].code = static_cast<uint16_t>(ReverseBits(nextCode[len]++, len));
    }
}

}  // namespace codec
