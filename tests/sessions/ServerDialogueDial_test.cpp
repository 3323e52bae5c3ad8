// Dial-up through a stand-in Remote Access (the real one cannot dial here),
// and what the log-on hands to the FTP component.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <functional>
#include <stdexcept>

#include "model/Gvariables.h"
#include "sessions/ServerDialogue.h"

namespace {

// DialLog: tallies what the dial backend saw. FakeDial holds it by reference while the TNetDial
// owns the backend, so the test reads the tallies here after the dialogue has finished.
struct DialLog {
    int dials = 0;
    int lineHangups = 0;  // hang-ups of a line that was up
    // The last password passed to Dial, so a test can check which setting reached the dialler: the
    // modem password, not the account password.
    std::string password;
};

// FakeDial answers each Dial synchronously, calling done before it returns, with codes taken in
// turn from a script. The last code is never removed, so it repeats for every later call. It
// remembers whether the line is up, so HangUp counts only a line this backend raised.
class FakeDial : public TNetDialBackend {
public:
    // during runs inside Dial before the result is delivered, so a test can change the dialogue's
    // state in the middle of a dial.
    FakeDial(std::deque<uint32_t> results, DialLog& log, std::function<void()> during = nullptr)
        : FResults(std::move(results)), FLog(log), FDuring(std::move(during)) {}
    uint32_t Dial(const std::string&, const std::string&, const std::string& password,
                  std::function<void(uint32_t)> done) override {
        ++FLog.dials;
        FLog.password = password;
        if (FDuring) FDuring();
        // An empty script answers 0, a line that came up.
        const uint32_t r = FResults.empty() ? 0 : FResults.front();
        // The front is removed only while more than one code remains. For the script {676, 676,
        // 0}, the calls return 676, 676, then 0, and every call after that also returns 0. A
        // script of {676} answers busy forever.
        if (!FResults.empty() && FResults.size() > 1) FResults.pop_front();
        // Only 0 marks the line up. Codes 602 and 633, which the dialogue treats as an open line,
        // leave FUp false, so hanging up such a line is never counted.
        FUp = r == 0;
        done(r);
        // The outcome reaches the dialogue only through done; the return value here is always 0.
        return 0;
    }
    uint32_t HangUp() override {
        // A second HangUp with no Dial in between counts nothing, because FUp is already false.
        if (FUp) ++FLog.lineHangups;
        FUp = false;
        return 0;
    }
    // The text is built from the code alone, so any password found in the log could only have come
    // from the dialogue itself.
    std::string ErrorText(uint32_t e) override { return "Remote Access error " + std::to_string(e); }

private:
    std::deque<uint32_t> FResults;
    DialLog& FLog;
    std::function<void()> FDuring;
    bool FUp = false;
};

// Members are constructed in declaration order, so settings, ftp, dial, trace and log all exist
// before dialogue is built with references to them and lambdas that capture this. The two lambdas
// collect the trace lines and the log lines separately.
struct Rig {
    GlobalVariables settings;
    TNetFTP ftp;
    TNetDial dial;
    std::vector<std::string> trace, log;
    DialLog dialLog;
    TServerDialogue dialogue;

    // The dialogue gets &settings before any field is set, so what this constructor and each test
    // assign afterwards reaches it through that pointer. The default window is Backup.
    explicit Rig(TDialogueWindow window = TDialogueWindow::Backup)
        : dialogue(window, &settings, ftp, dial, [this](const String& s) { trace.push_back(s); },
                   [this](const String& s) { log.push_back(s); }) {
        settings.UseModem = true;
        settings.ModemNumber = "555-0100";
        settings.ModemName = "dialer";
        settings.ModemPassword = "modem-pw";
        settings.UserName = "account";
        settings.AccountPassword = "account-pw";
        settings.ServerHost = "127.0.8.250";  // nothing listens there
        settings.PassiveMode = true;
        settings.UseProxy = false;
        dialogue.FProfileName = "Work";
        // A 10 ms pause keeps the busy redials fast; AbortEndsTheRedialling raises it to make the
        // pause long.
        dialogue.RedialPauseMs = 10;
        // This bounds each log-on attempt against the address where nothing listens.
        ftp.Timeouts.ConnectMs = 3000;
    }
    // This installs a fresh scripted backend that writes into this rig's dialLog; each test calls
    // it before dialling.
    void Script(std::deque<uint32_t> results, std::function<void()> during = nullptr) {
        dial.SetBackend(std::make_unique<FakeDial>(std::move(results), dialLog, std::move(during)));
    }
    // Only a whole trace line that matches exactly counts.
    bool Traced(const std::string& s) const { return std::find(trace.begin(), trace.end(), s) != trace.end(); }
};

// Every failed dial must leave this trace line, and a successful one must not.
const char* const kModemError = "Error:  Could not connect to the internet with modem.";

// Codes 602 and 633 count as success with FAlreadyConnected set. For code 676, busy, the dialogue
// redials: {676, 676, 0} takes three dials. A lasting 676 gives up after the first dial plus
// kBusyRedials redials. Codes 691 and 190 fail after a single dial.
TEST(ServerDialogueDial, Outcomes) {
    struct Case {
        const char* what;
        std::deque<uint32_t> results;
        bool ok;
        int dials;
        bool already;
    } cases[] = {
        {"line up", {0}, true, 1, false},
        {"port already open", {602}, true, 1, true},
        {"port not available", {633}, true, 1, true},
        {"busy twice, then up", {676, 676, 0}, true, 3, false},
        {"busy for good: bounded", {676}, false, 1 + kBusyRedials, false},
        {"other failure", {691}, false, 1, false},
        {"dial timed out before", {190}, false, 1, false},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so the dial counts and flags do not carry over.
        Rig rig;
        rig.Script(c.results);
        EXPECT_EQ(rig.dialogue.DialUp(), c.ok) << c.what;
        EXPECT_EQ(rig.dialLog.dials, c.dials) << c.what;
        EXPECT_EQ(rig.dialogue.FAlreadyConnected, c.already) << c.what;
        EXPECT_EQ(rig.dialogue.FDialFailed, !c.ok) << c.what;
        EXPECT_EQ(rig.Traced(kModemError), !c.ok) << c.what;
        EXPECT_EQ(rig.dialLog.password, "modem-pw") << c.what;
        // The backup window logs the dialer's errors, never its password.
        for (const std::string& l : rig.log) EXPECT_EQ(l.find("modem-pw"), std::string::npos) << c.what;
    }
}

// Connect fails in every case because nothing listens at the server host. What is checked is
// whether the line gets hung up: the line this session raised is hung up once, and the later
// Disconnect does not count again. A line found open (602) is never counted.
TEST(ServerDialogueDial, HangUpOnlyWhatThisSessionDialled) {
    struct Case {
        const char* what;
        bool useModem;
        std::deque<uint32_t> results;
        int hangupsAfterConnect;  // the log-on fails: nothing listens
        int hangupsAfterDisconnect;
    } cases[] = {
        {"dialled line is hung up after a failed log-on", true, {0}, 1, 1},
        {"a line found open is kept", true, {602}, 0, 0},
        {"no modem: nothing dialled or hung up", false, {0}, 0, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.settings.UseModem = c.useModem;
        rig.Script(c.results);
        EXPECT_FALSE(rig.dialogue.Connect()) << c.what;
        EXPECT_EQ(rig.dialLog.dials, c.useModem ? 1 : 0) << c.what;
        // FDialled follows UseModem even for the 602 case: it records that a dial was made, not
        // that this session raised the line.
        EXPECT_EQ(rig.dialogue.FDialled, c.useModem) << c.what;
        EXPECT_EQ(rig.dialLog.lineHangups, c.hangupsAfterConnect) << c.what;
        EXPECT_TRUE(rig.dialogue.FConnectFailed) << c.what;
        rig.dialogue.Disconnect();
        EXPECT_EQ(rig.dialLog.lineHangups, c.hangupsAfterDisconnect) << c.what;
        // The Backup window's banner has no closing period, unlike the Recovery and
        // ProfileDownload banners in ServerDialogue_test.cpp.
        EXPECT_EQ(rig.trace.front(), "Establishing connection to Quorvel") << c.what;
    }
}

TEST(ServerDialogueDial, AbortEndsTheRedialling) {
    Rig rig;
    // With a one-minute pause, only Abort can end DialUp within the 5 s bound checked below.
    rig.dialogue.RedialPauseMs = 60000;
    rig.Script({676});
    TServerDialogue* d = &rig.dialogue;
    // The timer callback is a captureless lambda converted to a TIMERPROC, so it reaches the
    // dialogue through this static, not through a capture.
    static TServerDialogue* target;
    target = d;
    // With no window, the timer's message goes to this thread's queue, so the callback runs only
    // if DialUp's pause dispatches messages. KillTimer first makes it fire only once.
    SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        target->Abort();
    });
    const DWORD start = GetTickCount();
    EXPECT_FALSE(rig.dialogue.DialUp());
    // Unsigned DWORD subtraction still gives the elapsed time if the tick count wraps around.
    EXPECT_LT(GetTickCount() - start, 5000u);
    // A single dial shows that the abort came during the first pause, before any redial.
    EXPECT_EQ(rig.dialLog.dials, 1);
    EXPECT_TRUE(rig.dialogue.FDialFailed);
}

TEST(ServerDialogueDial, AbortDuringTheDialHangsUpAtOnce) {
    Rig rig;
    // The flag is set inside Dial, after the line has already come up. The test then expects
    // exactly one hang-up, while the log-on step still runs, as the Winsock trace line shows.
    rig.Script({0}, [&] { rig.dialogue.FAborted = true; });
    EXPECT_FALSE(rig.dialogue.Connect());  // the log-on is still tried, and fails here
    EXPECT_EQ(rig.dialLog.lineHangups, 1);
    EXPECT_TRUE(rig.Traced("Loading Winsock..."));
}

TEST(ServerDialogueDial, LogOnSettingsReachTheComponent) {
    struct Case {
        const char* what;
        bool useProxy, direct;
        int32_t firewallType;
        std::string host, user;
        uint16_t port;
        TFIREWALLTYPES fw;
    } cases[] = {
        {"direct", false, false, 3, "127.0.8.250", "account", 21, fwNone},
        {"FTP proxy user text", true, true, 3, "127.0.8.251", "account@127.0.8.250:21", 2121, fwNone},
        {"SOCKS 5 firewall", true, false, 3, "127.0.8.250", "account", 21, fwSOCKS5},
        {"unknown firewall type leaves it", true, false, 7, "127.0.8.250", "account", 21, fwNone},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.settings.UseModem = false;
        rig.settings.UseProxy = c.useProxy;
        rig.settings.ProxyDirectMode = c.direct;
        rig.settings.FirewallType = c.firewallType;
        rig.settings.FirewallHost = "127.0.8.251";
        rig.settings.FirewallPort = 2121;
        rig.settings.FirewallUsername = "fwuser";
        rig.settings.FirewallPassword = "fw-pw";
        // LogOn fails since nothing listens at any host used here. The component's fields are
        // still read afterwards, so they must already have been set before the failed attempt.
        EXPECT_FALSE(rig.dialogue.LogOn()) << c.what;
        EXPECT_EQ(rig.ftp.RemoteHost, c.host) << c.what;
        EXPECT_EQ(rig.ftp.User, c.user) << c.what;
        EXPECT_EQ(rig.ftp.RemotePort, c.port) << c.what;
        EXPECT_EQ(rig.ftp.FirewallType, c.fw) << c.what;
        EXPECT_TRUE(rig.ftp.Passive) << c.what;
        // In every case the account password is the one given, never the firewall password.
        EXPECT_EQ(rig.ftp.Password, "account-pw") << c.what;
        EXPECT_EQ(rig.trace.back(), "Error:  Could not connect to Quorvel Server.") << c.what;
        // Neither the account password nor the firewall password may appear in any log line.
        for (const std::string& l : rig.log) {
            EXPECT_EQ(l.find("account-pw"), std::string::npos) << c.what;
            EXPECT_EQ(l.find("fw-pw"), std::string::npos) << c.what;
        }
    }
}

// The code is the number the component raised; a message text is never read
// back, so a foreign exception that looks like one still has no code.
TEST(ServerDialogueDial, NetErrorCodes) {
    // ENetCore gives its number, with 7 raised to 199. Any other exception gives 9999, even when
    // its message begins with a code.
    struct Case {
        const char* what;
        std::function<void()> raise;
        int32_t code;
    } cases[] = {
        {"log-on refused", [] { throw ENetCore(141, "refused"); }, 141},
        {"repeatable upload", [] { throw ENetCore(425, "Can't open data connection."); }, 425},
        {"busy line without a description", [] { throw ENetCore(676, ""); }, 676},
        {"code below the table, clamped as its message is", [] { throw ENetCore(7, "x"); }, 199},
        {"foreign exception with a code-like message", [] { throw Exception("141: refused"); }, 9999},
        {"standard exception", [] { throw std::runtime_error("602: port open"); }, 9999},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.what << ": nothing raised";
        } catch (const std::exception& e) {
            EXPECT_EQ(NetErrorCode(e), c.code) << c.what;
        }
    }
}

}  // namespace
