/*
 * Connects a session window to its server: an optional modem dial, an FTP log-on with the
 * settings' proxy or firewall, and a check that the profile's folder exists there. The window's
 * style picks the trace and log texts and switches each behaviour on or off. FDialled,
 * FAlreadyConnected and FLoggedOn record what Connect did, so that Disconnect and a failed log-on
 * undo only that. FAborted, set by Abort while messages are served, ends the redial waits.
 */
#include "sessions/ServerDialogue.h"

#include <windows.h>

#include "model/Gvariables.h"
#include "model/ProgramFolderLayout.h"
#include "platform/net/NetSocket.h"
#include "sessions/SessionSummary.h"

// A failure from anything other than the network component gives NoCode, which the dial and log-on
// paths treat as success, with the text logged.
int32_t NetErrorCode(const std::exception& e) {
    // The component's code as the number it raised, never read back from a
    // text; any other failure has no component code.
    const ENetCore* net = dynamic_cast<const ENetCore*>(&e);
    return net ? net->Code() : netcode::NoCode;
}

// One fixed style per window, built once; any window value other than Recovery or ProfileDownload
// gets the backup style.
const TDialogueStyle& DialogueStyleOf(TDialogueWindow window) {
    static const TDialogueStyle backup{
        "", "NetDial connection internal error", "FTP connection internal error.",
        true, true, true, false, " Server.", false, true, true, true};
    static const TDialogueStyle recovery{
        ".", "NetDial connection catch block error.", "FTP connection internal error.",
        false, false, true, false, " server.", false, true, false, false};
    static const TDialogueStyle download{
        ".", nullptr, "FTP connection internal error. ",
        false, false, false, true, " server.", true, false, false, false};
    switch (window) {
        case TDialogueWindow::Recovery: return recovery;
        case TDialogueWindow::ProfileDownload: return download;
        default: return backup;
    }
}

TServerDialogue::TServerDialogue(TDialogueWindow window, GlobalVariables* settings, TNetFTP& ftp, TNetDial& dial,
                                 TTextSink trace, TTextSink logLine)
    : FStyle(DialogueStyleOf(window)), FSettings(settings), FFtp(ftp), FDial(dial), FTrace(std::move(trace)),
      FLog(std::move(logLine)) {
    // The handlers capture this, so they are valid only while this dialogue lives.
    if (FStyle.LogsComponentErrors) {
        FFtp.OnError = [this](TNetFTP*, int32_t code, const std::string& text) {
            LogLine("FTP Error:");
            LogLine(std::to_string(code) + "  " + text);
        };
        FDial.OnError = [this](TNetDial*, int32_t code, const std::string& text) {
            LogLine("NetDial Error:");
            LogLine(std::to_string(code) + "  " + text);
        };
    }
}

String TServerDialogue::Product() const { return FSettings->ProductName; }

// Without a log sink the line goes to the log kept in the program folder.
void TServerDialogue::LogLine(const String& text) {
    if (FLog)
        FLog(text);
    else
        AppendLogLine(FSettings->ProgramFolder, text);
}

// The flag is set first, so a redial pause or a pending redial sees it even when no stop is sent;
// the stop is sent only when the style asks for it and an action is running.
void TServerDialogue::Abort() {
    FAborted = true;
    if (FStyle.AbortStopsTransfer && FFtp.Action() != ftpIdle) {
        try {
            FFtp.SetAction(ftpAbort);
        } catch (const std::exception&) {
            // Ignored by design: the abort only asks the running action to stop, which it does either way.
        }
    }
}

void TServerDialogue::LogOffQuietly() {
    try {
        FFtp.SetAction(ftpLogoff);
    } catch (const std::exception&) {
        // Ignored by design: a log-off that fails leaves nothing to undo, and the session goes on.
    }
}

void TServerDialogue::HangUpQuietly() {
    try {
        FDial.SetAction(netdialDisconnect);
    } catch (const std::exception&) {
        // Ignored by design: a hang-up that fails cannot be helped here, and the session goes on.
    }
}

void TServerDialogue::PauseWithMessages(uint32_t ms) {
    // An event nobody sets: the wait is the pause, messages (Abort) are served,
    // and the abort flag is looked at every 100 ms.
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction keeps elapsed right across a tick-count wrap; with ms = 250 the
        // waits are 100, 100, then 50 ms.
        const DWORD elapsed = GetTickCount() - start;
        if (FAborted || elapsed >= ms) break;
        NetPumpWait(never, ms - elapsed < 100 ? ms - elapsed : 100, nullptr);
    }
    CloseHandle(never);
}

bool TServerDialogue::Connect() {
    Trace("Establishing connection to " + Product() + FStyle.FirstTraceEnd);
    bool ok = true;
    if (FSettings->UseModem) {
        ok = DialUp();
        FDialled = ok;
    }
    // An Abort that came during dialling hangs the line up at once.
    if (FAborted && ok && FDialled) HangUpQuietly();
    if (ok) {
        if (LogOn()) {
            FLoggedOn = true;
        } else {
            ok = false;
            // Only a line this session dialled itself is hung up; a line that was already open is
            // left as it was.
            if (FDialled && !FAlreadyConnected) HangUpQuietly();
        }
    }
    return ok;
}

bool TServerDialogue::DialUp() {
    FDial.PhoneNumber = FSettings->ModemNumber;
    FDial.User = FSettings->ModemName;
    FDial.Password = FSettings->ModemPassword;
    bool ok = false;
    for (int32_t attempt = 0;; ++attempt) {
        try {
            FDial.SetAction(netdialConnect);
            ok = true;
            break;
        } catch (const std::exception& e) {
            const int32_t code = NetErrorCode(e);
            // The port being open or busy counts as connected but marks the line as not this
            // session's, so it is never hung up here.
            if (code == netcode::PortAlreadyOpen || code == netcode::PortNotAvailable) {
                FAlreadyConnected = true;
                ok = true;
                break;
            }
            // A busy line is redialled up to kBusyRedials more times, with a pause of
            // RedialPauseMs between tries; messages are served during the pause, so Abort can end
            // it.
            if (code == netcode::LineBusy) {
                if (FAborted || attempt >= kBusyRedials) break;
                PauseWithMessages(RedialPauseMs);
                if (FAborted) break;
                continue;
            }
            // An internal dial failure is treated as dialled; it is logged only when the style has
            // a text for it.
            if (code == netcode::NoCode) {
                if (FStyle.DialInternalLog) {
                    LogLine(FStyle.DialInternalLog);
                    LogLine(e.what());
                }
                ok = true;
                break;
            }
            break;
        }
    }
    if (!ok) {
        Trace("Error:  Could not connect to the internet with modem.");
        FDialFailed = true;
        return false;
    }
    return true;
}

bool TServerDialogue::LogOnSteps() {
    try {
        Trace("Loading Winsock...");
        FFtp.SetWinsockLoaded(true);
        Trace(FFtp.WinsockInfo() + FFtp.WinsockStatus());
        FFtp.Passive = FSettings->PassiveMode;
        FFtp.RemotePort = 21;
        FFtp.User = FSettings->UserName;
        FFtp.Password = FSettings->AccountPassword;
        FFtp.RemoteHost = FSettings->ServerHost;
        if (FSettings->UseProxy) {
            // Direct mode connects to the firewall itself and passes the real host in the user
            // name, for example user@host:21; otherwise the component's own firewall fields are
            // used.
            if (FSettings->ProxyDirectMode) {
                FFtp.RemoteHost = FSettings->FirewallHost;
                FFtp.RemotePort = static_cast<uint16_t>(FSettings->FirewallPort);
                FFtp.User = FSettings->UserName + "@" + FSettings->ServerHost + ":21";
            } else {
                FFtp.FirewallUser = FSettings->FirewallUsername;
                FFtp.FirewallPassword = FSettings->FirewallPassword;
                FFtp.FirewallPort = static_cast<uint16_t>(FSettings->FirewallPort);
                // A firewall type outside 0 to 3 leaves the component's type as it was.
                if (FSettings->FirewallType >= 0 && FSettings->FirewallType <= 3)
                    FFtp.FirewallType = static_cast<TFIREWALLTYPES>(FSettings->FirewallType);
                FFtp.FirewallHost = FSettings->FirewallHost;
            }
        }
        FFtp.SetAction(ftpLogon);
        FFtp.TransferMode = tmDefault;
    } catch (const std::exception& e) {
        const String message = e.what();
        const int32_t code = NetErrorCode(e);
        // A log-on failure without a component code is logged and counts as logged on.
        if (code == netcode::NoCode) {
            LogLine(FStyle.LogonInternalLog);
            LogLine(message);
            return true;  // counts as logged on
        }
        if (code == netcode::LogonRefused) {
            Trace(FStyle.RefusedTraceNamesProduct ? "Could not log in to " + Product() + "."
                                                  : String("Could not log in to Quorvel."));
            if (FStyle.RefusedLogLine) LogLine("ftp 141 error:  " + message);
            if (FStyle.RefusedSetsFlag) FLogonRefused = true;
        } else if (FStyle.TraceOtherCodes) {
            Trace("Exception: " + message);
        }
        return false;
    }
    return true;
}

bool TServerDialogue::LogOn() {
    bool ok = LogOnSteps();
    // The profile folder is checked only for the styles that ask for it, and only after a log-on
    // that succeeded.
    if (ok && FStyle.EnsuresProfileFolder) ok = EnsureProfileFolder();
    if (ok) return true;
    LogOffQuietly();
    // After a refusal, which has its own trace, the general failure line is shown only if the
    // style wants both.
    if (!FLogonRefused || FStyle.FailureTraceAfterRefusal)
        Trace("Error:  Could not connect to " + Product() + FStyle.FailureTraceEnd);
    FConnectFailed = true;
    return false;
}

bool TServerDialogue::LogOnAgain() {
    LogOffQuietly();
    // FLoggedOn follows the new result, so Disconnect will not log off after a log-on that failed.
    FLoggedOn = LogOn();
    return FLoggedOn;
}

bool TServerDialogue::EnsureProfileFolder() {
    // CDUP only after a good CWD, and never MKD from inside the profile
    // folder: that would create <profile>\<profile> on the server.
    bool inFolder = false;
    try {
        FFtp.SetCommand("CWD " + FProfileName);
        inFolder = true;
        FFtp.SetCommand("CDUP ");
        return true;
    } catch (const std::exception&) {
        // A failed CDUP leaves the connection inside the profile folder, so the code fails here
        // rather than going on to MKD.
        if (inFolder) return false;
    }
    try {
        FFtp.SetCommand("MKD " + FProfileName);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TServerDialogue::Disconnect() {
    // Each step runs only if Connect got that far.
    if (FLoggedOn) LogOffQuietly();
    if (FDialled && !FAlreadyConnected) HangUpQuietly();
}
