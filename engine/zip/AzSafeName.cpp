#include "engine/zip/AzSafeName.h"

namespace {

bool IsDeviceName(const String& part) {
    // The device is named by what stands before the first dot, blanks trimmed.
    String base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = UpperCase(base);
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : fixed)
        if (base == d) return true;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
        const unsigned char c = static_cast<unsigned char>(base[3]);
        // Digits, and the superscript digits 1, 2, 3 of the ANSI code page.
        return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
    }
    return false;
}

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
        if (!IsSafePart(name.substr(start, end == String::npos ? String::npos : end - start))) return false;
        if (end == String::npos) return true;
        start = end + 1;
    }
}
