#include "engine/cipher/BlockPipeline.h"

#include <algorithm>

namespace {
// One piece being read, one transformed, one written, one spare for the
// stage that runs ahead.
const int kPieces = 4;
}  // namespace

TBlockPipeline::TBlockPipeline(TStream& source, TStream& target, int64_t total)
    : FSource(source), FTarget(target), FTotal(total < 0 ? 0 : total), FInline(FTotal <= PieceSize) {
    // Most archives are small: one piece of their own size, not megabytes to clear.
    FPieces.resize(FInline ? 1 : kPieces);
    const size_t bytes = size_t(std::min<int64_t>(FTotal, PieceSize)) + SpareBytes;
    for (TPiece& p : FPieces) {
        p.Data.resize(bytes);
        FFree.push_back(&p);
    }
    if (FInline) return;
    FReader = std::thread([this] { ReadLoop(); });
    FWriter = std::thread([this] { WriteLoop(); });
}

TBlockPipeline::~TBlockPipeline() { Stop(); }

void TBlockPipeline::Stop() {
    {
        std::lock_guard<std::mutex> hold(FLock);
        FStopping = true;
    }
    FChanged.notify_all();
    if (FReader.joinable()) FReader.join();
    if (FWriter.joinable()) FWriter.join();
}

void TBlockPipeline::ReadPiece(TPiece& piece, int32_t want) {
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
}

void TBlockPipeline::ReadLoop() {
    int64_t left = FTotal;
    for (;;) {
        TPiece* piece = nullptr;
        {
            std::unique_lock<std::mutex> hold(FLock);
            FChanged.wait(hold, [this] { return FStopping || !FFree.empty(); });
            if (FStopping) return;
            if (left == 0) {
                FReadDone = true;
                FChanged.notify_all();
                return;
            }
            piece = FFree.front();
            FFree.pop_front();
        }
        ReadPiece(*piece, int32_t(std::min<int64_t>(left, PieceSize)));
        const bool ended = piece->Short;
        left -= piece->Length;
        {
            std::lock_guard<std::mutex> hold(FLock);
            FRead.push_back(piece);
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
        std::exception_ptr failure;
        {
            std::lock_guard<std::mutex> hold(FLock);
            failed = bool(FWriteFailure);
        }
        if (!failed && job.second > 0) {
            try {
                FTarget.WriteBuffer(job.first->Data.data(), job.second);
            } catch (...) {
                failure = std::current_exception();
            }
        }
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
        if (FWriteFailure) std::rethrow_exception(FWriteFailure);
        if (FInlineRead || FTotal == 0) return nullptr;
        FInlineRead = true;
        ReadPiece(FPieces.front(), int32_t(FTotal));
        return &FPieces.front();
    }
    std::unique_lock<std::mutex> hold(FLock);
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
        // Kept, not raised, as the writer thread would: the caller may have a
        // failure of its own to report first.
        try {
            if (count > 0) FTarget.WriteBuffer(piece->Data.data(), count);
        } catch (...) {
            FWriteFailure = std::current_exception();
        }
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
        FChanged.wait(hold, [this] { return FToWrite.empty() && FWriterIdle; });
    }
    Stop();
    if (FWriteFailure) std::rethrow_exception(FWriteFailure);
}
