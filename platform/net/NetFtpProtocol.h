// Texts of the FTP control dialogue: replies, PASV and PORT arguments, paths.
#pragma once
#include <cstdint>
#include <string>

struct TFtpReply {
    int32_t Code = 0;
    std::string Text;  // every line of the reply, joined by " "
};

// Collects the lines of one reply. A line "NNN-" opens a multi-line reply,
// which ends with the line that starts with the same code and a blank.
class TFtpReplyAssembler {
public:
    // False when the line is not the start of an FTP reply (raised as 115).
    bool Feed(const std::string& line);
    bool Complete() const { return FComplete; }
    bool Started() const { return FStarted; }
    const TFtpReply& Reply() const { return FReply; }
    void Reset() { *this = TFtpReplyAssembler(); }

private:
    TFtpReply FReply;
    bool FStarted = false;
    bool FComplete = false;
};

// The address and port named by a 227 reply, "(h1,h2,h3,h4,p1,p2)" (the
// parentheses are optional). ip in network byte order.
bool ParsePasvReply(const std::string& text, uint32_t& ip, uint16_t& port);

// The byte count of a 213 reply to SIZE ("213 1234"); false for any other reply, or one
// whose count is not a plain decimal number.
bool ParseSizeReply(const TFtpReply& reply, int64_t& size);

// "h1,h2,h3,h4,p1,p2" for PORT; ip in network byte order.
std::string FormatPortArgument(uint32_t ip, uint16_t port);

// Remote paths are kept with "\" between folder and file; servers on Unix take
// "\" as part of a name, so every remote path goes on the wire with "/".
std::string ToWirePath(const std::string& path);
