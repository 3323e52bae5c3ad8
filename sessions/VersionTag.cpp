#include "sessions/VersionTag.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool IsVersionTag(const String& name) {
    constexpr size_t stampLength = 14;
    // An index of up to nine digits: a run never holds a billion files.
    if (name.size() <= stampLength || name.size() > stampLength + 9) return false;
    for (char c : name)
        if (!IsDigit(c)) return false;
    const bool leadingZero = name[stampLength] == '0' && name.size() > stampLength + 1;
    return !leadingZero;
}
