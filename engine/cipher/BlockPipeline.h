#pragma once
// Moves a file through a transform in large pieces, with the reading and the
// writing each on a thread of its own, so that the disk works while the caller
// transforms: reading piece n+1, transforming piece n and writing piece n-1
// overlap. Pieces arrive and leave in order; memory stays constant. What fits
// one piece is read and written by the caller's thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Classes.h"

class TBlockPipeline final {
public:
    // Each piece holds PieceSize bytes (a multiple of the caller's block size)
    // except the last one read.
    static constexpr int32_t PieceSize = 1024 * 1024;
    // Room behind the bytes read, for a block the transform adds at the end.
    static constexpr int32_t SpareBytes = 16;

    struct TPiece {
        std::vector<uint8_t> Data;
        int32_t Length = 0;   // bytes read into Data
        bool Short = false;   // the source ended (or failed) before all bytes asked for
    };

    // Reads Total bytes of source from its position and writes to target at its position.
    TBlockPipeline(TStream& source, TStream& target, int64_t total);
    // Stops both threads; pieces handed to Write before are written first.
    ~TBlockPipeline();
    TBlockPipeline(const TBlockPipeline&) = delete;
    TBlockPipeline& operator=(const TBlockPipeline&) = delete;

    // The next piece in order, or null once Total bytes have been handed out
    // (or a short piece ended the source).
    TPiece* Next();
    // Hands the piece's first count bytes to the writer; the piece goes back
    // to the reader once written. Raises the writer's failure when it had one.
    void Write(TPiece* piece, int32_t count);
    // Writes what is queued, ends the threads; raises the writer's failure.
    void Finish();

private:
    // Fills the piece with up to a piece of the left bytes; true when the source ended short.
    bool ReadPiece(TPiece& piece, int64_t& left);
    // The target's failure, if writing the piece's first count bytes failed.
    std::exception_ptr WritePiece(TPiece* piece, int32_t count);
    void ReadLoop();
    void WriteLoop();
    void Stop();

    TStream& FSource;
    TStream& FTarget;
    const int64_t FTotal;
    std::vector<TPiece> FPieces;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TPiece*> FFree, FRead;
    std::deque<std::pair<TPiece*, int32_t>> FToWrite;
    bool FReadDone = false;      // the reader has queued its last piece
    bool FStopping = false;
    bool FInline = false;        // one piece: no threads, the caller reads and writes
    bool FWriterIdle = true;
    std::exception_ptr FWriteFailure;
    std::thread FReader, FWriter;
};
