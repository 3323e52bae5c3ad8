// Connections through a firewall: an HTTP tunnel (CONNECT with Basic proxy
// authentication), SOCKS 4 (with the user id; a host name goes as SOCKS 4a)
// and SOCKS 5 (with user/password authentication), each for outgoing
// connections and, SOCKS only, for an incoming one (BIND).
#pragma once
#include <cstdint>
#include <string>

#include "platform/net/NetSocket.h"

enum TFIREWALLTYPES { fwNone = 0, fwTunnel = 1, fwSOCKS4 = 2, fwSOCKS5 = 3 };

struct TFirewall {
    TFIREWALLTYPES Type = fwNone;
    std::string Host;
    uint16_t Port = 0;
    std::string User;
    std::string Password;
};

// Where a tunnelled connection should lead: Ip when known (network order),
// else the name for the firewall to resolve.
struct TFirewallTarget {
    std::string Host;
    uint32_t Ip = 0;
    uint16_t Port = 0;
};

// Request texts, kept apart from the socket so they can be checked alone.
std::string Base64Encode(const std::string& data);
std::string HttpConnectRequest(const TFirewallTarget& to, const std::string& user, const std::string& password);
// The status code of an HTTP response head, 0 when it is not one.
int32_t HttpStatusOf(const std::string& head);
std::string Socks4Request(uint8_t command, const TFirewallTarget& to, const std::string& user);
std::string Socks5Greeting(bool withPassword);
std::string Socks5PasswordRequest(const std::string& user, const std::string& password);
std::string Socks5Request(uint8_t command, const TFirewallTarget& to);

// Over a socket already connected to the firewall: asks it to connect to the
// target. Raises 120 (refused), 121 (credentials refused) or 122 (protocol).
void FirewallConnect(TNetSocket& s, const TFirewall& fw, const TFirewallTarget& to, uint32_t timeoutMs);

// SOCKS only: asks the firewall to accept one connection from `from`;
// returns the address it listens on (the firewall's own address when it
// answers 0.0.0.0).
TNetAddress FirewallBind(TNetSocket& s, const TFirewall& fw, const TFirewallTarget& from, uint32_t firewallIp,
                         uint32_t timeoutMs);
// Waits for the second BIND reply; returns the address that connected
// (Ip 0 when the firewall does not say).
TNetAddress FirewallBindAccepted(TNetSocket& s, const TFirewall& fw, uint32_t timeoutMs);
