// What a session run shows: the session window implements it with its
// controls; tests implement it headless.
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

class TSessionView {
public:
    virtual ~TSessionView() = default;
    virtual void ShowCaption(const String& caption) = 0;
    virtual void Trace(const String& line) = 0;           // appended to the trace list, kept in view
    virtual void ShowFilesLeft(int32_t count) = 0;
    virtual void ShowProgress(int32_t percent) = 0;       // 0 to 100
    virtual void ShowAbortCaption(const String& caption) = 0;
    virtual void CloseSession() = 0;                      // ModalResult := mrOk
};

// BytesTransferred * 100 / size, 0 to 100, for any size a listing can give.
inline int32_t TransferPercent(int64_t bytes, int64_t size) {
    if (size <= 0) return 0;
    // Sizes beyond what 100 times a byte count can hold are scaled down first.
    const int64_t p = size > INT64_MAX / 100 ? bytes / (size / 100) : bytes * 100 / size;
    return static_cast<int32_t>(p < 0 ? 0 : (p > 100 ? 100 : p));
}
