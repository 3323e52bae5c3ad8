/*
 * Parses and formats the text of the FTP control dialogue: reply lines gathered into one reply,
 * PASV and SIZE answers, PORT arguments and wire paths. None of it touches a socket.
 */
#include "platform/net/NetFtpProtocol.h"

#include <cctype>
#include <cstdio>
#include <cstring>

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A code line is three digits followed by the end of the line, a blank or a "-". For
// "230-Welcome", "text", "230 OK", the result is Code 230 and Text "230-Welcome text 230 OK"; only
// a later line with the same code and no "-" completes it.
bool TFtpReplyAssembler::Feed(const std::string& line) {
    const bool hasCode = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
                         (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!FStarted) {
        if (!hasCode) return false;
        FStarted = true;
        FReply.Code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        FReply.Text = line;
        FComplete = line.size() == 3 || line[3] == ' ';
        return true;
    }
    FReply.Text += " " + line;
    if (hasCode && line[3] != '-' && line.compare(0, 3, FReply.Text, 0, 3) == 0) FComplete = true;
    return true;
}

// Without "(", the search starts past the code at the first digit. "227 Passive 10,0,0,5,19,137"
// gives port 19*256+137 = 5001. Blanks around the commas are accepted, and any number above 255 is
// refused.
bool ParsePasvReply(const std::string& text, uint32_t& ip, uint16_t& port) {
    // The numbers follow the code; skip "227 " before looking for them.
    size_t at = text.find('(');
    if (at == std::string::npos) {
        at = 3;
        while (at < text.size() && !IsDigit(text[at])) ++at;
    } else {
        ++at;
    }
    unsigned v[6];
    if (std::sscanf(text.c_str() + (at < text.size() ? at : text.size()), "%u , %u , %u , %u , %u , %u", &v[0],
                    &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (unsigned x : v)
        if (x > 255) return false;
    const unsigned char bytes[4] = {static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]),
                                    static_cast<unsigned char>(v[2]), static_cast<unsigned char>(v[3])};
    std::memcpy(&ip, bytes, 4);
    port = static_cast<uint16_t>((v[4] << 8) | v[5]);
    return true;
}

bool ParseSizeReply(const TFtpReply& reply, int64_t& size) {
    if (reply.Code != 213 || reply.Text.size() < 5 || reply.Text[3] != ' ') return false;
    const std::string digits = reply.Text.substr(4);
    // At most 18 digits, so the count cannot overflow int64_t.
    if (digits.empty() || digits.size() > 18) return false;
    int64_t n = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return false;
        n = n * 10 + (c - '0');
    }
    size = n;
    return true;
}

// The IP bytes are taken in memory order (network order), and the port high byte first: 5001 gives
// "19,137".
std::string FormatPortArgument(uint32_t ip, uint16_t port) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&ip);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%u,%u,%u,%u,%u,%u", b[0], b[1], b[2], b[3], (port >> 8) & 255u, port & 255u);
    return buf;
}

std::string ToWirePath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}
