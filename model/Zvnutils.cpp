/*
 * Tells whether a file can be opened with exclusive sharing, and renders a byte count as text in
 * the largest unit it exceeds.
 */
#include "model/Zvnutils.h"

#include "platform/Classes.h"

bool IsFileFree(const String& path) {
    try {
        TFileStream probe(path, fmOpenRead | fmShareExclusive);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

String SizeToText(int64_t bytes) {
    const int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
    // Single precision, as the figures have always been shown.
    if (bytes > GB) return FloatToStrF(static_cast<float>(bytes) / static_cast<float>(GB), 4, 2) + " GB";
    if (bytes > MB) return FloatToStrF(static_cast<float>(bytes) / static_cast<float>(MB), 4, 2) + " MB";
    // Whole kilobytes, truncated: 3071 bytes gives "2 kB". Each test is strictly greater, so
    // exactly 1024 bytes shows as "1024  B".
    if (bytes > KB) return IntToStr(bytes / KB) + " kB";
    return IntToStr(bytes) + "  B";
}
