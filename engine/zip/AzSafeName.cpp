/*
 * Decides whether a backslash-separated relative name may become a file path. The name is cut at
 * each backslash, and every part must pass IsSafePart, which refuses empty and dot parts, control
 * and reserved characters, a trailing dot or blank, and device names.
 */
#include "engine/zip/AzSafeName.h"

namespace {

bool IsSafePart(const String& part) {
    if (part.empty() || part == "." || part == "..") return false;
    for (char ch : part) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case ':': case '<': case '>': case '"': case '|': case '?': case '*': case '/':
                return false;
            default:
                break;
        }
    }
    if (part.back() == '.' || part.back() == ' ') return false;
    return !IsDeviceName(part);
}

}  // namespace

bool AzIsSafeExtractName(const String& name) {
    if (name.empty() || name[0] == '\\') return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find('\\', start);
        // A doubled or trailing backslash yields an empty part, which IsSafePart refuses. A
        // forward slash is refused as well, so a name must be converted to backslashes before this
        // check.
        if (!IsSafePart(name.substr(start, end == String::npos ? String::npos : end - start))) return false;
        if (end == String::npos) return true;
        start = end + 1;
    }
}
