/*
 * FTP client component. Each public action goes through Run, which refuses overlap and reports
 * every ENetCore to OnError. On failure, Run either closes the control connection or brings the
 * dialogue back in step. SendLine counts the final replies owed; ReadReply assembles one whole
 * reply within time and size limits and settles one owed reply per final answer; FinalReply skips
 * the preliminary 1xx replies. A transfer runs PrepareData, StartTransfer, RequirePreliminary,
 * CompleteData, then MoveData under silence and stall limits. The sockets call AfterMessages after
 * serving messages, which turns an abort request or a quit into error 160.
 */
#include "platform/net/NetFTP.h"

#include "platform/net/NetListParser.h"

namespace {

// Size of the one buffer used for every file read, socket transfer and OnTransfer call.
constexpr size_t kChunk = 256 * 1024;
constexpr int32_t kSocketBuffer = 1024 * 1024;
constexpr size_t kMaxListing = 64u * 1024 * 1024;

// The reply text without its leading code, for exception texts.
std::string ReplyBody(const std::string& text) {
    // "550 No such file" and "550-No such file" both give "No such file", a bare "550" gives an
    // empty text, and anything else is kept whole.
    if (text.size() >= 4 && (text[3] == ' ' || text[3] == '-')) return text.substr(4);
    return text.size() == 3 ? std::string() : text;
}

class TLocalFile {
public:
    explicit TLocalFile(HANDLE h) : FHandle(h) {}
    ~TLocalFile() { Close(); }
    bool Ok() const { return FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return FHandle; }
    void Close() {
        if (Ok()) CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
    }
    // Deletes the file on close, so that nobody ever sees a partial download
    // as a finished one.
    void Discard() {
        if (!Ok()) return;
        FILE_DISPOSITION_INFO info{};
        info.DeleteFile = TRUE;
        // Marking for deletion needs DELETE access, which Download requests when it creates the
        // file.
        SetFileInformationByHandle(FHandle, FileDispositionInfo, &info, sizeof info);
        Close();
    }

private:
    HANDLE FHandle;
};

}  // namespace

// All three sockets share one callback, so an abort is noticed during any wait on any of them.
TNetFTP::TNetFTP() : FBuffer(kChunk) {
    auto after = [this] { AfterMessages(); };
    FControl.SetAfterMessages(after);
    FData.SetAfterMessages(after);
    FListener.SetAfterMessages(after);
}

// The sockets are closed before Winsock is stopped, because they still need it.
TNetFTP::~TNetFTP() {
    FData.Close();
    FListener.Close();
    FControl.Close();
    if (FWinsockLoaded) NetWinsockStop();
}

void TNetFTP::SetWinsockLoaded(bool loaded) {
    if (loaded == FWinsockLoaded) return;
    if (loaded) {
        // On failure FWinsockLoaded stays false, so a later call tries again.
        if (!NetWinsockStart(FWinsockInfo)) {
            FWinsockStatus = " could not be loaded.";
            throw ENetCore(netcode::WinsockFailed, "Winsock could not be loaded");
        }
        FWinsockStatus = " loaded.";
        FWinsockLoaded = true;
    } else {
        // The sockets are closed before NetWinsockStop for the same reason as in the destructor.
        FData.Close();
        FListener.Close();
        FControl.Close();
        NetWinsockStop();
        FWinsockLoaded = false;
        FWinsockStatus = " unloaded.";
    }
}

void TNetFTP::AfterMessages() {
    // FAbortable is cleared before throwing, so the abort fires once and the clean-up that follows
    // (Resynchronise, Logoff) is not interrupted again.
    if ((FAbortRequested || NetQuitSeen()) && FAbortable) {
        FAbortable = false;
        throw ENetCore(netcode::Aborted, AbortText);
    }
}

void TNetFTP::PumpIfPending() {
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays right across a tick-count wrap. Messages are pumped at most every
    // 50 ms, not once per chunk.
    if (now - FLastPump < 50) return;
    FLastPump = now;
    NetPumpMessages();
    AfterMessages();
}

void TNetFTP::Run(TNetFTPActions action, const std::function<void()>& body) {
    try {
        // Thrown inside the outer try so that OnError hears of it, and before FBusy is touched so
        // the running action keeps its state.
        if (FBusy) throw ENetCore(netcode::Busy, "Another action is still running");
        FBusy = true;
        FAction = action;
        FAbortRequested = false;
        FAbortable = true;
        try {
            body();
        } catch (...) {
            FAbortable = false;
            // A half-done log-on is no log-on; elsewhere a reply still owed
            // (an abort while waiting for it, a broken transfer) would answer
            // the next command.
            if (action == ftpLogon)
                CloseControl();
            else if (FControl.IsOpen() && FRepliesOwed > 0)
                Resynchronise();
            FBusy = false;
            FAction = ftpIdle;
            throw;
        }
        FBusy = false;
        FAction = ftpIdle;
        FAbortable = false;
    } catch (const ENetCore& e) {
        // Only ENetCore reaches OnError. Other exceptions pass through without it, after the same
        // clean-up.
        if (OnError) OnError(this, e.Code(), e.Text());
        throw;
    }
}

void TNetFTP::SetAction(TNetFTPActions action) {
    if (action == ftpAbort) {
        // Served from a window message while an action runs.
        if (FAction != ftpIdle) FAbortRequested = true;
        return;
    }
    if (action == ftpIdle) return;
    Run(action, [this, action] {
        switch (action) {
            case ftpLogon: Logon(); break;
            case ftpLogoff: Logoff(); break;
            case ftpUpload: Upload(); break;
            case ftpDownload: Download(); break;
            case ftpListDirectoryLong: ListLong(); break;
            default: break;
        }
    });
}

void TNetFTP::SetCommand(const std::string& line) {
    // Action stays ftpIdle: a command is short and ends by its reply timeout.
    Run(ftpIdle, [this, &line] { RawCommand(line); });
}

void TNetFTP::RequireLoggedOn() const {
    if (!FWinsockLoaded) throw ENetCore(netcode::WinsockFailed, "Winsock is not loaded");
    if (!FControl.IsOpen()) throw ENetCore(netcode::NotConnected, "Not logged on");
}

void TNetFTP::CheckArgument(const std::string& text, const char* what) const {
    // Checked before anything is sent, so the "nothing was sent" in the message holds.
    if (HasLineBreakOrNul(text))
        throw ENetCore(netcode::BadArgument, std::string(what) + " holds a line break or NUL; nothing was sent");
}

void TNetFTP::CloseControl() {
    FControl.Close();
    // Leftover bytes of the old connection must not be read as the next reply, and no replies are
    // owed on a closed connection.
    FLineBuffer.clear();
    FRepliesOwed = 0;
}

void TNetFTP::SendLine(const std::string& line) {
    try {
        FControl.SendAll(line + "\r\n", Timeouts.ReplyMs);
    } catch (...) {
        // Part of a line may have gone out: nothing after it can be trusted.
        CloseControl();
        throw;
    }
    // Counted only once the whole line is out. A failed send closes the connection instead.
    ++FRepliesOwed;
}

TFtpReply TNetFTP::ReadReply(uint32_t timeoutMs) {
    // The whole reply, every line of it, within timeoutMs and MaxReplyBytes:
    // a server that keeps a reply going, or trickles it, cannot hold us.
    TFtpReplyAssembler reply;
    const DWORD start = GetTickCount();
    size_t size = 0;
    try {
        for (;;) {
            const size_t nl = FLineBuffer.find('\n');
            if (nl == std::string::npos) {
                // Checked before each receive, counting both the lines already taken and the
                // buffered partial line, so no single endless line can grow the buffer without
                // limit.
                if (size + FLineBuffer.size() > MaxReplyBytes) throw ENetCore(netcode::BadReply, "Reply too long");
                const DWORD spent = GetTickCount() - start;
                // timeoutMs covers the whole reply. Each Receive gets only what is left of it.
                if (spent >= timeoutMs) throw ENetCore(netcode::ReplyTimeout, "No whole reply from the server in time");
                char buf[4096];
                const size_t n = FControl.Receive(buf, sizeof buf, timeoutMs - spent);
                // Receiving 0 bytes means the peer closed the connection.
                if (n == 0) throw ENetCore(netcode::ConnectionClosed, "The server closed the connection");
                FLineBuffer.append(buf, n);
                continue;
            }
            size += nl + 1;
            if (size > MaxReplyBytes) throw ENetCore(netcode::BadReply, "Reply too long");
            std::string line = FLineBuffer.substr(0, nl);
            FLineBuffer.erase(0, nl + 1);
            // Both CRLF and a bare LF end a line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!reply.Feed(line)) throw ENetCore(netcode::BadReply, "The server's answer is not FTP");
            if (reply.Complete()) {
                FLastReply = reply.Reply();
                // Masks the password if a server echoes it, so it cannot appear in exception texts
                // or the last reply.
                FLastReply.Text = HideSecret(FLastReply.Text, Password);
                // Only final replies settle a command; a 1xx is followed by another reply. The > 0
                // guard keeps an unsolicited reply from driving the count negative.
                if (FLastReply.Code >= 200 && FRepliesOwed > 0) --FRepliesOwed;
                return FLastReply;
            }
        }
    } catch (const ENetCore& e) {
        // A lost, silent or garbled control connection cannot be trusted
        // again, nor one left in the middle of a reply.
        if (e.Code() != netcode::Aborted || reply.Started()) CloseControl();
        throw;
    }
}

TFtpReply TNetFTP::FinalReply(TFtpReply r) {
    // With MaxPreliminaryReplies 2, the replies 150, 150, 226 return 226, but 150, 150, 150 fail
    // at the third 150.
    for (int32_t preliminary = 0; r.Code < 200; ++preliminary) {
        if (preliminary >= MaxPreliminaryReplies) {
            CloseControl();
            throw ENetCore(netcode::BadReply, "Too many preliminary replies");
        }
        r = ReadReply(Timeouts.ReplyMs);
    }
    return r;
}

TFtpReply TNetFTP::Ask(const std::string& line) {
    SendLine(line);
    return FinalReply(ReadReply(Timeouts.ReplyMs));
}

void TNetFTP::FailReply(const TFtpReply& reply, int32_t code) {
    // A code of 0 keeps the server's own code: 550 stays 550. Logon passes 141 instead.
    throw ENetCore(code ? code : reply.Code, ReplyBody(reply.Text));
}

void TNetFTP::SetTransferType() {
    // Sent before every transfer, so a change of TransferMode between transfers takes effect.
    const TFtpReply r = Ask(TransferMode == tmASCII ? "TYPE A" : "TYPE I");
    if (r.Code >= 400) FailReply(r);
}

void TNetFTP::Logon() {
    // Every argument is checked before any connection is made.
    if (!FWinsockLoaded) throw ENetCore(netcode::WinsockFailed, "Winsock is not loaded");
    if (RemoteHost.empty()) throw ENetCore(netcode::BadArgument, "No server address");
    CheckArgument(RemoteHost, "The server address");
    CheckArgument(User, "The user name");
    CheckArgument(Password, "The password");
    if (FirewallType != fwNone) {
        CheckArgument(FirewallHost, "The firewall address");
        CheckArgument(FirewallUser, "The firewall user");
        CheckArgument(FirewallPassword, "The firewall password");
    }
    FData.Close();
    FListener.Close();
    CloseControl();
    // Snapshots the firewall and server settings, so the data connections of this session follow
    // the log-on even if the properties change.
    FFirewall = {FirewallType, FirewallHost, FirewallPort, FirewallUser, FirewallPassword};
    FServer = {RemoteHost, 0, RemotePort};
    if (FirewallType == fwNone) {
        FServer.Ip = NetResolve(RemoteHost, Timeouts.LookupMs, [this] { AfterMessages(); });
        // The pair of codes the control socket raises its failures with is switched according to
        // the phase: firewall codes during the firewall exchange, closed-connection and
        // reply-timeout codes afterwards.
        FControl.SetCodes({netcode::ConnectionClosed, netcode::ReplyTimeout});
        FControl.Connect({FServer.Ip, RemotePort}, Timeouts.ConnectMs, netcode::ConnectFailed,
                         netcode::ConnectTimeout);
    } else {
        FFirewallIp = NetResolve(FirewallHost, Timeouts.LookupMs, [this] { AfterMessages(); });
        uint32_t ip = 0;
        // A dotted address needs no look-up.
        if (NetParseDotted(RemoteHost, ip)) {
            FServer.Ip = ip;
        } else {
            // Left to the firewall when this machine cannot resolve the name.
            try {
                FServer.Ip = NetResolve(RemoteHost, Timeouts.LookupMs, [this] { AfterMessages(); });
            } catch (const ENetCore& e) {
                // An abort still ends the log-on. Any other look-up failure leaves Ip 0, which
                // CompleteData later reads as "server address unknown".
                if (e.Code() == netcode::Aborted) throw;
                FServer.Ip = 0;
            }
        }
        FControl.Connect({FFirewallIp, FirewallPort}, Timeouts.ConnectMs, netcode::ConnectFailed,
                         netcode::ConnectTimeout);
        FControl.SetCodes({netcode::FirewallRefused, netcode::ConnectTimeout});
        try {
            FirewallConnect(FControl, FFirewall, FServer, Timeouts.ConnectMs);
        } catch (...) {
            FControl.Close();
            throw;
        }
        FControl.SetCodes({netcode::ConnectionClosed, netcode::ReplyTimeout});
    }
    FRepliesOwed = 1;   // the greeting
    TFtpReply r = FinalReply(ReadReply(Timeouts.ReplyMs));
    // Only 220 counts as a greeting. Any other final reply ends the log-on with the server's own
    // code.
    if (r.Code != 220) {
        CloseControl();
        FailReply(r);
    }
    r = Ask("USER " + User);
    // 331 asks for the password. 230 after either command, or 202 (no password needed), counts as
    // logged on. Anything else fails as 141 with the server's text.
    if (r.Code == 331) r = Ask("PASS " + Password);
    if (r.Code != 230 && r.Code != 202) {
        CloseControl();
        FailReply(r, netcode::LogonRefused);
    }
}

void TNetFTP::Logoff() {
    FData.Close();
    FListener.Close();
    if (!FControl.IsOpen()) return;
    // QUIT cannot be aborted, so an abort request does not leave half a goodbye.
    FAbortable = false;
    try {
        SendLine("QUIT");
        ReadReply(Timeouts.ClosingMs);
    } catch (...) {
        CloseControl();
        throw;
    }
    // The connection is closed whatever QUIT was answered with.
    CloseControl();
}

void TNetFTP::RawCommand(const std::string& raw) {
    RequireLoggedOn();
    CheckArgument(raw, "The command");
    // "CDUP " and the like go without their trailing blanks; an argument keeps its own.
    std::string line = raw;
    // "CDUP   " becomes "CDUP", and "CWD my dir" becomes "CWD " plus ToWirePath("my dir"). "   "
    // has its blank at 0, is cut to nothing, and fails below as an empty command.
    const size_t verbEnd = line.find(' ');
    if (verbEnd != std::string::npos) {
        if (line.find_first_not_of(' ', verbEnd) == std::string::npos)
            line.erase(verbEnd);
        else
            line = line.substr(0, verbEnd + 1) + ToWirePath(line.substr(verbEnd + 1));
    }
    if (line.empty()) throw ENetCore(netcode::BadArgument, "Empty command");
    const TFtpReply r = Ask(line);
    if (r.Code >= 400) FailReply(r);
}

void TNetFTP::DropData() {
    FData.Reset();
    FListener.Close();
}

void TNetFTP::PrepareData() {
    DropData();
    // FDataBound is set again only by the bound-firewall branch below.
    FDataPassive = Passive || FirewallType == fwTunnel;  // a tunnel only connects outwards
    FDataBound = false;
    FData.SetCodes({netcode::DataFailed, netcode::DataFailed});
    FListener.SetCodes({netcode::DataFailed, netcode::DataFailed});
    try {
        if (FDataPassive) {
            const TFtpReply r = Ask("PASV");
            // Only 227 carries the address to connect to.
            if (r.Code != 227) FailReply(r);
            uint32_t announced = 0;
            uint16_t port = 0;
            if (!ParsePasvReply(r.Text, announced, port))
                throw ENetCore(netcode::DataFailed, "Unreadable answer to PASV");
            // The announced host is not used: the data connection goes where the
            // control connection goes (servers behind NAT announce private
            // addresses, and a foreign address would be a bounce).
            if (FirewallType == fwNone) {
                FData.Connect({FControl.Peer().Ip, port}, Timeouts.ConnectMs, netcode::DataFailed,
                              netcode::DataFailed);
            } else {
                FData.Connect({FFirewallIp, FirewallPort}, Timeouts.ConnectMs, netcode::DataFailed,
                              netcode::DataFailed);
                TFirewallTarget to = FServer;
                to.Port = port;
                FirewallConnect(FData, FFirewall, to, Timeouts.ConnectMs);
            }
        } else if (FirewallType == fwNone) {
            // Listens on this side's address of the control connection, which is also the address
            // announced in PORT.
            const uint32_t local = FControl.Local().Ip;
            FListener.Listen(local);
            const TFtpReply r = Ask("PORT " + FormatPortArgument(local, FListener.Local().Port));
            if (r.Code >= 300) FailReply(r);
        } else {
            FData.Connect({FFirewallIp, FirewallPort}, Timeouts.ConnectMs, netcode::DataFailed, netcode::DataFailed);
            // The firewall's listening address is what the server is told to connect to.
            // FDataBound makes CompleteData wait on the firewall rather than on a local listener.
            const TNetAddress at = FirewallBind(FData, FFirewall, FServer, FFirewallIp, Timeouts.ConnectMs);
            FDataBound = true;
            const TFtpReply r = Ask("PORT " + FormatPortArgument(at.Ip, at.Port));
            if (r.Code >= 300) FailReply(r);
        }
    } catch (const ENetCore& e) {
        DropData();
        // A firewall that refuses a data connection makes the transfer worth repeating.
        if (e.Code() >= netcode::FirewallRefused && e.Code() <= netcode::FirewallProtocol)
            throw ENetCore(netcode::DataFailed, e.Text());
        throw;
    }
    FData.SetBufferSizes(kSocketBuffer);
}

void TNetFTP::CompleteData() {
    // A passive connection is already open since PrepareData.
    if (FDataPassive) return;
    if (FDataBound) {
        const TNetAddress from = FirewallBindAccepted(FData, FFirewall, Timeouts.DataMs);
        // Skipped when either address is 0, for example a server name that only the firewall could
        // resolve.
        if (from.Ip && FServer.Ip && from.Ip != FServer.Ip)
            throw ENetCore(netcode::DataFailed, "The data connection came from a foreign address");
    } else {
        // Accept receives the server's control address, and the listener is closed once one
        // connection has arrived.
        FListener.Accept(FData, FControl.Peer().Ip, Timeouts.DataMs);
        FListener.Close();
    }
    FData.SetCodes({netcode::DataFailed, netcode::DataFailed});
    FData.SetAfterMessages([this] { AfterMessages(); });
    FData.SetBufferSizes(kSocketBuffer);
}

TFtpReply TNetFTP::StartTransfer(const std::string& command) {
    // The data path is ready before the command, because the server connects or expects a
    // connection right after it.
    PrepareData();
    TFtpReply r;
    try {
        SendLine(command);
        r = ReadReply(Timeouts.ReplyMs);
    } catch (...) {
        // The reply still owed, if any, is left for Run to settle.
        DropData();
        throw;
    }
    // For example, 550 for a missing file becomes an ENetCore with code 550. 425 keeps its code
    // and so counts as repeatable.
    if (r.Code >= 400) {
        DropData();
        FailReply(r);
    }
    return r;
}

void TNetFTP::RequirePreliminary(const TFtpReply& r, const char* what) {
    // Only a transfer the server announced and then carried is one: a final
    // reply straight away means no data moved.
    if (r.Code >= 100 && r.Code < 200) return;
    DropData();
    throw ENetCore(netcode::UnexpectedReply, std::string("The server answered the ") + what + " with " +
                                                 std::to_string(r.Code) + " without opening the data connection");
}

void TNetFTP::Resynchronise() {
    FAbortable = false;
    DropData();
    // A dialogue that cannot be brought back in step is closed, so the next action starts from a
    // fresh log-on.
    if (FControl.IsOpen() && !BackInStep()) CloseControl();
}

bool TNetFTP::BackInStep() {
    // Every command owes one final reply: ABOR ends a transfer still under
    // way, and NOOP's reply, the last one owed, marks the point from which
    // the dialogue is in step again.
    try {
        // ABOR is sent only while a reply is owed; NOOP is always sent.
        if (FRepliesOwed > 0) SendLine("ABOR");
        SendLine("NOOP");
        // After a broken STOR (1 owed), ABOR and NOOP make 3. The replies 426, 226 and 200 bring
        // the count to 0, and the last of them returns true.
        for (int32_t i = 0; FRepliesOwed > 0 && i < 4 * MaxPreliminaryReplies; ++i) {
            const TFtpReply r = ReadReply(Timeouts.ClosingMs);
            // The 200 must come with the count at 0, which makes it NOOP's reply and not an
            // earlier one.
            if (FRepliesOwed == 0 && r.Code == 200) return true;
        }
        return false;
    } catch (const ENetCore&) {
        return false;   // a dialogue that fails on its way back is not in step either
    }
}

void TNetFTP::StartStallWindow() {
    // The silence clock and the stall window both start now.
    FStallStart = FLastMoved = GetTickCount();
    FStallBytes = 0;
}

void TNetFTP::CloseStallWindow(uint32_t now) {
    // With StallMinBytes 1024, only 500 bytes moved in one window fail the transfer as 143.
    if (FStallBytes < static_cast<int64_t>(Timeouts.StallMinBytes))
        throw ENetCore(netcode::DataFailed, "The transfer stalled");
    FStallStart = now;
    FStallBytes = 0;
}

size_t TNetFTP::MoveData(bool sending, char* buffer, size_t size) {
    for (;;) {
        const DWORD now = GetTickCount();
        // DataMs limits silence: time since any byte last moved.
        if (now - FLastMoved >= Timeouts.DataMs) throw ENetCore(netcode::DataFailed, "No data moved in time");
        // Closing the window here leaves now - FStallStart below StallWindowMs, and the check
        // above does the same for silence, so neither subtraction below can wrap.
        if (now - FStallStart >= Timeouts.StallWindowMs) CloseStallWindow(now);
        const uint32_t silenceLeft = Timeouts.DataMs - (now - FLastMoved);
        const uint32_t windowLeft = Timeouts.StallWindowMs - (now - FStallStart);
        // The wait ends at whichever limit comes first: 5000 ms of silence left and 2000 ms of
        // window left give a 2000 ms wait.
        const uint32_t wait = silenceLeft < windowLeft ? silenceLeft : windowLeft;
        size_t moved = 0;
        const bool ok = sending ? FData.SendWithin(buffer, size, wait, moved)
                                : FData.ReceiveWithin(buffer, size, wait, moved);
        // A wait that ran out goes round again, so the checks above throw once a limit is reached.
        if (!ok) continue;   // the rules above decide
        if (moved > 0) {
            FLastMoved = GetTickCount();
            FStallBytes += static_cast<int64_t>(moved);
        }
        // A receive that returns 0 is the end of the data, which ends the download and listing
        // loops.
        return moved;
    }
}

size_t TNetFTP::ReceiveData(char* buffer, size_t size) { return MoveData(false, buffer, size); }

size_t TNetFTP::SendData(const char* data, size_t size) { return MoveData(true, const_cast<char*>(data), size); }

void TNetFTP::Upload() {
    RequireLoggedOn();
    if (RemoteFile.empty()) throw ENetCore(netcode::BadArgument, "No remote file");
    CheckArgument(RemoteFile, "The remote file");
    // Opened before anything is sent, so a missing local file fails as 150 without a word to the
    // server.
    TLocalFile file(CreateFileA(LocalFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Ok()) throw ENetCore(netcode::LocalRead, "Cannot open the local file " + LocalFile);
    SetTransferType();
    TFtpReply r = StartTransfer("STOR " + ToWirePath(RemoteFile));
    RequirePreliminary(r, "upload");
    CompleteData();
    StartStallWindow();
    int64_t done = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), FBuffer.data(), static_cast<DWORD>(FBuffer.size()), &got, nullptr))
            throw ENetCore(netcode::LocalRead, "Cannot read the local file " + LocalFile);
        if (got == 0) break;
        // SendData may move only part of a chunk; the loop continues until all of it is sent.
        for (DWORD sent = 0; sent < got;) sent += static_cast<DWORD>(SendData(FBuffer.data() + sent, got - sent));
        done += got;
        if (OnTransfer) OnTransfer(this, done, FBuffer.data(), static_cast<int32_t>(got));
        PumpIfPending();
    }
    // Closing the data connection tells the server the file is complete, and its final reply comes
    // only after that.
    FData.CloseGracefully();
    file.Close();
    r = FinalReply(ReadReply(Timeouts.ReplyMs));
    // Anything from 300 up, for example 452 for lack of space, fails with the server's code.
    if (r.Code >= 300) FailReply(r);
}

void TNetFTP::Download() {
    RequireLoggedOn();
    if (RemoteFile.empty()) throw ENetCore(netcode::BadArgument, "No remote file");
    if (LocalFile.empty()) throw ENetCore(netcode::BadArgument, "No local file");
    CheckArgument(RemoteFile, "The remote file");
    SetTransferType();
    TFtpReply r = StartTransfer("RETR " + ToWirePath(RemoteFile));
    RequirePreliminary(r, "download");
    // Created only once the server sends it, and held open (readers allowed,
    // exclusive openers refused) until the last byte is written.
    TLocalFile file(CreateFileA(LocalFile.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Ok()) throw ENetCore(netcode::LocalWrite, "Cannot create the local file " + LocalFile);
    try {
        CompleteData();
        StartStallWindow();
        int64_t done = 0;
        for (;;) {
            const size_t n = ReceiveData(FBuffer.data(), FBuffer.size());
            if (n == 0) break;
            DWORD written = 0;
            // A short write counts as a failure just like a failed one.
            if (!WriteFile(file.Get(), FBuffer.data(), static_cast<DWORD>(n), &written, nullptr) || written != n)
                throw ENetCore(netcode::LocalWrite, "Cannot write the local file " + LocalFile);
            done += static_cast<int64_t>(n);
            if (OnTransfer) OnTransfer(this, done, FBuffer.data(), static_cast<int32_t>(n));
            PumpIfPending();
        }
        // Closed before the final reply is read.
        FData.Close();
        r = FinalReply(ReadReply(Timeouts.ReplyMs));
        if (r.Code >= 300) FailReply(r);
    } catch (...) {
        // Any failure, an abort included, deletes the partly written file.
        file.Discard();
        throw;
    }
    file.Close();
}

void TNetFTP::ListLong() {
    RequireLoggedOn();
    CheckArgument(RemoteFile, "The remote folder");
    // An empty RemoteFile lists the server's current folder.
    TFtpReply r = StartTransfer(RemoteFile.empty() ? std::string("LIST") : "LIST " + ToWirePath(RemoteFile));
    std::string listing;
    // A 1xx opens the data transfer. Any other code below 400 is already final, and no data is
    // read.
    if (r.Code < 200) {
        CompleteData();
        StartStallWindow();
        for (;;) {
            const size_t n = ReceiveData(FBuffer.data(), FBuffer.size());
            if (n == 0) break;
            listing.append(FBuffer.data(), n);
            // Checked after appending, so the listing can pass the limit by less than one chunk
            // before it fails.
            if (listing.size() > kMaxListing) throw ENetCore(netcode::DataFailed, "Listing too long");
            PumpIfPending();
        }
        DropData();
        r = FinalReply(ReadReply(Timeouts.ReplyMs));
    } else {
        DropData();   // a server with nothing to list may answer at once
    }
    if (r.Code >= 300) FailReply(r);
    // Read once, so every line is parsed against the same year and month.
    SYSTEMTIME now;
    GetLocalTime(&now);
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        // A last line without a newline is still parsed.
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TNetDirEntry entry;
        // Lines that ParseListLine rejects are skipped. OnDirList also receives the raw line.
        if (ParseListLine(line, entry, now.wYear, now.wMonth) && OnDirList)
            OnDirList(this, line, entry.Name, entry.IsDir, entry.Size, entry.Time);
    }
}
