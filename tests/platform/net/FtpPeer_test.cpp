// TNetFTP against real servers and firewalls. FtpPeer_test.py starts the
// peers on loopback addresses and runs these cases with the connection in
// environment variables (QV_HOST, QV_PORT, QV_USER, QV_PASS, QV_PASSIVE,
// QV_FW_TYPE/HOST/PORT/USER/PASS, QV_DIR, QV_FIXTURE, QV_WORK, QV_DATA_MS).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/net/NetFTP.h"
#include "tests/support/DriverEnv.h"

namespace {

using driver::Env;

int EnvInt(const char* name, int fallback) {
    const std::string v = Env(name);
    return v.empty() ? fallback : std::atoi(v.c_str());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Listed {
    bool IsDir;
    int64_t Size;
};

class FtpPeer : public testing::Test {
protected:
    void SetUp() override {
        if (Env("QV_HOST").empty()) GTEST_SKIP() << "run by FtpPeer_test.py";
        ftp.SetWinsockLoaded(true);
        ftp.Passive = Env("QV_PASSIVE", "1") == "1";
        ftp.RemoteHost = Env("QV_HOST");
        ftp.RemotePort = static_cast<uint16_t>(EnvInt("QV_PORT", 21));
        ftp.User = Env("QV_USER");
        ftp.Password = Env("QV_PASS");
        ftp.FirewallType = static_cast<TFIREWALLTYPES>(EnvInt("QV_FW_TYPE", 0));
        ftp.FirewallHost = Env("QV_FW_HOST");
        ftp.FirewallPort = static_cast<uint16_t>(EnvInt("QV_FW_PORT", 1080));
        ftp.FirewallUser = Env("QV_FW_USER");
        ftp.FirewallPassword = Env("QV_FW_PASS");
        ftp.Timeouts.DataMs = static_cast<uint32_t>(EnvInt("QV_DATA_MS", 60000));
        ftp.OnError = [this](TNetFTP*, int32_t code, const std::string& text) { errors.push_back({code, text}); };
        ftp.OnDirList = [this](TNetFTP*, const std::string&, const std::string& name, bool isDir, int64_t size,
                               double) { listed[name] = {isDir, size}; };
        dir = Env("QV_DIR", "qv");
        work = Env("QV_WORK");
    }

    void LogOn() {
        ftp.SetAction(ftpLogon);
        ftp.TransferMode = tmDefault;
    }

    int32_t CodeOf(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const ENetCore& e) {
            const std::string text = e.what();
            EXPECT_GE(text.size(), 5u);
            EXPECT_EQ(text.substr(0, 3), std::to_string(e.Code()));
            return e.Code();
        }
        return 0;
    }

    void Upload(const std::string& local, const std::string& remote) {
        ftp.LocalFile = local;
        ftp.RemoteFile = remote;
        ftp.SetAction(ftpUpload);
    }

    void Download(const std::string& remote, const std::string& local) {
        ftp.RemoteFile = remote;
        ftp.LocalFile = local;
        ftp.SetAction(ftpDownload);
    }

    void List(const std::string& remote) {
        listed.clear();
        ftp.RemoteFile = remote;
        ftp.SetAction(ftpListDirectoryLong);
    }

    TNetFTP ftp;
    std::vector<std::pair<int32_t, std::string>> errors;
    std::map<std::string, Listed> listed;
    std::string dir, work;
};

// Upload, listing and download byte for byte; the remote paths are written
// with "\" as the program does.
TEST_F(FtpPeer, TransferRoundTrip) {
    const std::string fixture = Env("QV_FIXTURE");
    const std::string original = ReadAll(fixture);
    ASSERT_FALSE(original.empty());
    LogOn();
    EXPECT_TRUE(ftp.LoggedOn());
    // The folder may be there from an earlier case.
    CodeOf([&] { ftp.SetCommand("CWD " + dir); });
    if (ftp.LastReply().Code >= 400) {
        ftp.SetCommand("MKD " + dir);
    } else {
        ftp.SetCommand("CDUP ");
    }
    errors.clear();
    int64_t lastReported = 0;
    int calls = 0;
    ftp.OnTransfer = [&](TNetFTP*, int64_t bytes, const char*, int32_t len) {
        EXPECT_GT(bytes, lastReported);
        EXPECT_EQ(bytes - lastReported, len);
        lastReported = bytes;
        ++calls;
    };
    Upload(fixture, dir + "\\blob.bin");
    EXPECT_EQ(lastReported, static_cast<int64_t>(original.size()));
    EXPECT_GE(calls, 1);
    lastReported = 0;
    Upload(fixture, dir + "\\name with blanks.bin");
    // Replacing an existing file.
    lastReported = 0;
    Upload(fixture, dir + "\\blob.bin");

    List(dir);
    ASSERT_EQ(listed.count("blob.bin"), 1u);
    EXPECT_FALSE(listed["blob.bin"].IsDir);
    EXPECT_EQ(listed["blob.bin"].Size, static_cast<int64_t>(original.size()));
    ASSERT_EQ(listed.count("name with blanks.bin"), 1u);
    EXPECT_EQ(listed["name with blanks.bin"].Size, static_cast<int64_t>(original.size()));

    const size_t cut = dir.rfind('\\');
    const std::string parent = cut == std::string::npos ? "" : dir.substr(0, cut);
    const std::string leaf = cut == std::string::npos ? dir : dir.substr(cut + 1);
    List(parent);
    ASSERT_EQ(listed.count(leaf), 1u);
    EXPECT_TRUE(listed[leaf].IsDir);

    const std::string local = work + "\\down.bin";
    lastReported = 0;
    Download(dir + "\\blob.bin", local);
    EXPECT_EQ(ReadAll(local), original);
    EXPECT_EQ(lastReported, static_cast<int64_t>(original.size()));
    // A second download replaces the first.
    lastReported = 0;
    Download(dir + "\\name with blanks.bin", local);
    EXPECT_EQ(ReadAll(local), original);

    ftp.SetAction(ftpLogoff);
    EXPECT_FALSE(ftp.LoggedOn());
    EXPECT_TRUE(errors.empty());
}

TEST_F(FtpPeer, BadPasswordIsRefusedWith141) {
    const std::string secret = ftp.Password + "-wrong";
    ftp.Password = secret;
    EXPECT_EQ(CodeOf([&] { LogOn(); }), 141);
    EXPECT_FALSE(ftp.LoggedOn());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 141);
    EXPECT_EQ(errors[0].second.find(secret), std::string::npos);
    try {
        LogOn();
    } catch (const ENetCore& e) {
        EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos);
    }
    // Logging off a connection that was never made does not fail.
    ftp.SetAction(ftpLogoff);
}

// A log-on that the firewall or the network refuses: QV_EXPECT_CODE.
TEST_F(FtpPeer, LogonFailsWithCode) {
    const DWORD start = GetTickCount();
    EXPECT_EQ(CodeOf([&] { LogOn(); }), EnvInt("QV_EXPECT_CODE", 0));
    EXPECT_LT(GetTickCount() - start, 40000u);
    EXPECT_FALSE(ftp.LoggedOn());
    for (const auto& e : errors) {
        EXPECT_EQ(e.second.find(ftp.Password), std::string::npos);
        if (!ftp.FirewallPassword.empty()) {
            EXPECT_EQ(e.second.find(ftp.FirewallPassword), std::string::npos);
        }
    }
}

// Nothing with a line break reaches the server; the driver checks its
// command log for the smuggled command.
TEST_F(FtpPeer, LineBreaksInArgumentsAreRefused) {
    ftp.User = Env("QV_USER") + "\r\nDELE victim.txt";
    EXPECT_EQ(CodeOf([&] { LogOn(); }), 103);
    EXPECT_FALSE(ftp.LoggedOn());
    ftp.User = Env("QV_USER");
    LogOn();
    const std::string fixture = Env("QV_FIXTURE");
    const std::string nul("x\0DELE victim.txt", 17);
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"command CRLF", [&] { ftp.SetCommand("CWD x\r\nDELE victim.txt"); }},
        {"command LF", [&] { ftp.SetCommand("CWD x\nDELE victim.txt"); }},
        {"command NUL", [&] { ftp.SetCommand("CWD " + nul); }},
        {"upload", [&] { Upload(fixture, "a\r\nDELE victim.txt"); }},
        {"download", [&] { Download("a\nDELE victim.txt", work + "\\never.bin"); }},
        {"list", [&] { List("a\rDELE victim.txt"); }},
    };
    for (const Case& c : cases) EXPECT_EQ(CodeOf(c.run), 103) << c.what;
    EXPECT_FALSE(Exists(work + "\\never.bin"));
    // The connection is still in step.
    ftp.SetCommand("CWD .");
    ftp.SetAction(ftpLogoff);
}

// Replies of a server scripted to fail: codes pass through, failed
// downloads leave no file, the dialogue stays usable where it can.
TEST_F(FtpPeer, ScriptedFailures) {
    LogOn();
    const std::string fixture = Env("QV_FIXTURE");
    EXPECT_EQ(CodeOf([&] { ftp.SetCommand("CDUP "); }), 550);
    EXPECT_EQ(CodeOf([&] { ftp.SetCommand("CWD missing-folder"); }), 550);
    EXPECT_EQ(CodeOf([&] { Upload(fixture, "fail425.bin"); }), 425);
    EXPECT_EQ(CodeOf([&] { Upload(work + "\\no-such-local.bin", "x.bin"); }), 150);
    const std::string local = work + "\\missing.bin";
    EXPECT_EQ(CodeOf([&] { Download("missing.bin", local); }), 550);
    EXPECT_FALSE(Exists(local));
    ftp.SetCommand("CWD .");  // still in step
    // The server drops the whole connection in the middle of the transfer.
    const std::string dropped = work + "\\drop.bin";
    const int32_t code = CodeOf([&] { Download("drop.bin", dropped); });
    EXPECT_TRUE(code == 113 || code == 143) << code;
    EXPECT_FALSE(Exists(dropped));
    EXPECT_FALSE(ftp.LoggedOn());
    EXPECT_EQ(CodeOf([&] { Download("blob.bin", dropped); }), 102);
    // Upload dropped mid-way: worth repeating (143) or the closed connection.
    LogOn();
    const int32_t up = CodeOf([&] { Upload(Env("QV_BIG"), "dropup.bin"); });
    EXPECT_TRUE(up == 143 || up == 113) << up;
}

VOID CALLBACK AbortTimer(HWND, UINT, UINT_PTR, DWORD);
TNetFTP* gAbortTarget = nullptr;
VOID CALLBACK AbortTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (gAbortTarget && gAbortTarget->Action() != ftpIdle) gAbortTarget->SetAction(ftpAbort);
}

// The abort arrives as a window message while the throttled transfer runs.
TEST_F(FtpPeer, AbortDuringThrottledTransfer) {
    LogOn();
    gAbortTarget = &ftp;
    int64_t moved = 0;
    ftp.OnTransfer = [&](TNetFTP*, int64_t bytes, const char*, int32_t) { moved = bytes; };
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string local;
    } cases[] = {
        {"download", [&] { Download("big.bin", work + "\\aborted.bin"); }, work + "\\aborted.bin"},
        {"upload", [&] { Upload(Env("QV_BIG"), "aborted-up.bin"); }, ""},
    };
    for (const Case& c : cases) {
        moved = 0;
        SetTimer(nullptr, 0, 1500, AbortTimer);
        const DWORD start = GetTickCount();
        EXPECT_EQ(CodeOf(c.run), 160) << c.what;
        EXPECT_LT(GetTickCount() - start, 15000u) << c.what;
        EXPECT_GT(moved, 0) << c.what;
        EXPECT_EQ(ftp.Action(), ftpIdle);
        if (!c.local.empty()) {
            EXPECT_FALSE(Exists(c.local)) << c.what;
        }
        // The control connection is in step again after the abort.
        EXPECT_TRUE(ftp.LoggedOn()) << c.what;
        ftp.SetCommand("CWD .");
        EXPECT_EQ(ftp.LastReply().Code, 250) << c.what;
    }
    gAbortTarget = nullptr;
    ftp.SetAction(ftpLogoff);
}

// While a download runs, nobody can open the local file exclusively.
TEST_F(FtpPeer, DownloadHeldUntilComplete) {
    LogOn();
    const std::string local = work + "\\held.bin";
    int checked = 0;
    ftp.OnTransfer = [&](TNetFTP*, int64_t, const char*, int32_t) {
        HANDLE h = CreateFileA(local.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        ++checked;
    };
    Download("small.bin", local);
    EXPECT_GE(checked, 2);
    HANDLE h = CreateFileA(local.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    ftp.SetAction(ftpLogoff);
}

// Active mode: a data connection from another address than the server's
// is refused; the transfer then fails as worth repeating.
TEST_F(FtpPeer, ForeignActiveConnectionRefused) {
    LogOn();
    const std::string local = work + "\\foreign.bin";
    EXPECT_EQ(CodeOf([&] { Download("small.bin", local); }), 143);
    EXPECT_FALSE(Exists(local));
}

}  // namespace
