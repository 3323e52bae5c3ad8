/*
 * Builds and checks the texts of the network errors: the coded ENetCore message, detection of line
 * breaks or NUL in arguments, and masking of a secret in reply text.
 */
#include "platform/net/NetCore.h"

#include <cstdio>

static int32_t ClampCode(int32_t code) {
    // For example, 9999 gives "999: ..." and 5 gives "199: ...".
    if (code < 100) return 199;
    if (code > 999) return 999;
    return code;
}

std::string NetErrorText(int32_t code, const std::string& text) {
    char head[8];
    std::snprintf(head, sizeof head, "%03d", static_cast<int>(ClampCode(code)));
    return std::string(head) + ": " + text;
}

ENetCore::ENetCore(int32_t code, const std::string& text)
    : Exception(NetErrorText(code, text)), FCode(ClampCode(code)), FText(text) {}

bool HasLineBreakOrNul(const std::string& text) {
    // The explicit length 3 keeps the NUL in the set.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string HideSecret(std::string text, const std::string& secret) {
    // Required: an empty secret is found at every position, and the loop would never end.
    if (secret.empty()) return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "***");
    return text;
}
