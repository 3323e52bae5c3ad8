// A non-blocking TCP socket whose waits keep the thread's window messages
// flowing, so a GUI that drives a network operation stays responsive (its
// Abort button, progress and listing events are served meanwhile).
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// Dispatches every pending window message of this thread. A WM_QUIT found is
// posted again for the outer loop and reported by QuitSeen().
void NetPumpMessages();
bool NetQuitSeen();

// Waits for the event for at most timeoutMs while dispatching window messages;
// afterMessages runs after every batch of messages (it may throw to end the
// wait). True when the event was signalled, false on timeout.
bool NetPumpWait(HANDLE event, uint32_t timeoutMs, const std::function<void()>& afterMessages);

// An IPv4 address and port, address in network byte order.
struct TNetAddress {
    uint32_t Ip = 0;
    uint16_t Port = 0;
    std::string Text() const;  // "a.b.c.d:port"
};

// Resolves a dotted address or a host name. The system's look-up runs on a
// thread of its own while this one keeps serving window messages (and
// afterMessages, which may throw to end the wait); it fails with ENetCore 110
// when the name is unknown or not found within timeoutMs.
uint32_t NetResolve(const std::string& host, uint32_t timeoutMs, const std::function<void()>& afterMessages);
// The look-up the resolver thread calls; tests put a slow one in its place.
using TNetLookup = bool (*)(const std::string& host, uint32_t& ip);
void NetSetLookup(TNetLookup lookup);
bool NetParseDotted(const std::string& host, uint32_t& ip);

class TNetSocket {
public:
    // Codes raised when the peer closes the connection or stays silent too long.
    struct Codes {
        int32_t Failed;
        int32_t Timeout;
    };

    TNetSocket();
    ~TNetSocket();
    TNetSocket(const TNetSocket&) = delete;
    TNetSocket& operator=(const TNetSocket&) = delete;

    void SetCodes(Codes codes) { FCodes = codes; }
    // Runs after window messages were dispatched during a wait; throws to end it.
    void SetAfterMessages(std::function<void()> fn) { FAfterMessages = std::move(fn); }
    void SetBufferSizes(int32_t bytes);

    bool IsOpen() const { return FSocket != INVALID_SOCKET; }
    void Connect(const TNetAddress& to, uint32_t timeoutMs, int32_t refusedCode, int32_t timeoutCode);
    void Listen(uint32_t ip);
    // Accepts the first connection that comes from allowedIp (others are
    // closed at once) into target.
    void Accept(TNetSocket& target, uint32_t allowedIp, uint32_t timeoutMs);

    // Bytes received (0 when the peer closed), waiting at most timeoutMs.
    size_t Receive(char* buffer, size_t size, uint32_t timeoutMs);
    void ReceiveExactly(char* buffer, size_t size, uint32_t timeoutMs);
    void SendAll(const char* data, size_t size, uint32_t timeoutMs);
    void SendAll(const std::string& data, uint32_t timeoutMs) { SendAll(data.data(), data.size(), timeoutMs); }
    // One receive or send of what is there (0 received: the peer closed),
    // waiting at most timeoutMs; false when nothing could move in that time.
    bool ReceiveWithin(char* buffer, size_t size, uint32_t timeoutMs, size_t& got);
    bool SendWithin(const char* data, size_t size, uint32_t timeoutMs, size_t& sent);
    // Ends our direction and closes; buffered data still reach the peer.
    void CloseGracefully();
    void Close();
    // Closes at once; the peer sees a reset rather than the end of the data.
    void Reset();

    TNetAddress Local() const;
    TNetAddress Peer() const;

private:
    void Open();
    void Attach(SOCKET s);
    bool MoveWithin(bool sending, char* buffer, size_t size, uint32_t timeoutMs, size_t& moved);
    // Waits for the socket's event; returns the network events seen.
    long WaitEvents(uint32_t timeoutMs, int32_t timeoutCode, int* errors, bool* timedOut = nullptr);
    [[noreturn]] void Fail(int32_t code, const std::string& what, int err) const;

    SOCKET FSocket = INVALID_SOCKET;
    HANDLE FEvent = nullptr;
    Codes FCodes{113, 114};
    std::function<void()> FAfterMessages;
};

// Winsock start-up, counted so that several components can share it.
bool NetWinsockStart(std::string& info);
void NetWinsockStop();
