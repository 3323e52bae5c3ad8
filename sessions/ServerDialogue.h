// Dial-up, log-on, the profile's server folder and log-off, shared by the
// three windows that talk to the server. What differs between them is data
// (TDialogueStyle), not code.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>

#include "platform/SysUtils.h"
#include "platform/net/NetDial.h"
#include "platform/net/NetFTP.h"

class GlobalVariables;

// The code of a component failure (ENetCore::Code()); 9999 for any other.
int32_t NetErrorCode(const std::exception& e);

enum class TDialogueWindow { Backup, Recovery, ProfileDownload };

// How the windows differ in the dialogue.
struct TDialogueStyle {
    const char* FirstTraceEnd;        // after "Establishing connection to " + product name
    const char* DialInternalLog;      // logged with the message for a dial error without a code; null: nothing
    const char* LogonInternalLog;     // the same for a log-on error without a code
    bool RefusedTraceNamesProduct;    // 141: "Could not log in to " + product name, else "... Quorvel."
    bool RefusedLogLine;              // 141: "ftp 141 error:  " + message in backup.log
    bool RefusedSetsFlag;             // 141 sets FLogonRefused
    bool TraceOtherCodes;             // other codes: trace "Exception: " + message
    const char* FailureTraceEnd;      // "Error:  Could not connect to " + product name + this
    bool FailureTraceAfterRefusal;    // the failure trace also after 141
    bool EnsuresProfileFolder;        // the profile-folder step
    bool LogsComponentErrors;         // "FTP Error:" / "NetDial Error:" lines from OnError
    bool AbortStopsTransfer;          // Abort also aborts a running FTP action
};

const TDialogueStyle& DialogueStyleOf(TDialogueWindow window);

// A busy line is dialled again at most this often, with this pause between
// attempts (an automatic session must end).
constexpr int32_t kBusyRedials = 10;
constexpr uint32_t kBusyRedialPauseMs = 5000;

class TServerDialogue {
public:
    using TTextSink = std::function<void(const String& text)>;

    // ftp and dial are the window's FTP1 and NetDial1; settings are borrowed.
    // trace adds a line to the window's trace list; logLine appends to
    // backup.log (by default in the settings' program folder).
    TServerDialogue(TDialogueWindow window, GlobalVariables* settings, TNetFTP& ftp, TNetDial& dial,
                    TTextSink trace, TTextSink logLine = nullptr);

    bool Connect();
    bool DialUp();
    bool LogOn();
    // After the server closed the connection: logs off what is left of it and logs on again.
    bool LogOnAgain();
    bool EnsureProfileFolder();
    void Disconnect();
    bool IsAborted() const { return FAborted; }
    // The Abort (Cancel) button's part in the dialogue.
    void Abort();
    void Trace(const String& text) { if (FTrace) FTrace(text); }

    String FProfileName;
    uint32_t RedialPauseMs = kBusyRedialPauseMs;

    // Connection state, all false at the start.
    bool FAborted = false;
    bool FDialled = false;
    bool FDialFailed = false;
    bool FAlreadyConnected = false;
    bool FLoggedOn = false;
    bool FConnectFailed = false;
    bool FLogonRefused = false;

private:
    void LogLine(const String& text);
    bool LogOnSteps();
    // Clean-up steps whose failure is ignored, so that a session always
    // goes on to its summary.
    void LogOffQuietly();
    void HangUpQuietly();
    void PauseWithMessages(uint32_t ms);
    String Product() const;

    const TDialogueStyle& FStyle;
    GlobalVariables* FSettings;
    TNetFTP& FFtp;
    TNetDial& FDial;
    TTextSink FTrace;
    TTextSink FLog;
};
