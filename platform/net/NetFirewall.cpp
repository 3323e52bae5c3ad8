/*
 * Builds the byte requests for an HTTP CONNECT tunnel, SOCKS 4/4a and SOCKS 5, and runs them over
 * a socket already connected to the firewall. The builders are pure string functions.
 * FirewallConnect, FirewallBind and FirewallBindAccepted send with SendAll, read with
 * ReceiveExactly under the one timeout they are given, and turn any refusal or malformed answer
 * into ENetCore. SOCKS 5 always runs Socks5Negotiate before its request. A BIND's first reply is
 * read by FirewallBind and its second, later, by FirewallBindAccepted.
 */
#include "platform/net/NetFirewall.h"

#include <cstdio>
#include <cstring>

#include "platform/net/NetCore.h"

namespace {

// Puts the high byte first, as both SOCKS versions carry the port: 5001 gives 0x13, 0x89.
std::string PortBytes(uint16_t port) {
    std::string s(2, '\0');
    s[0] = static_cast<char>(port >> 8);
    s[1] = static_cast<char>(port & 255);
    return s;
}

// Copies the bytes in memory order; Ip is kept in network order, so they leave in wire order.
std::string IpBytes(uint32_t ip) { return std::string(reinterpret_cast<const char*>(&ip), 4); }

std::string TargetText(const TFirewallTarget& to) {
    if (to.Ip) {
        TNetAddress a{to.Ip, to.Port};
        return a.Text();
    }
    return to.Host + ":" + std::to_string(to.Port);
}

void Check(bool ok, int32_t code, const std::string& text) {
    if (!ok) throw ENetCore(code, text);
}

// A SOCKS 4 reply is 8 bytes: a zero byte, the result (90 granted; 92 and 93 refuse the user id),
// the port high byte first, and the IPv4 address copied unchanged.
TNetAddress ReadSocks4Reply(TNetSocket& s, uint32_t timeoutMs) {
    char r[8];
    s.ReceiveExactly(r, 8, timeoutMs);
    Check(r[0] == 0, netcode::FirewallProtocol, "The firewall's answer is not SOCKS 4");
    const unsigned char cd = static_cast<unsigned char>(r[1]);
    Check(cd != 92 && cd != 93, netcode::FirewallAuth, "The firewall refused the user id");
    Check(cd == 90, netcode::FirewallRefused, "The firewall refused the connection (SOCKS 4 code " +
                                                  std::to_string(cd) + ")");
    TNetAddress a;
    a.Port = static_cast<uint16_t>((static_cast<unsigned char>(r[2]) << 8) | static_cast<unsigned char>(r[3]));
    std::memcpy(&a.Ip, r + 4, 4);
    return a;
}

// Reads the 4-byte head, then an address whose length depends on its type, then the port. Every
// byte is consumed, so the socket is left just past the reply.
TNetAddress ReadSocks5Reply(TNetSocket& s, uint32_t timeoutMs) {
    unsigned char h[4];
    s.ReceiveExactly(reinterpret_cast<char*>(h), 4, timeoutMs);
    Check(h[0] == 5, netcode::FirewallProtocol, "The firewall's answer is not SOCKS 5");
    Check(h[1] == 0, netcode::FirewallRefused,
          "The firewall refused the connection (SOCKS 5 code " + std::to_string(h[1]) + ")");
    TNetAddress a;
    if (h[3] == 1) {
        s.ReceiveExactly(reinterpret_cast<char*>(&a.Ip), 4, timeoutMs);
    } else if (h[3] == 3) {
        unsigned char n = 0;
        s.ReceiveExactly(reinterpret_cast<char*>(&n), 1, timeoutMs);
        std::string name(n, '\0');
        if (n) s.ReceiveExactly(&name[0], n, timeoutMs);
        NetParseDotted(name, a.Ip);
    } else if (h[3] == 4) {
        // There is no field for IPv6; the 16 bytes are read only so that the port after them lines
        // up.
        char v6[16];
        s.ReceiveExactly(v6, 16, timeoutMs);
    } else {
        throw ENetCore(netcode::FirewallProtocol, "The firewall named an unknown address type");
    }
    unsigned char p[2];
    s.ReceiveExactly(reinterpret_cast<char*>(p), 2, timeoutMs);
    a.Port = static_cast<uint16_t>((p[0] << 8) | p[1]);
    return a;
}

// Method 2 (user/password) is offered only when a firewall user is set. If the firewall picks it
// without one, the exchange is refused rather than sent with empty credentials.
void Socks5Negotiate(TNetSocket& s, const TFirewall& fw, uint32_t timeoutMs) {
    const bool withPassword = !fw.User.empty();
    s.SendAll(Socks5Greeting(withPassword), timeoutMs);
    unsigned char m[2];
    s.ReceiveExactly(reinterpret_cast<char*>(m), 2, timeoutMs);
    Check(m[0] == 5, netcode::FirewallProtocol, "The firewall's answer is not SOCKS 5");
    Check(m[1] != 0xFF, netcode::FirewallAuth, "The firewall accepts none of the offered log-on methods");
    if (m[1] == 2) {
        Check(withPassword, netcode::FirewallAuth, "The firewall asks for a user name");
        s.SendAll(Socks5PasswordRequest(fw.User, fw.Password), timeoutMs);
        unsigned char a[2];
        s.ReceiveExactly(reinterpret_cast<char*>(a), 2, timeoutMs);
        Check(a[1] == 0, netcode::FirewallAuth, "The firewall refused the user name or password");
    } else {
        Check(m[1] == 0, netcode::FirewallProtocol, "The firewall chose a log-on method not offered");
    }
}

}  // namespace

// Each 3 input bytes become 4 letters, and a trailing 1 or 2 bytes are padded with "==" or "=".
// For "ab" (0x61, 0x62), v is 0x616200, whose 6-bit groups 24, 22 and 8 give "YWI=".
std::string Base64Encode(const std::string& data) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    if (i + 1 == data.size()) {
        const uint32_t v = static_cast<unsigned char>(data[i]) << 16;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        const uint32_t v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8);
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string HttpConnectRequest(const TFirewallTarget& to, const std::string& user, const std::string& password) {
    const std::string where = TargetText(to);
    // Credentials go as Base64 of "user:password", and only when a user is set; the empty line
    // added on return ends the head.
    std::string r = "CONNECT " + where + " HTTP/1.0\r\nHost: " + where + "\r\n";
    if (!user.empty()) r += "Proxy-Authorization: Basic " + Base64Encode(user + ":" + password) + "\r\n";
    return r + "\r\n";
}

int32_t HttpStatusOf(const std::string& head) {
    int major = 0, minor = 0, status = 0;
    // "HTTP/1.1 407 Proxy Authentication Required" yields 407; text without a version and a number
    // yields 0.
    if (std::sscanf(head.c_str(), "HTTP/%d.%d %d", &major, &minor, &status) != 3) return 0;
    return status;
}

// Command 1 asks to connect and 2 to bind; the layout is version 4, the command, the port, the
// IPv4 address, then the user id ended by a NUL.
std::string Socks4Request(uint8_t command, const TFirewallTarget& to, const std::string& user) {
    std::string r;
    r += '\x04';
    r += static_cast<char>(command);
    r += PortBytes(to.Port);
    if (to.Ip) {
        r += IpBytes(to.Ip) + user + '\0';
    } else {
        // SOCKS 4a: 0.0.0.1 asks the firewall to resolve the name that follows.
        r += std::string("\0\0\0\x01", 4) + user + '\0' + to.Host + '\0';
    }
    return r;
}

// Version 5, then the number of methods, then the methods: 0, plus 2 when a password will be
// given.
std::string Socks5Greeting(bool withPassword) {
    return withPassword ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
}

// Sub-negotiation version 1; each length is a single byte, so the user and the password are each
// cut to 255 bytes.
std::string Socks5PasswordRequest(const std::string& user, const std::string& password) {
    std::string r;
    r += '\x01';
    r += static_cast<char>(user.size() > 255 ? 255 : user.size());
    r += user.substr(0, 255);
    r += static_cast<char>(password.size() > 255 ? 255 : password.size());
    r += password.substr(0, 255);
    return r;
}

// Version 5, the command and a reserved zero, then type 1 with four IPv4 bytes or type 3 with a
// length byte and a name of at most 255 bytes, then the port.
std::string Socks5Request(uint8_t command, const TFirewallTarget& to) {
    std::string r = "\x05";
    r += static_cast<char>(command);
    r += '\0';
    if (to.Ip) {
        r += '\x01';
        r += IpBytes(to.Ip);
    } else {
        r += '\x03';
        r += static_cast<char>(to.Host.size() > 255 ? 255 : to.Host.size());
        r += to.Host.substr(0, 255);
    }
    return r + PortBytes(to.Port);
}

// Host and user go into an HTTP header line or a NUL-ended SOCKS 4 field, so any line break or NUL
// is refused before anything is sent.
void FirewallConnect(TNetSocket& s, const TFirewall& fw, const TFirewallTarget& to, uint32_t timeoutMs) {
    Check(!HasLineBreakOrNul(to.Host) && !HasLineBreakOrNul(fw.User), netcode::BadArgument,
          "Host or firewall user holds a line break");
    switch (fw.Type) {
        case fwTunnel: {
            s.SendAll(HttpConnectRequest(to, fw.User, fw.Password), timeoutMs);
            std::string head;
            // The head is read one byte at a time so that nothing after it, which belongs to the
            // tunnelled connection, is taken off the socket. Reading stops at CRLF CRLF, at a bare
            // LF LF, or after 16384 bytes.
            while (head.size() < 16384 && (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0)) {
                char c;
                s.ReceiveExactly(&c, 1, timeoutMs);
                head += c;
                if (head.size() >= 2 && head.compare(head.size() - 2, 2, "\n\n") == 0) break;
            }
            const int32_t status = HttpStatusOf(head);
            Check(status != 0, netcode::FirewallProtocol, "The firewall's answer is not HTTP");
            // 401 and 407 count as refused credentials; any other status outside 200 to 299 counts
            // as a refusal.
            Check(status != 407 && status != 401, netcode::FirewallAuth, "The firewall refused the user name or password");
            Check(status / 100 == 2, netcode::FirewallRefused,
                  "The firewall refused the connection (HTTP " + std::to_string(status) + ")");
            return;
        }
        case fwSOCKS4:
            s.SendAll(Socks4Request(1, to, fw.User), timeoutMs);
            ReadSocks4Reply(s, timeoutMs);
            return;
        case fwSOCKS5:
            Socks5Negotiate(s, fw, timeoutMs);
            s.SendAll(Socks5Request(1, to), timeoutMs);
            ReadSocks5Reply(s, timeoutMs);
            return;
        default:
            return;
    }
}

// The reply names where the firewall listens; the caller passes it to the server before the second
// reply comes.
TNetAddress FirewallBind(TNetSocket& s, const TFirewall& fw, const TFirewallTarget& from, uint32_t firewallIp,
                         uint32_t timeoutMs) {
    TNetAddress a;
    if (fw.Type == fwSOCKS4) {
        s.SendAll(Socks4Request(2, from, fw.User), timeoutMs);
        a = ReadSocks4Reply(s, timeoutMs);
    } else if (fw.Type == fwSOCKS5) {
        Socks5Negotiate(s, fw, timeoutMs);
        s.SendAll(Socks5Request(2, from), timeoutMs);
        a = ReadSocks5Reply(s, timeoutMs);
    } else {
        throw ENetCore(netcode::FirewallProtocol, "This firewall cannot accept connections");
    }
    if (a.Ip == 0) a.Ip = firewallIp;
    return a;
}

TNetAddress FirewallBindAccepted(TNetSocket& s, const TFirewall& fw, uint32_t timeoutMs) {
    // Any type other than SOCKS 4 is read as a SOCKS 5 reply.
    return fw.Type == fwSOCKS4 ? ReadSocks4Reply(s, timeoutMs) : ReadSocks5Reply(s, timeoutMs);
}
