// The log-on dialogue against pyftpdlib; ServerDialogue_test.py starts the
// servers (QV_HOST, QV_USER, QV_PASS, QV_PROFILE, QV_WINDOW) and checks
// what reached them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "model/Gvariables.h"
#include "sessions/ServerDialogue.h"
#include "tests/support/DriverEnv.h"

namespace {

using driver::Env;

// The same member order as in the dial test keeps the dialogue's references valid. The settings
// are filled by driver::UseDriverServer and the profile name comes from QV_PROFILE.
struct Rig {
    GlobalVariables settings;
    TNetFTP ftp;
    TNetDial dial;
    std::vector<std::string> trace, log;
    TServerDialogue dialogue;

    explicit Rig(TDialogueWindow window)
        : dialogue(window, &settings, ftp, dial, [this](const String& s) { trace.push_back(s); },
                   [this](const String& s) { log.push_back(s); }) {
        driver::UseDriverServer(settings);
        dialogue.FProfileName = Env("QV_PROFILE");
    }
};

class ServerDialogue : public testing::Test {
protected:
    void SetUp() override {
        // Run on its own, without the script's variables, every test of this fixture is skipped
        // rather than failed.
        if (Env("QV_HOST").empty()) GTEST_SKIP() << "run by ServerDialogue_test.py";
    }
};

// A wrong password makes the server refuse the log-on. Each window expects its own exact trace.
// Only the Backup window writes the "ftp 141 error" log line. ProfileDownload adds a connect error
// line and leaves FLogonRefused false.
TEST_F(ServerDialogue, RefusedLogOnPerWindow) {
    struct Case {
        TDialogueWindow window;
        std::vector<std::string> trace;
        int refusedLogLines;
        bool refusedFlag;
    } cases[] = {
        {TDialogueWindow::Backup, {"Establishing connection to Quorvel", "Loading Winsock...", "", "Could not log in to Quorvel."}, 1, true},
        {TDialogueWindow::Recovery, {"Establishing connection to Quorvel.", "Loading Winsock...", "", "Could not log in to Quorvel."}, 0, true},
        {TDialogueWindow::ProfileDownload,
         {"Establishing connection to Quorvel.", "Loading Winsock...", "", "Could not log in to Quorvel.",
          "Error:  Could not connect to Quorvel server."},
         0, false},
    };
    for (const Case& c : cases) {
        Rig rig(c.window);
        rig.settings.AccountPassword = Env("QV_PASS") + "-wrong";
        EXPECT_FALSE(rig.dialogue.Connect());
        std::vector<std::string> want = c.trace;
        // The third trace line is the component's Winsock text, only known at run time, so the
        // table leaves it empty and it is filled here.
        want[2] = rig.ftp.WinsockInfo() + rig.ftp.WinsockStatus();
        EXPECT_FALSE(want[2].empty());
        EXPECT_EQ(rig.trace, want);
        int refused = 0;
        const std::string refusedHead = "ftp 141 error:  141: ";
        for (const std::string& l : rig.log) {
            // For the log line "ftp 141 error:  141: refused", the log must also hold "FTP Error:"
            // directly followed by "141  refused".
            if (l.rfind(refusedHead, 0) == 0) {
                ++refused;
                // The component's own error lines give the same description once, behind the bare code.
                const std::vector<std::string> event = {"FTP Error:", "141  " + l.substr(refusedHead.size())};
                EXPECT_NE(std::search(rig.log.begin(), rig.log.end(), event.begin(), event.end()), rig.log.end())
                    << l;
            }
            // No log line may carry the password or the PASS command.
            EXPECT_EQ(l.find(rig.settings.AccountPassword), std::string::npos) << l;
            EXPECT_EQ(l.find("PASS"), std::string::npos) << l;
        }
        EXPECT_EQ(refused, c.refusedLogLines);
        EXPECT_EQ(rig.dialogue.FLogonRefused, c.refusedFlag);
        EXPECT_TRUE(rig.dialogue.FConnectFailed);
        EXPECT_FALSE(rig.dialogue.FLoggedOn);
    }
}

// QV_EXPECT: 1 when the log-on with the profile-folder step must succeed.
TEST_F(ServerDialogue, ProfileFolderStep) {
    Rig rig(TDialogueWindow::Backup);
    // The script decides through QV_EXPECT whether this server setup should let the log-on
    // through.
    const bool expect = Env("QV_EXPECT") == "1";
    EXPECT_EQ(rig.dialogue.Connect(), expect);
    EXPECT_EQ(rig.dialogue.FLoggedOn, expect);
    EXPECT_EQ(rig.dialogue.FConnectFailed, !expect);
    if (!expect) {
        EXPECT_EQ(rig.trace.back(), "Error:  Could not connect to Quorvel Server.");
    }
    // In both outcomes, Disconnect must leave the component logged off.
    rig.dialogue.Disconnect();
    EXPECT_FALSE(rig.ftp.LoggedOn());
}

// Codes other than 141 are traced by the profile-download dialog only.
TEST_F(ServerDialogue, OtherCodesInTheDownloadDialog) {
    Rig rig(TDialogueWindow::ProfileDownload);
    // With no server at this address, the failure is not a log-on refusal.
    rig.settings.ServerHost = "127.0.8.250";  // nothing listens there
    EXPECT_FALSE(rig.dialogue.Connect());
    ASSERT_GE(rig.trace.size(), 2u);
    // The second-to-last trace line must begin with the component's exception text for code 111.
    EXPECT_EQ(rig.trace[rig.trace.size() - 2].rfind("Exception: 111: ", 0), 0u) << rig.trace[rig.trace.size() - 2];
    EXPECT_EQ(rig.trace.back(), "Error:  Could not connect to Quorvel server.");
}

}  // namespace
