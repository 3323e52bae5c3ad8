// The host-name look-up keeps window messages flowing, ends by its timeout
// and by Abort. The system's look-up is replaced by slow and fast fakes, so
// no name server is asked.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "platform/net/NetFTP.h"
#include "platform/net/NetSocket.h"

namespace {

std::atomic<bool> gSlowFinished{false};

bool SlowLookup(const std::string&, uint32_t& ip) {
    Sleep(3000);
    ip = htonl(0x7F000001);
    gSlowFinished = true;
    return true;
}

bool FastLookup(const std::string& host, uint32_t& ip) {
    if (host != "known.invalid") return false;
    ip = htonl(0x7F000063);
    return true;
}

int gTicks = 0;
VOID CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++gTicks; }

TNetFTP* gAbortTarget = nullptr;
VOID CALLBACK AbortTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (gAbortTarget) gAbortTarget->SetAction(ftpAbort);
}

int32_t LogonCode(TNetFTP& ftp, std::string* text = nullptr) {
    try {
        ftp.SetAction(ftpLogon);
    } catch (const ENetCore& e) {
        if (text) *text = e.what();
        return e.Code();
    }
    return 0;
}

class NetLookup : public testing::Test {
protected:
    void SetUp() override {
        ftp.SetWinsockLoaded(true);
        ftp.RemoteHost = "slow.invalid";
        ftp.User = "u";
        ftp.Password = "p";
        gSlowFinished = false;
    }
    void TearDown() override {
        // A look-up left sleeping ends before the next case counts on the flag.
        if (slow)
            for (int i = 0; i < 500 && !gSlowFinished; ++i) Sleep(10);
        NetSetLookup(nullptr);
    }
    void UseSlowLookup() {
        NetSetLookup(SlowLookup);
        slow = true;
    }
    bool slow = false;
    TNetFTP ftp;
};

TEST_F(NetLookup, FoundAndUnknownNames) {
    NetSetLookup(FastLookup);
    EXPECT_EQ(NetResolve("known.invalid", 1000, nullptr), htonl(0x7F000063));
    EXPECT_EQ(NetResolve("127.0.0.9", 1000, nullptr), htonl(0x7F000009));
    try {
        NetResolve("unknown.invalid", 1000, nullptr);
        ADD_FAILURE() << "an unknown name resolved";
    } catch (const ENetCore& e) {
        EXPECT_EQ(e.Code(), 110);
    }
}

TEST_F(NetLookup, SlowLookupTimesOutWhileMessagesFlow) {
    UseSlowLookup();
    ftp.Timeouts.LookupMs = 500;
    gTicks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CountTick);
    std::string text;
    EXPECT_EQ(LogonCode(ftp, &text), 110);
    KillTimer(nullptr, timer);
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;
    EXPECT_FALSE(gSlowFinished) << "the wait ended by its timeout, not by the look-up";
    EXPECT_GT(gTicks, 0) << "window messages were served during the look-up";
    EXPECT_FALSE(ftp.LoggedOn());
}

TEST_F(NetLookup, AbortEndsTheLookup) {
    UseSlowLookup();
    ftp.Timeouts.LookupMs = 60000;
    gAbortTarget = &ftp;
    SetTimer(nullptr, 0, 200, AbortTimer);
    EXPECT_EQ(LogonCode(ftp), 160);
    gAbortTarget = nullptr;
    EXPECT_FALSE(gSlowFinished) << "Abort did not wait for the look-up";
    EXPECT_EQ(ftp.Action(), ftpIdle);
}

}  // namespace
