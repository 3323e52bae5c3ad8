#include "sessions/VersionTag.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr size_t stampLength = 14;
}  // namespace

bool IsVersionTag(const String& name) {
    // An index of up to nine digits: a run never holds a billion files.
    if (name.size() <= stampLength || name.size() > stampLength + 9) return false;
    for (char c : name)
        if (!IsDigit(c)) return false;
    const bool leadingZero = name[stampLength] == '0' && name.size() > stampLength + 1;
    return !leadingZero;
}

bool IsNewerVersion(const String& a, const String& b) {
    const int byStamp = a.compare(0, stampLength, b, 0, stampLength);
    if (byStamp != 0) return byStamp > 0;
    // Indexes have no leading zeros: the longer one is the larger.
    const String ia = a.substr(stampLength < a.size() ? stampLength : a.size());
    const String ib = b.substr(stampLength < b.size() ? stampLength : b.size());
    return ia.size() != ib.size() ? ia.size() > ib.size() : ia > ib;
}
