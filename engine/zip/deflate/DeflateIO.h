// The raw Deflate codec as its users see it: the byte interfaces through
// which it reads and writes, one call per direction, and the one error it
// raises. Nothing here knows streams or archives, so the codec builds and
// runs anywhere.
//
// Errors and outcomes, the same in both directions:
// - an error is an exception: damaged compressed data, or more output than
//   the caller allowed, raises DataError; whatever the source or the sink
//   raise passes through as it is;
// - everything else is an outcome, returned in the call's result and left
//   for the caller to judge: a compression that stopped at its limit because
//   the data does not shrink (DeflateResult::stopped), an input that ended
//   inside the final block (InflateResult::cut).
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace codec {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to count bytes; 0 only at the true end of the input. A source that
    // cannot deliver raises instead of returning short.
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // All count bytes, or an exception.
    virtual void Write(const uint8_t* data, size_t count) = 0;
};

// Damaged compressed data: one meaning per kind.
class DataError : public std::runtime_error {
public:
    enum Kind { BadBlock, OutputTooLarge };
    DataError(Kind kind, const char* what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

// What the first block's literals say the data is.
enum FileKind : uint8_t { kBinaryFile = 0, kTextFile = 1, kUnknownFile = 2 };

struct DeflateResult {
    uint64_t compressedSize;   // bytes of the stream; stopAt when stopped
    FileKind fileType;
    bool stopped;   // the stream would have reached stopAt: the rest was not read
};

// Compresses the whole source into one stream at level 1..9 (others count
// as 5). With stopAt, compression ends as soon as the stream is known to
// come to at least stopAt bytes: before each block is written, its end is
// checked against the limit, so nothing past it is read or searched, the
// sink has had fewer than stopAt bytes (none for 0), and the unfinished
// stream is left as it stands.
DeflateResult DeflateStream(ByteSource& source, ByteSink& sink, int level, uint64_t stopAt = UINT64_MAX);

struct InflateResult {
    uint64_t written;   // bytes handed to the sink
    bool cut;           // the input ended inside the final block: what it held was written
};

// Decodes one stream up to the end of its final block; never hands the sink
// more than maxOutput bytes (DataError OutputTooLarge instead). An input that
// ends before the final block begins is damage (DataError BadBlock).
InflateResult InflateStream(ByteSource& source, ByteSink& sink, uint64_t maxOutput);

}  // namespace codec
