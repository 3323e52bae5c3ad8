// The raw Deflate compressor: a lazy-matching parser over the match finder,
// feeding the block writer. Reads the whole source, writes one stream.
#pragma once
#include <cstdint>

#include "engine/zip/BlockWriter.h"
#include "engine/zip/DeflateIO.h"

namespace codec {

struct LevelConfig {
    int good;    // from this match length on the search is shortened
    int lazy;    // from this length no better match is sought at the next byte
    int chain;   // candidates examined per search
};

// Levels outside 1..9 count as 5.
LevelConfig ConfigForLevel(int level);

struct DeflateResult {
    uint64_t compressedSize;
    FileKind fileType;
};

DeflateResult DeflateStream(ByteSource& source, ByteSink& sink, int level);

}  // namespace codec
