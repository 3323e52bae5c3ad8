// The narrow byte interfaces through which the raw Deflate codecs see their
// input and output, and the one error they raise for damaged data. Nothing
// here knows streams or archives, so the codecs build and run anywhere.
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

}  // namespace codec
