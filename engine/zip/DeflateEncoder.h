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
    uint64_t compressedSize;   // stopAt when stopped
    FileKind fileType;
    bool stopped;   // the output would have reached stopAt: the rest was not read
};

// Compresses the whole source into one stream. With stopAt, compression ends
// as soon as the stream is known to come to at least stopAt bytes: before
// each block is written, its end is checked against the limit, so nothing
// past it is read or searched and the unfinished stream is left as it stands.
DeflateResult DeflateStream(ByteSource& source, ByteSink& sink, int level, uint64_t stopAt = UINT64_MAX);

}  // namespace codec
