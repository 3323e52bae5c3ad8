// The session runs' own queue and wait steps, without a server: only a
// finished version tag is offered for upload, the recovery's wait for disk
// space serves Abort, and the progress divisor holds any listed size.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "model/Gvariables.h"
#include "model/backup.h"
#include "platform/Classes.h"
#include "platform/FileSearch.h"
#include "platform/SyncObjs.h"
#include "sessions/BackupRun.h"
#include "sessions/RecoveryRun.h"
#include "sessions/SessionView.h"
#include "tests/support/TempDir.h"

namespace {

class TQuietView : public TSessionView {
public:
    void ShowCaption(const String&) override {}
    void Trace(const String&) override {}
    void ShowFilesLeft(int32_t) override {}
    void ShowProgress(int32_t) override {}
    void ShowAbortCaption(const String&) override {}
    void CloseSession() override {}
};

// What a run borrows, over a program folder of its own.
struct TOffline {
    TempDir dir;
    GlobalVariables settings;
    CBuProfile profile;
    CBuFiltList filters;
    TQuietView view;
    TOffline() { settings.ProgramFolder = IncludeTrailingBackslash(dir.Path()); }
    template <class TInput>
    TInput& Fill(TInput& input) {
        input.Settings = &settings;
        input.ProfileName = "P";
        input.Profile = &profile;
        input.FilterList = &filters;
        return input;
    }
};

TRecoveryRun* gRun = nullptr;
VOID CALLBACK PressAbort(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    if (gRun) gRun->AbortButtonClick();
}

}  // namespace

TEST(SessionQueues, OnlyFinishedVersionTagsAreOffered) {
    TOffline o;
    CreateDir(o.dir / "temp");
    for (const char* stray : {"a.txt", "Dtmp.zip", "sProfName.bup", "20030517090407", "2003051709040x7", "~x",
                              "notes", "0", "filt.list", "b.tmp"})
        o.dir.Write(String("temp\\") + stray, "not an archive");
    const char* const held = "200305170904071";
    const char* const done = "200305170904072";
    o.dir.Write(String("temp\\") + held, "still being written");
    o.dir.Write(String("temp\\") + done, "finished archive");
    TFileStream writing(o.dir / (String("temp\\") + held), fmOpenRead | fmShareDenyNone);
    BackupSessionInput input;
    TBackupRun run(o.Fill(input), o.view);

    for (int round = 0; round < 3; ++round) {
        String name;
        ASSERT_TRUE(run.NextQueuedFile(name)) << round;
        EXPECT_EQ(name, done) << round;
    }
    FileDelete(o.dir / (String("temp\\") + done));
    String name;
    EXPECT_FALSE(run.NextQueuedFile(name)) << "offered " << name;
}

// No drive has room for a petabyte; with Archives holding work the window
// waits, and Abort pressed meanwhile must end that wait.
TEST(SessionQueues, WaitForSpaceServesAbort) {
    TOffline o;
    CreateDir(o.dir / "Archives");
    const String queued = o.dir / "Archives\\200305170904070";
    o.dir.Write("Archives\\200305170904070", String(64 * 1024, 'a'));
    RecoverySessionInput input;
    TRecoveryRun run(o.Fill(input), o.view);

    // Should the wait serve no messages, this ends it after 20 s instead of never.
    std::thread watchdog([queued] {
        for (int i = 0; i < 200 && FileExists(queued); ++i) Sleep(100);
        DeleteFileA(queued.c_str());
    });
    gRun = &run;
    SetTimer(nullptr, 0, 300, PressAbort);
    EXPECT_FALSE(run.WaitForSpace(1e12));
    EXPECT_TRUE(run.IsAborted()) << "the wait ended by Abort, not by the queue emptying";
    EXPECT_TRUE(FileExists(queued));
    gRun = nullptr;
    DeleteFileA(queued.c_str());
    watchdog.join();
}

TEST(SessionQueues, ProgressForAnyListedSize) {
    struct Case {
        int64_t bytes, size;
        int32_t percent;
    } cases[] = {
        {0, 1, 0},
        {1, 1, 100},
        {50, 200, 25},
        {1073741824, 2147483647, 50},
        {1073741824, 2147483648LL, 50},       // 2^31: once a negative divisor
        {3000000000LL, 6000000000LL, 50},
        {6000000000LL, 6000000000LL, 100},
        {10, 0, 0},
        {INT64_MAX / 2, INT64_MAX, 50},
    };
    for (const Case& c : cases) EXPECT_EQ(TransferPercent(c.bytes, c.size), c.percent) << c.bytes << "/" << c.size;
}
