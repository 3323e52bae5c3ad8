/*
 * Streams a set number of bytes from source to target through a fixed set of pieces that circulate
 * among three queues. The reader thread fills pieces from FFree into FRead, Next hands them to the
 * caller, Write queues them in FToWrite, and the writer thread writes them and returns them to
 * FFree. One mutex guards every queue and flag, and each change is announced with notify_all on
 * one condition variable. A total of at most one piece uses no threads. The caller loops on Next
 * and Write, then calls Finish.
 */
#include "engine/cipher/BlockPipeline.h"

#include <algorithm>

namespace {
// One piece being read, one transformed, one written, one spare for the
// stage that runs ahead.
const int kPieces = 4;
}  // namespace

TBlockPipeline::TBlockPipeline(TStream& source, TStream& target, int64_t total)
    : FSource(source), FTarget(target), FTotal(total < 0 ? 0 : total) {
    // Most archives are small: one piece of their own size, not megabytes to clear.
    FPieces.resize(FTotal > PieceSize ? kPieces : 1);
    // Example: a total of 100 bytes gives one piece of 116 bytes; 5 MB gives four pieces of
    // 1,048,592 bytes, the spare 16 letting the caller append a final block.
    const size_t bytes = size_t(std::min<int64_t>(FTotal, PieceSize)) + SpareBytes;
    for (TPiece& p : FPieces) {
        p.Data.resize(bytes);
        FFree.push_back(&p);
    }
    // Starting two threads costs more than a piece that fits at once takes
    // to move: such a piece is read and written by the caller's thread.
    FInline = FTotal <= PieceSize;
    if (FInline) return;
    FReader = std::thread([this] { ReadLoop(); });
    FWriter = std::thread([this] { WriteLoop(); });
}

TBlockPipeline::~TBlockPipeline() { Stop(); }

// FStopping is set under the lock so a thread between its check and its wait cannot miss it; the
// joinable checks let Stop run from both Finish and the destructor.
void TBlockPipeline::Stop() {
    {
        std::lock_guard<std::mutex> hold(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    if (FReader.joinable()) FReader.join();
    if (FWriter.joinable()) FWriter.join();
}

// Loops because a Read may return fewer bytes than asked. Example: want 1,000, then reads of 300
// and 0, give Length 300, Short true, and left reduced by 300 only.
bool TBlockPipeline::ReadPiece(TPiece& piece, int64_t& left) {
    const int32_t want = int32_t(std::min<int64_t>(left, PieceSize));
    int32_t got = 0;
    bool ended = false;
    while (got < want) {
        int32_t n = -1;
        try {
            n = FSource.Read(piece.Data.data() + got, want - got);
        } catch (...) {
            n = -1;   // a failing read is a short one, as for a file
        }
        if (n <= 0) {
            ended = true;
            break;
        }
        got += n;
    }
    piece.Length = got;
    piece.Short = ended;
    left -= got;
    return ended;
}

std::exception_ptr TBlockPipeline::WritePiece(TPiece* piece, int32_t count) {
    if (count <= 0) return nullptr;
    try {
        FTarget.WriteBuffer(piece->Data.data(), count);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void TBlockPipeline::ReadLoop() {
    int64_t left = FTotal;
    for (;;) {
        TPiece* piece = nullptr;
        {
            std::unique_lock<std::mutex> hold(FLock);
            FChanged.wait(hold, [this] { return FStopping || !FFree.empty(); });
            if (FStopping) return;
            // Reached only once a free piece is available, after the piece that brought left to
            // zero, so no empty piece is ever queued.
            if (left == 0) {
                FReadDone = true;
                FChanged.notify_all();
                return;
            }
            piece = FFree.front();
            FFree.pop_front();
        }
        const bool ended = ReadPiece(*piece, left);
        {
            std::lock_guard<std::mutex> hold(FLock);
            FRead.push_back(piece);
            // A short read ends the stream even with bytes left, so Next returns null after this
            // piece.
            if (ended) left = 0;
            if (left == 0) FReadDone = true;
        }
        FChanged.notify_all();
        if (ended) return;
    }
}

void TBlockPipeline::WriteLoop() {
    for (;;) {
        std::pair<TPiece*, int32_t> job;
        {
            std::unique_lock<std::mutex> hold(FLock);
            FChanged.wait(hold, [this] { return FStopping || !FToWrite.empty(); });
            if (FToWrite.empty()) return;   // stopping, with everything written
            job = FToWrite.front();
            FToWrite.pop_front();
            FWriterIdle = false;
        }
        bool failed = false;
        {
            std::lock_guard<std::mutex> hold(FLock);
            // After a failure, later pieces are skipped but still returned to FFree, so nothing
            // past the failed piece reaches the target and the reader is not starved.
            failed = bool(FWriteFailure);
        }
        const std::exception_ptr failure = failed ? nullptr : WritePiece(job.first, job.second);
        {
            std::lock_guard<std::mutex> hold(FLock);
            if (failure && !FWriteFailure) FWriteFailure = failure;
            FFree.push_back(job.first);
            FWriterIdle = true;
        }
        FChanged.notify_all();
    }
}

TBlockPipeline::TPiece* TBlockPipeline::Next() {
    if (FInline) {
        // A write failure is raised where the threads would raise it.
        if (FWriteFailure) std::rethrow_exception(FWriteFailure);
        if (FReadDone) return nullptr;
        FReadDone = true;
        if (FTotal == 0) return nullptr;
        TPiece* piece = FFree.front();
        FFree.pop_front();
        int64_t left = FTotal;
        ReadPiece(*piece, left);
        return piece;
    }
    std::unique_lock<std::mutex> hold(FLock);
    // Pieces already read are handed out before null even after FReadDone; a writer failure is
    // raised instead of any further piece.
    FChanged.wait(hold, [this] { return !FRead.empty() || FReadDone || FWriteFailure; });
    if (FWriteFailure) std::rethrow_exception(FWriteFailure);
    if (FRead.empty()) return nullptr;
    TPiece* piece = FRead.front();
    FRead.pop_front();
    return piece;
}

void TBlockPipeline::Write(TPiece* piece, int32_t count) {
    if (FInline) {
        if (FWriteFailure) std::rethrow_exception(FWriteFailure);
        FWriteFailure = WritePiece(piece, count);
        FFree.push_back(piece);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(FLock);
        if (FWriteFailure) std::rethrow_exception(FWriteFailure);
        FToWrite.emplace_back(piece, count);
    }
    FChanged.notify_all();
}

void TBlockPipeline::Finish() {
    if (FInline) {
        if (FWriteFailure) std::rethrow_exception(FWriteFailure);
        return;
    }
    {
        std::unique_lock<std::mutex> hold(FLock);
        // FWriterIdle is false while a piece is written outside the lock, so an empty queue alone
        // does not mean the last write has ended.
        FChanged.wait(hold, [this] { return FToWrite.empty() && FWriterIdle; });
    }
    Stop();
    if (FWriteFailure) std::rethrow_exception(FWriteFailure);
}
