#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/cipher/BlockPipeline.h"
#include "tests/support/Bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A target that takes up to Limit bytes, then fails as a full disk does.
class TFillingStream : public TMemoryStream {
public:
    explicit TFillingStream(int64_t limit) : FLimit(limit) {}
    int32_t Write(const void* buffer, int32_t count) override {
        if (Size() + count > FLimit) return 0;
        return TMemoryStream::Write(buffer, count);
    }
private:
    int64_t FLimit;
};

// Runs the pipeline as the cipher does, with an identity transform; returns
// the failure text or "" and the pieces' Short flags in order.
struct TRun {
    String Failure;
    std::vector<bool> Shorts;
};
TRun Pump(TStream& source, TStream& target, int64_t total) {
    TRun run;
    TBlockPipeline pipe(source, target, total);
    try {
        while (TBlockPipeline::TPiece* piece = pipe.Next()) {
            run.Shorts.push_back(piece->Short);
            pipe.Write(piece, piece->Length);
        }
        pipe.Finish();
    } catch (const Exception& e) {
        run.Failure = e.Message();
    }
    return run;
}

const int64_t kPiece = TBlockPipeline::PieceSize;

struct TCase {
    const char* name;
    int64_t given;    // bytes the source holds
    int64_t total;    // bytes the pipeline is asked to move
    int64_t room;     // bytes the target takes before it fails
    size_t pieces;
    bool lastShort;
    const char* failure;
};

void ExpectCases(std::initializer_list<TCase> cases) {
    std::mt19937 rng(5);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = testbytes::RandomBytes(rng, size_t(c.given));
        TMemoryStream source;
        if (!data.empty()) source.WriteBuffer(data.data(), int32_t(data.size()));
        source.SetPosition(0);
        TFillingStream target(c.room);
        const TRun run = Pump(source, target, c.total);
        EXPECT_EQ(run.Failure, c.failure);
        if (*c.failure) {
            // What was written before the failure is the source's start.
            ASSERT_LE(target.Size(), c.room);
            EXPECT_TRUE(std::equal(target.Memory(), target.Memory() + target.Size(), data.begin()));
            continue;
        }
        ASSERT_EQ(run.Shorts.size(), c.pieces);
        for (size_t i = 0; i < run.Shorts.size(); ++i) EXPECT_EQ(run.Shorts[i], c.lastShort && i + 1 == c.pieces) << i;
        const int64_t moved = std::min(c.given, c.total);
        ASSERT_EQ(target.Size(), moved);
        EXPECT_TRUE(std::equal(target.Memory(), target.Memory() + moved, data.begin()));
    }
}

// The caller's own failure, raised after a piece was handed over, is the one
// that is heard, even when the write of that piece fails too.
void ExpectTheCallersFailureFirst(int64_t size) {
    TMemoryStream source;
    source.SetSize(size);
    TFillingStream target(0);
    TBlockPipeline pipe(source, target, size);
    String heard;
    try {
        try {
            TBlockPipeline::TPiece* piece = pipe.Next();
            ASSERT_NE(piece, nullptr);
            pipe.Write(piece, piece->Length);
            throw Exception("the caller's own");
        } catch (...) {
            try {
                pipe.Finish();
            } catch (const Exception&) {
            }
            throw;
        }
    } catch (const Exception& e) {
        heard = e.Message();
    }
    EXPECT_EQ(heard, "the caller's own");
}

// A file of one piece goes through on the caller's thread, larger ones through
// the reader and writer threads; both keep the same order and failure rules.
TEST(BlockPipeline, OnePieceMovesInOrderAndReportsFailures) {
    ExpectCases({
        {"empty", 0, 0, 1 << 30, 0, false, ""},
        {"small", 5000, 5000, 1 << 30, 1, false, ""},
        {"exactly one piece", kPiece, kPiece, 1 << 30, 1, false, ""},
        {"source ends early", 100, 5000, 1 << 30, 1, true, ""},
        {"target fills", 5000, 5000, 4000, 1, false, "Stream write error"},
    });
    ExpectTheCallersFailureFirst(5000);
}

TEST(BlockPipeline, SeveralPiecesMoveInOrderAndReportFailures) {
    ExpectCases({
        {"several pieces", 3 * kPiece + 5, 3 * kPiece + 5, 1 << 30, 4, false, ""},
        {"source ends early", kPiece + 100, 3 * kPiece, 1 << 30, 2, true, ""},
        {"target fills", 3 * kPiece, 3 * kPiece, kPiece + 1, 0, false, "Stream write error"},
    });
    ExpectTheCallersFailureFirst(3 * kPiece);
}

}  // namespace
