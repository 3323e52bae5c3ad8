#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/cipher/BlockPipeline.h"
#include "tests/support/Bytes.h"
#include "tests/support/FaultyStreams.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t kPiece = TBlockPipeline::PieceSize;

struct Outcome {
    Bytes written;
    std::vector<int32_t> lengths;   // of the pieces handed out, in order
    bool shortPiece = false;
    bool writeError = false;
};

// Hands every piece on unchanged, as a transform that keeps the bytes would.
Outcome RunThrough(TStream& source, TMemoryStream& target, int64_t total) {
    Outcome o;
    try {
        TBlockPipeline pipe(source, target, total);
        while (TBlockPipeline::TPiece* piece = pipe.Next()) {
            o.lengths.push_back(piece->Length);
            o.shortPiece = o.shortPiece || piece->Short;
            pipe.Write(piece, piece->Length);
        }
        pipe.Finish();
    } catch (const EWriteError&) {
        o.writeError = true;
    }
    o.written.assign(target.Memory(), target.Memory() + target.Size());
    return o;
}

}  // namespace

// The sizes around one piece decide whether threads move the bytes or the
// caller does; both give the same pieces, bytes and failures.
TEST(BlockPipeline, PiecesBytesAndFailuresOnBothSidesOfOnePiece) {
    std::mt19937 rng(5);
    const int64_t sizes[] = {0, 1, 4096, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 5};
    for (const int64_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes data = testbytes::RandomBytes(rng, size_t(size));
        auto source = [&data](int64_t claimed) {
            auto s = std::make_unique<TShortStream>(claimed);
            if (!data.empty()) s->WriteBuffer(data.data(), int32_t(data.size()));
            s->SetPosition(0);
            return s;
        };
        // Every byte, in pieces of the full size but the last.
        {
            auto in = source(size);
            TMemoryStream out;
            const Outcome o = RunThrough(*in, out, size);
            EXPECT_EQ(o.written, data);
            EXPECT_FALSE(o.shortPiece);
            EXPECT_FALSE(o.writeError);
            ASSERT_EQ(int64_t(o.lengths.size()), (size + kPiece - 1) / kPiece);
            for (size_t i = 0; i + 1 < o.lengths.size(); ++i) EXPECT_EQ(o.lengths[i], kPiece);
        }
        // A source that ends early: the last piece says so and holds what was there.
        {
            auto in = source(size + 7);
            TMemoryStream out;
            const Outcome o = RunThrough(*in, out, size + 7);
            EXPECT_TRUE(o.shortPiece);
            EXPECT_EQ(o.written, data);
        }
        // A target that fills up: the failure reaches the caller, never a quiet success.
        if (size > 0) {
            auto in = source(size);
            TFullStream out(size / 2);
            const Outcome o = RunThrough(*in, out, size);
            EXPECT_TRUE(o.writeError);
            EXPECT_EQ(o.written, Bytes(data.begin(), data.begin() + size / 2));
        }
    }
}

// The caller's own failure, raised after a piece was handed over, is the one
// that is heard, even when the write of that piece fails too.
TEST(BlockPipeline, TheCallersFailureComesFirst) {
    for (const int64_t size : {int64_t(5000), 3 * kPiece}) {
        SCOPED_TRACE(size);
        TMemoryStream source;
        source.SetSize(size);
        TFullStream target(0);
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
                    // As the cipher does: the first failure is the one that goes on.
                }
                throw;
            }
        } catch (const Exception& e) {
            heard = e.Message();
        }
        EXPECT_EQ(heard, "the caller's own");
    }
}
