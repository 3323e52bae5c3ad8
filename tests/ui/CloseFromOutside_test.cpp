// A close asked of the program from outside while a session runs (taskkill without /f sends one
// to every top-level window, the hidden application window too): the run keeps the profile it
// borrowed, the window that owns every form stays, and the program ends once the run has ended,
// with one quit message. One program end per process.
#include <gtest/gtest.h>
#include <windows.h>

#include "model/Gvariables.h"
#include "platform/Forms.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/MainForm.h"
#include "ui/ProfileEditDlg.h"

namespace {
int QuitsQueued() {
    MSG m;
    int quits = 0;
    while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) ++quits;
    return quits;
}
}  // namespace

TEST(CloseFromOutside, DuringARunTheProgramEndsAfterTheRunWithItsProfileWhole) {
    guitest::StartWatchdog(120);
    ScratchRegistry area("CloseFromOutside");
    harness::PointSettingsAt(area);
    SetShellNotify(&harness::QuietTray);
    Application->CreateForm(Form1);
    ASSERT_EQ(Application->MainForm(), Form1) << "as at start-up: the main window is the main form";
    TForm1* f = Form1;
    f->OpenZVNClick(nullptr);
    ASSERT_TRUE(f->Showing());
    f->FSettings->CurrentProfile = "Work";
    f->FCurrentProfile->GetDirs().AddPath("C:\\Docs", true);

    {
        TRunGuard run(f->FRunState, TRunKind::Manual);
        ASSERT_TRUE(run.Holds());
        SendMessageA(f->Handle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(f->FCurrentProfile->GetDirs().GetCount(), 1) << "the running profile is not cleared";
        EXPECT_EQ(f->FSettings->CurrentProfile, "Work");
        SendMessageA(Application->Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(Application->Handle())) << "the window that owns the forms stays";
        EXPECT_TRUE(IsWindow(f->Handle()));
        EXPECT_EQ(QuitsQueued(), 0) << "the program waits for the run";
    }
    EXPECT_EQ(QuitsQueued(), 1) << "and ends once it has ended";
    EXPECT_EQ(f->FCurrentProfile->GetDirs().GetCount(), 1);
    EXPECT_FALSE(f->AutoBUTimer->Enabled()) << "nothing is scheduled while the program ends";
    Form1->Free();
    SetSettingsFactory(nullptr);
    SetShellNotify(nullptr);
}

// The profile editor says "Goodbye" as the forms are freed when the tray's Exit ends the program.
// A close asked from outside (taskkill's WM_CLOSE to the window that owns every form) ends it the
// same way, but no one is there to answer a box: it would hold the end up for ever.
TEST(CloseFromOutside, OnlyTheTraysExitSaysGoodbye) {
    guitest::StartWatchdog(120);
    struct Case {
        const char* what;
        bool fromOutside;
        std::vector<String> boxes;
    } cases[] = {
        {"the tray's Exit", false, {"Goodbye"}},
        {"a close asked from outside", true, {}},
    };
    for (const Case& c : cases) {
        ScratchRegistry area(c.fromOutside ? "CloseFromOutsideQuiet" : "CloseFromOutsideExit");
        harness::PointSettingsAt(area);
        SetShellNotify(&harness::QuietTray);
        Application->CreateForm(Form1);
        ProfEditDlg = CreateForm<TProfEditDlg>(nullptr);
        guitest::BoxRecorder boxes;
        if (c.fromOutside)
            SendMessageA(Application->Handle(), WM_CLOSE, 0, 0);
        else
            Form1->ExitZVNClick(nullptr);
        EXPECT_TRUE(IsWindow(Application->Handle())) << c.what;
        // As the program frees its forms once its message loop has ended.
        ProfEditDlg->Free();
        ProfEditDlg = nullptr;
        EXPECT_EQ(boxes.Shown, c.boxes) << c.what;
        Form1->Free();
        EXPECT_TRUE(area.Read("General", "TacMag").Exists) << c.what << ": the settings are written";
        SetSettingsFactory(nullptr);
        SetShellNotify(nullptr);
    }
}
