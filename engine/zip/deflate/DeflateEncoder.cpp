// The compressor: a lazy-matching parser over the match finder, feeding the
// block writer.
#include <memory>

#include "engine/zip/deflate/BlockWriter.h"
#include "engine/zip/deflate/DeflateFormat.h"
#include "engine/zip/deflate/DeflateIO.h"
#include "engine/zip/deflate/MatchFinder.h"

namespace codec {

namespace {

struct LevelConfig {
    int good;    // from this match length on the search is shortened
    int lazy;    // from this length no better match is sought at the next byte
    int chain;   // candidates examined per search
};

// Levels outside 1..9 count as 5.
LevelConfig ConfigForLevel(int level) {
    static const LevelConfig table[10] = {
        {8, 16, 32},                                                    // any other level
        {4, 4, 4}, {4, 5, 8}, {4, 6, 32}, {4, 4, 16}, {8, 16, 32},
        {8, 16, 128}, {8, 32, 256}, {32, 128, 1024}, {32, 258, 4096}};
    return table[level >= 1 && level <= 9 ? level : 0];
}

constexpr int32_t kTooFar = 4096;   // a 3-byte match farther back costs more than it saves

}  // namespace

DeflateResult DeflateStream(ByteSource& source, ByteSink& sink, int level, uint64_t stopAt) {
    if (level < 1 || level > 9) level = 5;
    const LevelConfig cfg = ConfigForLevel(level);
    auto finder = std::make_unique<MatchFinder>(source, cfg.good, cfg.chain);
    auto blocks = std::make_unique<BlockWriter>(sink, level, stopAt);
    MatchFinder& mf = *finder;
    BlockWriter& bw = *blocks;

    mf.Start();
    const uint8_t* window = mf.Window();
    int matchLength = kMinMatch - 1;
    bool literalPending = false;

    auto flush = [&](bool final) {
        const uint8_t* data = mf.blockStart >= 0 ? window + mf.blockStart : nullptr;
        uint64_t n = bw.FlushBlock(data, mf.pos - mf.blockStart, final);
        mf.blockStart = mf.pos;
        return n;
    };

    while (mf.lookahead != 0) {
        mf.Insert(static_cast<uint32_t>(mf.pos));
        const int prevLength = matchLength;
        const int32_t prevMatch = mf.matchStart;
        matchLength = kMinMatch - 1;

        if (prevLength < cfg.lazy) {
            matchLength = mf.LongestMatch(prevLength);
            if (matchLength > mf.lookahead) matchLength = mf.lookahead;
            if (matchLength == kMinMatch && mf.pos - mf.matchStart > kTooFar) matchLength = kMinMatch - 1;
        }

        if (prevLength >= kMinMatch && matchLength <= prevLength) {
            // The previous position's match wins. The block may end only
            // after the position has moved past the match's last byte, so a
            // stored copy of the block holds every byte its symbols encode.
            const bool full = bw.Tally(static_cast<uint32_t>(mf.pos - 1 - prevMatch),
                                       static_cast<uint32_t>(prevLength - kMinMatch),
                                       mf.pos - mf.blockStart);
            mf.lookahead -= prevLength - 1;
            for (int n = prevLength - 2; n > 0; --n) {
                ++mf.pos;
                mf.Insert(static_cast<uint32_t>(mf.pos));
            }
            literalPending = false;
            matchLength = kMinMatch - 1;
            ++mf.pos;
            if (full) {
                flush(false);
                if (bw.Stopped()) break;
            }
        } else if (literalPending) {
            const bool full = bw.Tally(0, window[mf.pos - 1], mf.pos - mf.blockStart);
            if (full) {
                flush(false);
                if (bw.Stopped()) break;
            }
            ++mf.pos;
            --mf.lookahead;
        } else {
            literalPending = true;
            ++mf.pos;
            --mf.lookahead;
        }
        while (mf.lookahead < MatchFinder::kMinLookahead && !mf.eof) mf.FillWindow();
    }
    DeflateResult r;
    if (!bw.Stopped()) {
        if (literalPending) bw.Tally(0, window[mf.pos - 1], mf.pos - mf.blockStart);
        r.compressedSize = flush(true);
    } else {
        r.compressedSize = stopAt;
    }
    r.stopped = bw.Stopped();
    r.fileType = bw.FileType();
    return r;
}

}  // namespace codec
