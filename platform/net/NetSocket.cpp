/*
 * Wraps Winsock for a GUI thread by turning each blocking step into a non-blocking call plus a
 * wait in NetPumpWait. That wait dispatches window messages and runs an optional callback that may
 * throw to abort. TNetSocket ties one socket to one WSA event selected for all network events, and
 * its connect, accept, receive and send loops retry on WSAEWOULDBLOCK after WaitEvents reports
 * activity. Host names are resolved on a separate thread that shares a reference-counted job with
 * the waiting thread. A process-wide counter pairs NetWinsockStart with NetWinsockStop.
 */
#include "platform/net/NetSocket.h"

#include <ws2tcpip.h>

#include <cstdio>

#include "platform/net/NetCore.h"

// Set once a WM_QUIT has been seen and never cleared afterwards; NetPumpWait relies on it to stop
// waiting on window input.
static bool gQuitSeen = false;

void NetPumpMessages() {
    MSG msg;
    // Drains the whole queue before returning, so a single call may run any number of window
    // procedures.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The outer message loop must still see it.
            gQuitSeen = true;
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool NetQuitSeen() { return gQuitSeen; }

bool NetPumpWait(HANDLE event, uint32_t timeoutMs, const std::function<void()>& afterMessages) {
    // Elapsed time uses unsigned DWORD subtraction, so a GetTickCount wrap-around still yields the
    // right interval.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        // At or past the deadline the event is only polled. A zero timeout therefore returns
        // whether the event is already signalled, without touching the queue.
        if (elapsed >= timeoutMs) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        // MWMO_INPUTAVAILABLE makes the wait return while input is already queued, not only when
        // new input arrives.
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &event, timeoutMs - elapsed, QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0) return true;
        if (r == WAIT_OBJECT_0 + 1) {
            NetPumpMessages();
            if (afterMessages) afterMessages();
            if (gQuitSeen) {
                // A posted WM_QUIT stays in the queue; waiting on input again
                // would return at once, so wait on the event alone.
                const DWORD left = GetTickCount() - start;
                if (left >= timeoutMs) return false;
                return WaitForSingleObject(event, timeoutMs - left) == WAIT_OBJECT_0;
            }
            continue;
        }
        if (r == WAIT_TIMEOUT) return false;
        // Any other result, such as WAIT_FAILED, becomes a SocketFailed error.
        throw ENetCore(netcode::SocketFailed, "Waiting failed");
    }
}

std::string TNetAddress::Text() const {
    const uint32_t h = ntohl(Ip);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u:%u", (h >> 24) & 255, (h >> 16) & 255, (h >> 8) & 255,
                  h & 255, static_cast<unsigned>(Port));
    return buf;
}

bool NetParseDotted(const std::string& host, uint32_t& ip) {
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
    if (a > 255 || b > 255 || c > 255 || d > 255) return false;
    // Octets are packed most significant first, then converted to network order to match
    // TNetAddress::Ip.
    ip = htonl((a << 24) | (b << 16) | (c << 8) | d);
    return true;
}

namespace {

bool SystemLookup(const std::string& host, uint32_t& ip) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    // Only the first IPv4 result is used; s_addr is already in network byte order.
    ip = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// Each new resolver job copies this function, so NetSetLookup affects only later calls.
TNetLookup gLookup = SystemLookup;

// Shared by the waiting thread and the look-up thread; whichever lets go
// last frees it, so a look-up that outlives its wait harms nobody.
struct TLookupJob {
    std::string Host;
    TNetLookup Lookup;
    HANDLE Done;
    // Ip and Found are written by the look-up thread before Done is signalled.
    uint32_t Ip = 0;
    bool Found = false;
    // One hold belongs to the waiter in NetResolve and one to LookupThread; each gives its hold up
    // through ReleaseJob.
    LONG Holders = 2;
};

void ReleaseJob(TLookupJob* job) {
    // InterlockedDecrement lets exactly the last release, on whichever thread, close the event and
    // delete the job.
    if (InterlockedDecrement(&job->Holders) == 0) {
        CloseHandle(job->Done);
        delete job;
    }
}

DWORD WINAPI LookupThread(void* arg) {
    TLookupJob* job = static_cast<TLookupJob*>(arg);
    job->Found = job->Lookup(job->Host, job->Ip);
    // Signalled before releasing, because the release may delete the job and the event with it.
    SetEvent(job->Done);
    ReleaseJob(job);
    return 0;
}

}  // namespace

void NetSetLookup(TNetLookup lookup) { gLookup = lookup ? lookup : SystemLookup; }

uint32_t NetResolve(const std::string& host, uint32_t timeoutMs, const std::function<void()>& afterMessages) {
    uint32_t ip = 0;
    // Names containing a line break or NUL are refused as not found before any look-up.
    if (host.empty() || HasLineBreakOrNul(host)) throw ENetCore(netcode::HostNotFound, "Host not found");
    // Dotted addresses are converted directly and need no thread.
    if (NetParseDotted(host, ip)) return ip;
    // A manual-reset event that starts unsignalled. If it cannot be made, no thread starts and the
    // job is deleted here directly.
    TLookupJob* job = new TLookupJob{host, gLookup, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = job->Done ? CreateThread(nullptr, 0, LookupThread, job, 0, nullptr) : nullptr;
    if (!thread) {
        if (job->Done) CloseHandle(job->Done);
        delete job;
        throw ENetCore(netcode::SocketFailed, "The host look-up could not be started");
    }
    // Closing the handle does not stop the thread; the job's count keeps the job alive until the
    // thread lets go.
    CloseHandle(thread);
    bool done = false;
    // If afterMessages throws, this side drops its hold and rethrows, and a still-running thread
    // frees the job when it finishes.
    try {
        done = NetPumpWait(job->Done, timeoutMs, afterMessages);
    } catch (...) {
        ReleaseJob(job);
        throw;
    }
    // Found counts only when the wait saw the event, so a result arriving after a timeout is
    // ignored.
    const bool found = done && job->Found;
    ip = job->Ip;
    ReleaseJob(job);
    if (!done) throw ENetCore(netcode::HostNotFound, "Host look-up timed out: " + host);
    if (!found) throw ENetCore(netcode::HostNotFound, "Host not found: " + host);
    return ip;
}

static int gWinsockUsers = 0;

// Asks for version 2.2 and reports the one granted, e.g. "Winsock 2.2". The counter rises only on
// success, so a failed start needs no stop.
bool NetWinsockStart(std::string& info) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    ++gWinsockUsers;
    char buf[64];
    std::snprintf(buf, sizeof buf, "Winsock %u.%u", LOBYTE(data.wVersion), HIBYTE(data.wVersion));
    info = buf;
    return true;
}

void NetWinsockStop() {
    // Each stop undoes one successful start, and stops beyond the count are ignored.
    if (gWinsockUsers > 0) {
        --gWinsockUsers;
        WSACleanup();
    }
}

TNetSocket::TNetSocket() = default;

TNetSocket::~TNetSocket() { Close(); }

// Adds the socket error number when it is non-zero, as in "Connection lost (socket error N)", and
// always throws.
void TNetSocket::Fail(int32_t code, const std::string& what, int err) const {
    std::string text = what;
    if (err) text += " (socket error " + std::to_string(err) + ")";
    throw ENetCore(code, text);
}

void TNetSocket::Attach(SOCKET s) {
    // Any socket already held is closed first, and s itself is closed on every failure path below.
    Close();
    FSocket = s;
    FEvent = WSACreateEvent();
    if (FEvent == WSA_INVALID_EVENT) {
        // Set to null so Close skips the invalid event while still closing s.
        FEvent = nullptr;
        Close();
        Fail(netcode::SocketFailed, "No socket event", WSAGetLastError());
    }
    // Also makes the socket non-blocking.
    if (WSAEventSelect(FSocket, FEvent, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE | FD_ACCEPT) != 0) {
        const int err = WSAGetLastError();
        Close();
        Fail(netcode::SocketFailed, "Socket set-up failed", err);
    }
}

void TNetSocket::Open() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) Fail(netcode::SocketFailed, "No socket", WSAGetLastError());
    Attach(s);
}

void TNetSocket::SetBufferSizes(int32_t bytes) {
    // Does nothing on a closed socket, and setsockopt failures are ignored.
    if (!IsOpen()) return;
    int v = bytes;
    setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&v), sizeof v);
    setsockopt(FSocket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&v), sizeof v);
}

void TNetSocket::Close() {
    if (FSocket != INVALID_SOCKET) {
        closesocket(FSocket);
        FSocket = INVALID_SOCKET;
    }
    if (FEvent) {
        WSACloseEvent(FEvent);
        FEvent = nullptr;
    }
}

void TNetSocket::Reset() {
    if (FSocket != INVALID_SOCKET) {
        // Linger is enabled with a zero timeout, which makes the following close abortive.
        linger l{1, 0};
        setsockopt(FSocket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    }
    Close();
}

void TNetSocket::CloseGracefully() {
    // SD_SEND ends only our direction, and the socket is then closed at once.
    if (FSocket != INVALID_SOCKET) shutdown(FSocket, SD_SEND);
    Close();
}

long TNetSocket::WaitEvents(uint32_t timeoutMs, int32_t timeoutCode, int* errors, bool* timedOut) {
    // With timedOut null, a timeout throws timeoutCode; otherwise the caller learns of it through
    // the flag and gets no events.
    if (!NetPumpWait(FEvent, timeoutMs, FAfterMessages)) {
        if (!timedOut) Fail(timeoutCode, "Timed out", 0);
        *timedOut = true;
        return 0;
    }
    WSANETWORKEVENTS ne{};
    // Enumerating also resets the event and reports the events since the last call. Each event has
    // an error code, indexed by the FD_*_BIT constants.
    if (WSAEnumNetworkEvents(FSocket, FEvent, &ne) != 0)
        Fail(FCodes.Failed, "Socket failed", WSAGetLastError());
    if (errors)
        for (int i = 0; i < FD_MAX_EVENTS; ++i) errors[i] = ne.iErrorCode[i];
    return ne.lNetworkEvents;
}

void TNetSocket::Connect(const TNetAddress& to, uint32_t timeoutMs, int32_t refusedCode, int32_t timeoutCode) {
    Open();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = to.Ip;
    sa.sin_port = htons(to.Port);
    // A non-blocking connect normally fails with WSAEWOULDBLOCK; a zero return means it completed
    // at once.
    if (connect(FSocket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return;
    int err = WSAGetLastError();
    if (err != WSAEWOULDBLOCK) {
        Close();
        Fail(refusedCode, "Could not connect to " + to.Text(), err);
    }
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        int errors[FD_MAX_EVENTS] = {};
        long events = 0;
        try {
            // Each pass waits only for the time left, and once that is spent the wait becomes a
            // poll that throws timeoutCode when no event is set. Events other than FD_CONNECT,
            // such as FD_WRITE, just lead to another pass.
            events = WaitEvents(elapsed >= timeoutMs ? 0 : timeoutMs - elapsed, timeoutCode, errors);
        } catch (...) {
            // Any failure here, including a throw from the message callback, closes the socket
            // before rethrowing.
            Close();
            throw;
        }
        if (events & FD_CONNECT) {
            if (errors[FD_CONNECT_BIT] != 0) {
                Close();
                Fail(refusedCode, "Could not connect to " + to.Text(), errors[FD_CONNECT_BIT]);
            }
            return;
        }
    }
}

void TNetSocket::Listen(uint32_t ip) {
    Open();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ip;
    // Port 0 lets the system choose the port, which Local() reads afterwards; the backlog is one.
    sa.sin_port = 0;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(FSocket, 1) != 0) {
        const int err = WSAGetLastError();
        Close();
        Fail(FCodes.Failed, "Could not listen for the data connection", err);
    }
}

void TNetSocket::Accept(TNetSocket& target, uint32_t allowedIp, uint32_t timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        sockaddr_in from{};
        int len = sizeof from;
        // The listener is non-blocking, so accept fails with WSAEWOULDBLOCK until a connection is
        // pending.
        SOCKET s = accept(FSocket, reinterpret_cast<sockaddr*>(&from), &len);
        if (s != INVALID_SOCKET) {
            if (from.sin_addr.s_addr == allowedIp) {
                // The accepted socket shares the listener's event; give it its own.
                WSAEventSelect(s, nullptr, 0);
                target.Attach(s);
                return;
            }
            closesocket(s);  // not the server: refuse it and go on waiting
            continue;
        }
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) Fail(FCodes.Failed, "Accept failed", err);
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) Fail(FCodes.Timeout, "The server did not open the data connection", 0);
        // Waits on the listener's event for the remaining time, and a timeout there also throws
        // FCodes.Timeout.
        WaitEvents(timeoutMs - elapsed, FCodes.Timeout, nullptr);
    }
}

size_t TNetSocket::Receive(char* buffer, size_t size, uint32_t timeoutMs) {
    if (!IsOpen()) Fail(FCodes.Failed, "Connection closed", 0);
    // Caps one call at 0x40000000 bytes so the length fits an int; a larger request simply returns
    // a shorter count.
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    for (;;) {
        const int n = recv(FSocket, buffer, chunk, 0);
        if (n >= 0) return static_cast<size_t>(n);
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) Fail(FCodes.Failed, "Connection lost", err);
        // Each would-block wait gets the full timeoutMs again, so the total time can exceed it.
        WaitEvents(timeoutMs, FCodes.Timeout, nullptr);
    }
}

void TNetSocket::ReceiveExactly(char* buffer, size_t size, uint32_t timeoutMs) {
    while (size > 0) {
        const size_t n = Receive(buffer, size, timeoutMs);
        // Zero means the peer closed before size bytes arrived.
        if (n == 0) Fail(FCodes.Failed, "Connection closed by the peer", 0);
        buffer += n;
        size -= n;
    }
}

bool TNetSocket::MoveWithin(bool sending, char* buffer, size_t size, uint32_t timeoutMs, size_t& moved) {
    if (!IsOpen()) Fail(FCodes.Failed, "Connection closed", 0);
    const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    for (;;) {
        const int n = sending ? send(FSocket, buffer, chunk, 0) : recv(FSocket, buffer, chunk, 0);
        // A zero from recv means the peer closed and counts as a result. A zero from send moved
        // nothing and leads to another wait.
        if (n > 0 || (n == 0 && !sending)) {
            moved = static_cast<size_t>(n);
            return true;
        }
        const int err = WSAGetLastError();
        if (n < 0 && err != WSAEWOULDBLOCK) Fail(FCodes.Failed, "Connection lost", err);
        bool timedOut = false;
        WaitEvents(timeoutMs, FCodes.Timeout, nullptr, &timedOut);
        // On timeout it returns false and leaves moved unchanged.
        if (timedOut) return false;
    }
}

bool TNetSocket::ReceiveWithin(char* buffer, size_t size, uint32_t timeoutMs, size_t& got) {
    return MoveWithin(false, buffer, size, timeoutMs, got);
}

bool TNetSocket::SendWithin(const char* data, size_t size, uint32_t timeoutMs, size_t& sent) {
    // The cast only lets both directions share MoveWithin; the send path only reads the buffer.
    return MoveWithin(true, const_cast<char*>(data), size, timeoutMs, sent);
}

void TNetSocket::SendAll(const char* data, size_t size, uint32_t timeoutMs) {
    if (!IsOpen()) Fail(FCodes.Failed, "Connection closed", 0);
    while (size > 0) {
        // Partial sends advance data and leave the rest for the next pass, with the chunk
        // recomputed as size shrinks.
        const int chunk = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
        const int n = send(FSocket, data, chunk, 0);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) Fail(FCodes.Failed, "Connection lost", err);
        // Only the wake-up or the timeout throw matters here; the events are discarded.
        const long events = WaitEvents(timeoutMs, FCodes.Timeout, nullptr);
        (void)events;
    }
}

TNetAddress TNetSocket::Local() const {
    sockaddr_in sa{};
    int len = sizeof sa;
    // After Listen this yields the port the system chose; the result of getsockname is not
    // checked.
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&sa), &len);
    return {sa.sin_addr.s_addr, ntohs(sa.sin_port)};
}

TNetAddress TNetSocket::Peer() const {
    sockaddr_in sa{};
    int len = sizeof sa;
    // The address stays in network byte order as received, and only the port is converted to host
    // order.
    getpeername(FSocket, reinterpret_cast<sockaddr*>(&sa), &len);
    return {sa.sin_addr.s_addr, ntohs(sa.sin_port)};
}
