// Shared pieces of the network components: their exception and its codes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

// Every failure of TNetFTP and TNetDial is an ENetCore. It carries its code
// (Code()) and its description (Text()) apart; its message, what is shown or
// logged, is "NNN: description", NNN being the code as three decimal digits.
//
// Code table of TNetFTP (server replies keep their own reply code, 400-599):
//   100 Winsock could not be loaded
//   101 another action is still running
//   102 not logged on
//   103 an argument is empty or holds CR, LF or NUL (nothing was sent)
//   110 host name not found, or its look-up timed out
//   111 connection refused or failed
//   112 connect timed out
//   113 the control connection was closed by the peer
//   114 no reply from the server in time
//   115 reply that is not FTP, or beyond its bounds (size, preliminary replies)
//   116 reply that does not fit the command (a transfer answered without
//       opening its data connection)
//   120 firewall refused the connection
//   121 firewall refused the credentials
//   122 firewall answered outside its protocol
//   141 the server refused the log-on (reply to USER or PASS)
//   143 data transfer failed and is worth repeating (data connection could
//       not be opened, dropped, stalled, or came from a foreign address)
//   425 the server could not open the data connection (its own reply code),
//       also worth repeating
//   150 local file could not be opened for reading
//   151 local file could not be created or written
//   160 transfer aborted by the user
//   199 other socket failure
// TNetDial raises the Remote Access error number (600-999) it got, or:
//   101 a dial is already running
//   103 no phone number
//   190 dial timed out
class ENetCore : public Exception {
public:
    ENetCore(int32_t code, const std::string& text);
    int32_t Code() const { return FCode; }
    // The description without the code.
    const std::string& Text() const { return FText; }

private:
    int32_t FCode;
    std::string FText;
};

namespace netcode {
constexpr int32_t WinsockFailed = 100;
constexpr int32_t Busy = 101;
constexpr int32_t NotConnected = 102;
constexpr int32_t BadArgument = 103;
constexpr int32_t HostNotFound = 110;
constexpr int32_t ConnectFailed = 111;
constexpr int32_t ConnectTimeout = 112;
constexpr int32_t ConnectionClosed = 113;
constexpr int32_t ReplyTimeout = 114;
constexpr int32_t BadReply = 115;
constexpr int32_t UnexpectedReply = 116;
constexpr int32_t FirewallRefused = 120;
constexpr int32_t FirewallAuth = 121;
constexpr int32_t FirewallProtocol = 122;
constexpr int32_t LogonRefused = 141;
constexpr int32_t DataFailed = 143;
constexpr int32_t CantOpenData = 425;
constexpr int32_t LocalRead = 150;
constexpr int32_t LocalWrite = 151;
constexpr int32_t Aborted = 160;
constexpr int32_t SocketFailed = 199;
constexpr int32_t DialTimeout = 190;
// Remote Access numbers the callers tell apart.
constexpr int32_t PortAlreadyOpen = 602;
constexpr int32_t PortNotAvailable = 633;
constexpr int32_t LineBusy = 676;
// What a caller counts a failure without a component code as.
constexpr int32_t NoCode = 9999;

// An upload failure worth repeating.
inline bool IsRepeatableTransfer(int32_t code) { return code == DataFailed || code == CantOpenData; }
}  // namespace netcode

// "NNN: text" with the code as three digits (codes outside 100-999 are clamped
// so that the message always starts with three digits).
std::string NetErrorText(int32_t code, const std::string& text);

// True when text holds CR, LF or NUL, which would let an argument smuggle a
// second command onto the control connection.
bool HasLineBreakOrNul(const std::string& text);

// Removes every occurrence of secret from text (for replies shown in errors).
std::string HideSecret(std::string text, const std::string& secret);
