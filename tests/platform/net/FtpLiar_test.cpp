// TNetFTP against a server that lies, floods or dawdles (the scripted server
// of tests/support/ftp_liar.py, started by FtpLiar_test.py; its user name
// picks the misbehaviour). Environment: QV_HOST, QV_PASSIVE, QV_WORK, QV_BIG.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/NetFTP.h"
#include "tests/support/DriverEnv.h"

namespace {

using driver::Env;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TNetFTP* gAbortTarget = nullptr;
VOID CALLBACK AbortTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (gAbortTarget && gAbortTarget->Action() != ftpIdle) gAbortTarget->SetAction(ftpAbort);
}

class FtpLiar : public testing::Test {
protected:
    void SetUp() override {
        if (Env("QV_HOST").empty()) GTEST_SKIP() << "run by FtpLiar_test.py";
        ftp.SetWinsockLoaded(true);
        ftp.Passive = Env("QV_PASSIVE", "1") == "1";
        ftp.RemoteHost = Env("QV_HOST");
        ftp.Password = "any";
        work = Env("QV_WORK");
    }

    void LogOnAs(const std::string& user) {
        ftp.User = user;
        ftp.SetAction(ftpLogon);
    }

    static int32_t CodeOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const ENetCore& e) {
            return e.Code();
        }
        return 0;
    }

    void Download(const std::string& remote, const std::string& local) {
        ftp.RemoteFile = remote;
        ftp.LocalFile = local;
        ftp.SetAction(ftpDownload);
    }

    void Upload(const std::string& local, const std::string& remote) {
        ftp.LocalFile = local;
        ftp.RemoteFile = remote;
        ftp.SetAction(ftpUpload);
    }

    // The next command gets its own reply: the dialogue is in step.
    void ExpectInStep(const std::string& what) {
        ASSERT_TRUE(ftp.LoggedOn()) << what;
        const std::string folder = "next-" + std::to_string(GetTickCount());
        EXPECT_EQ(CodeOf([&] { ftp.SetCommand("CWD " + folder); }), 0) << what;
        EXPECT_EQ(ftp.LastReply().Code, 250) << what;
        EXPECT_NE(ftp.LastReply().Text.find(folder), std::string::npos) << what << ": " << ftp.LastReply().Text;
    }

    TNetFTP ftp;
    std::string work;
};

// A greeting that never ends is refused once it passes the reply bound.
TEST_F(FtpLiar, EndlessGreetingIsRefused) {
    EXPECT_EQ(CodeOf([&] { LogOnAs("plain"); }), 115);
    EXPECT_FALSE(ftp.LoggedOn());
}

// A refusal that carries no text: the error event gets the code and an empty
// description, and only the message puts the code in front.
TEST_F(FtpLiar, RefusalWithoutText) {
    std::vector<std::pair<int32_t, std::string>> events;
    ftp.OnError = [&](TNetFTP*, int32_t code, const std::string& text) { events.push_back({code, text}); };
    try {
        LogOnAs("bare");
        ADD_FAILURE() << "the log-on was not refused";
    } catch (const ENetCore& e) {
        EXPECT_EQ(e.Code(), 141);
        EXPECT_EQ(e.Text(), "");
        EXPECT_EQ(std::string(e.what()), "141: ");
    }
    EXPECT_FALSE(ftp.LoggedOn());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 141);
    EXPECT_EQ(events[0].second, "") << "the code twice over";
}

// A reply trickled a byte at a time must still be whole within the reply time.
TEST_F(FtpLiar, TrickledGreetingTimesOut) {
    ftp.Timeouts.ReplyMs = 2000;
    EXPECT_EQ(CodeOf([&] { LogOnAs("plain"); }), 114);
    EXPECT_FALSE(ftp.LoggedOn());
}

TEST_F(FtpLiar, PreliminaryFloodIsRefused) {
    LogOnAs("prelim");
    EXPECT_EQ(CodeOf([&] { ftp.SetCommand("CWD flood"); }), 115);
}

// A final reply to STOR or RETR with no data connection used is no transfer.
TEST_F(FtpLiar, TransferWithoutDataConnectionFails) {
    LogOnAs("stor2xx");
    EXPECT_EQ(CodeOf([&] { Upload(Env("QV_BIG"), "never-read.bin"); }), 116);
    ExpectInStep("after STOR 226");
    ftp.SetAction(ftpLogoff);

    LogOnAs("retr2xx");
    const std::string local = work + "\\never-sent-" + Env("QV_PASSIVE") + ".bin";
    EXPECT_EQ(CodeOf([&] { Download("any.bin", local); }), 116);
    EXPECT_FALSE(Exists(local)) << "no empty file reported as a download";
    ExpectInStep("after RETR 250");
}

// Abort while the transfer waits for its preliminary or its final reply:
// the reply still owed must not answer the next command.
TEST_F(FtpLiar, AbortWhileWaitingForAReplyResynchronises) {
    gAbortTarget = &ftp;
    for (const char* user : {"slowstart", "slowfinal"}) {
        LogOnAs(user);
        const std::string local = work + "\\" + user + Env("QV_PASSIVE") + ".bin";
        SetTimer(nullptr, 0, 500, AbortTimer);
        EXPECT_EQ(CodeOf([&] { Download("any.bin", local); }), 160) << user;
        EXPECT_FALSE(Exists(local)) << user;
        ExpectInStep(user);
        ftp.SetAction(ftpLogoff);
    }
    gAbortTarget = nullptr;
}

// A peer that moves a byte now and then, never silent for long, is caught
// by the stall rule, in both directions.
TEST_F(FtpLiar, TrickledTransfersStall) {
    ftp.Timeouts.StallWindowMs = 2000;
    LogOnAs("trickle");
    const std::string local = work + "\\trickled.bin";
    EXPECT_EQ(CodeOf([&] { Download("any.bin", local); }), 143);
    EXPECT_FALSE(Exists(local));
    ExpectInStep("after a stalled download");
    ftp.SetAction(ftpLogoff);

    ftp.Passive = true;
    LogOnAs("slowread");
    EXPECT_EQ(CodeOf([&] { Upload(Env("QV_BIG"), "slow.bin"); }), 143);
    ExpectInStep("after a stalled upload");
}

}  // namespace
