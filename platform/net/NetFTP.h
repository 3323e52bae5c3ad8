// FTP client driven by properties and an action, as the session windows use
// it: log on (directly, through a firewall or an FTP proxy), upload, download,
// long listing, raw commands, abort and log off. Every action runs to its end
// before it returns while the thread's window messages keep being served.
//
// Timeouts (an unattended session must never hang on a dead peer):
//   connect (server, firewall, data connection)       30 s
//   each control reply                                60 s
//   data connection: no byte moved, or no connection
//   from the server in active mode                    60 s
//   the replies to ABOR and QUIT                      10 s
// All failures raise ENetCore with a code of the table in NetCore.h.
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
    };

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
    TFtpReply ReadReply(uint32_t timeoutMs);
    TFtpReply Ask(const std::string& line);  // sends, skips 1xx, returns final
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
    // After a data failure or an abort: makes the control connection usable
    // again or closes it.
    void Resynchronise(bool sendAbor);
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
    std::vector<char> FBuffer;
    uint32_t FLastPump = 0;
};
