// FTP client driven by properties and an action, as the session windows use
// it: log on (directly, through a firewall or an FTP proxy), upload, download,
// long listing, raw commands, abort and log off. Every action runs to its end
// before it returns while the thread's window messages keep being served.
//
// Bounds (an unattended session must never hang on a dead or lying peer):
//   host-name look-up (messages flow, Abort works)    20 s
//   connect (server, firewall, data connection)       30 s
//   one whole control reply, all its lines            60 s
//   one reply's size, all its lines                   64 KiB
//   preliminary (1xx) replies to one command          10
//   data connection: no byte moved, or no connection
//   from the server in active mode                    60 s
//   stall rule: a transfer fails when a whole 60 s
//   window moved fewer than 1024 bytes                (a trickle cannot defeat it;
//                                                      real links move far more)
//   the replies to ABOR, NOOP and QUIT                10 s
// All failures raise ENetCore with a code of the table in NetCore.h.
//
// The control dialogue is kept in step: every command sent owes exactly one
// final reply, and after an abort or a failure that leaves replies owed, the
// client sends ABOR and NOOP and reads until NOOP's own reply, or closes the
// connection. A stale reply is never read as the answer to a later command.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/NetCore.h"
#include "platform/net/NetFirewall.h"
#include "platform/net/NetFtpProtocol.h"
#include "platform/net/NetSocket.h"

enum TNetFTPTransferModes { tmDefault, tmASCII, tmBinary };

enum TNetFTPActions { ftpIdle, ftpLogon, ftpLogoff, ftpUpload, ftpDownload, ftpListDirectoryLong, ftpAbort };

class TNetFTP {
public:
    using TDirListEvent = std::function<void(TNetFTP* Sender, const std::string& DirEntry, const std::string& FileName,
                                             bool IsDir, int64_t FileSize, double FileTime)>;
    using TTransferEvent =
        std::function<void(TNetFTP* Sender, int64_t BytesTransferred, const char* Text, int32_t lenText)>;
    using TErrorEvent = std::function<void(TNetFTP* Sender, int32_t ErrorCode, const std::string& Description)>;

    struct TTimeouts {
        uint32_t ConnectMs = 30000;
        uint32_t ReplyMs = 60000;
        uint32_t DataMs = 60000;
        uint32_t ClosingMs = 10000;
        uint32_t LookupMs = 20000;
        uint32_t StallWindowMs = 60000;
        uint32_t StallMinBytes = 1024;
    };
    static constexpr size_t MaxReplyBytes = 64 * 1024;
    static constexpr int32_t MaxPreliminaryReplies = 10;

    TNetFTP();
    ~TNetFTP();
    TNetFTP(const TNetFTP&) = delete;
    TNetFTP& operator=(const TNetFTP&) = delete;

    // Properties the program sets.
    bool Passive = false;
    std::string RemoteHost;
    uint16_t RemotePort = 21;
    std::string User;
    std::string Password;
    TFIREWALLTYPES FirewallType = fwNone;
    std::string FirewallHost;
    uint16_t FirewallPort = 1080;
    std::string FirewallUser;
    std::string FirewallPassword;
    TNetFTPTransferModes TransferMode = tmDefault;
    std::string LocalFile;
    std::string RemoteFile;  // also the folder to list; the current one when empty
    // The text of the failure an abort raises (code 160): why the action was cut off.
    std::string AbortText = "Aborted by the user";
    TTimeouts Timeouts;

    TDirListEvent OnDirList;
    TTransferEvent OnTransfer;
    TErrorEvent OnError;

    void SetWinsockLoaded(bool loaded);
    bool WinsockLoaded() const { return FWinsockLoaded; }
    std::string WinsockInfo() const { return FWinsockInfo; }
    std::string WinsockStatus() const { return FWinsockStatus; }

    // Sends one raw command line and waits for its reply; a reply of 400 or
    // more raises with the reply's code.
    void SetCommand(const std::string& line);
    // Performs the action; ftpAbort during an action cancels it.
    void SetAction(TNetFTPActions action);
    TNetFTPActions Action() const { return FAction; }

    bool LoggedOn() const { return FControl.IsOpen(); }
    // The last reply the server gave (for traces and tests).
    const TFtpReply& LastReply() const { return FLastReply; }

private:
    void Run(TNetFTPActions action, const std::function<void()>& body);
    void Logon();
    void Logoff();
    void Upload();
    void Download();
    void ListLong();
    void RawCommand(const std::string& line);

    void RequireLoggedOn() const;
    void CheckArgument(const std::string& text, const char* what) const;
    void SendLine(const std::string& line);
    // One whole reply within timeoutMs; a final one settles one owed reply.
    TFtpReply ReadReply(uint32_t timeoutMs);
    // Reads past preliminary replies (bounded) to the final one.
    TFtpReply FinalReply(TFtpReply first);
    TFtpReply Ask(const std::string& line);  // sends, returns the final reply
    [[noreturn]] void FailReply(const TFtpReply& reply, int32_t code = 0);
    void SetTransferType();

    // Data connection: Prepare before the transfer command, Complete after
    // its preliminary reply.
    void PrepareData();
    void CompleteData();
    // Readies the data connection and sends the transfer's command; the
    // server's first reply, a refusal raised.
    TFtpReply StartTransfer(const std::string& command);
    void DropData();
    // After a data failure or an abort: brings the dialogue back in step
    // (ABOR, NOOP, read to NOOP's reply) or closes the connection.
    void Resynchronise();
    // ABOR (when a reply is owed) and NOOP, read to NOOP's own reply; false
    // when that fails or does not come.
    bool BackInStep();
    void RequirePreliminary(const TFtpReply& reply, const char* what);
    void StartStallWindow();
    void CloseControl();
    // Moves one piece of data (received: 0 when the data connection ended)
    // under the silence rule (DataMs) and the stall rule (a whole window
    // moving fewer than StallMinBytes fails the transfer with 143).
    size_t ReceiveData(char* buffer, size_t size);
    size_t SendData(const char* data, size_t size);
    size_t MoveData(bool sending, char* buffer, size_t size);
    void CloseStallWindow(uint32_t now);
    void AfterMessages();
    void PumpIfPending();

    TNetSocket FControl;
    TNetSocket FData;
    TNetSocket FListener;
    std::string FLineBuffer;
    TFirewall FFirewall;
    TFirewallTarget FServer;  // where the control connection leads
    uint32_t FFirewallIp = 0;
    bool FDataPassive = true;
    bool FDataBound = false;  // active mode through a SOCKS BIND
    bool FWinsockLoaded = false;
    std::string FWinsockInfo;
    std::string FWinsockStatus;
    TNetFTPActions FAction = ftpIdle;
    bool FBusy = false;
    bool FAbortRequested = false;
    bool FAbortable = false;
    TFtpReply FLastReply;
    int32_t FRepliesOwed = 0;   // commands (and the greeting) whose final reply is unread
    uint32_t FStallStart = 0;     // tick the current stall window began
    int64_t FStallBytes = 0;      // bytes moved in it
    uint32_t FLastMoved = 0;      // tick a byte last moved
    std::vector<char> FBuffer;
    uint32_t FLastPump = 0;
};
