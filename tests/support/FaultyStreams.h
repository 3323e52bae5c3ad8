// Memory streams that fail the way a file can: one that claims more bytes
// than it holds (a file cut short under the reader), one that takes only so
// many bytes and then refuses (a full disk).
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/Classes.h"

class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(int64_t claimed) : FClaimed(claimed) {}
    int64_t Size() override { return FClaimed; }
private:
    int64_t FClaimed;
};

class TFullStream : public TMemoryStream {
public:
    explicit TFullStream(int64_t room) : FRoom(room) {}
    int32_t Write(const void* buffer, int32_t count) override {
        const int32_t n = int32_t(std::min<int64_t>(count, FRoom - Position()));
        return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
    }
private:
    int64_t FRoom;
};
