// The tray's Exit or the end of the Windows session while "Filter Inconsistency Warning!" or
// "Delete Directories and Files" is open ends the question with the program: the click that
// opened it returns, nothing is merged, pruned or saved, and no box holds up the end. One
// program end per process: QuestionAtProgramEnd_test.py runs each case on its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "model/DeleteDirsAndFilesDlgUnit.h"
#include "model/Gvariables.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "model/backup.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/FilterLists.h"
#include "tests/support/GuiSteps.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/TempDir.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/MainForm.h"

namespace {
using testfilters::AddFilter;
using testfilters::MasksOf;

BOOL WINAPI NoTray(DWORD, PNOTIFYICONDATAA) { return TRUE; }

void Pump(unsigned ms = 150) { guitest::PumpUntil([] { return false; }, ms); }

void ClickListItem(TListBox* list, const String& item) {
    const int i = list->IndexOf(item);
    ASSERT_GE(i, 0) << item;
    guitest::PostClickOnLine(list->Handle(), i);
}

}  // namespace

// QV_QUESTION: "filter" (the profile's copy of a filter differs from the master's: the preview
// of a click in "Available Profiles" asks) or "prune" (the profile's folder is gone: "Edit
// Profile" asks). QV_END: "exit" (the tray menu's command) or "session" (the end of the
// Windows session).
TEST(QuestionAtProgramEnd, EndsTheQuestionAndTheProgramWithNothingChanged) {
    const String question = driver::Env("QV_QUESTION"), end = driver::Env("QV_END");
    if (question.empty()) GTEST_SKIP() << "run by QuestionAtProgramEnd_test.py";
    guitest::StartWatchdog(120);
    guitest::BoxRecorder boxes;
    TempDir dir;
    const String pf = dir.Path().substr(0, dir.Path().size() - 1);
    ScratchRegistry area("QuestionAtProgramEnd");
    harness::PointSettingsAt(area);
    SetShellNotify(&NoTray);
    Application->CreateForm(Form1);
    ASSERT_EQ(Application->MainForm(), Form1) << "as at start-up: the end of the session ends the program";
    SynchronizeFilterDlg = CreateForm<TSynchronizeFilterDlg>(nullptr);
    DeleteDirsAndFilesDlg = CreateForm<TDeleteDirsAndFilesDlg>(nullptr);
    TForm1* f = Form1;
    f->FProgramFolder = pf;
    f->FSettings->ProgramFolder = pf;

    f->FFilterList.Clear();
    AddFilter(f->FFilterList, "Docs", {"*.doc"});
    CBuFiltList profileFilters;
    AddFilter(profileFilters, "Docs", {question == "filter" ? "*.txt" : "*.doc"});
    const String folder = question == "filter" ? pf : pf + "\\gone";
    {
        CBuProfile p;
        p.GetDirs().AddPath(folder, true)->AddFilterName("Docs");
        ASSERT_TRUE(p.SaveToFile(pf + "\\Work.bup", profileFilters));
    }
    const String before = ReadWholeFile(pf + "\\Work.bup");

    f->Show();
    f->BackupSpeedButtonClick(nullptr);
    f->ShowPage(f->SelectProfilePage);
    Pump();
    TForm* const asking = question == "filter" ? static_cast<TForm*>(SynchronizeFilterDlg) : DeleteDirsAndFilesDlg;
    bool asked = false;
    guitest::RunSteps({
        guitest::WaitFor([asking] { return asking->Visible(); }),
        guitest::Do([&] {
            asked = true;
            if (end == "exit") {
                // What the tray menu sends when "Exit" is chosen.
                PostMessageA(f->Handle(), WM_COMMAND, f->ExitZVN->Command(), 0);
            } else {
                SendMessageA(f->Handle(), WM_QUERYENDSESSION, 0, 0);
                SendMessageA(f->Handle(), WM_ENDSESSION, TRUE, 0);
            }
        }),
    });
    ClickListItem(f->AvailableProfilesListBox, "Work");
    Pump();
    if (question == "prune") {
        ASSERT_FALSE(asked) << "the profile's filter is the master's: no filter question";
        guitest::PostClickMiddle(f->SelProNextButton->Handle());
        Pump();
        guitest::PostClickMiddle(f->EditProfileButton->Handle());
    }
    // Without its end the question comes back for ever and this never returns.
    EXPECT_TRUE(guitest::PumpUntil([] { return Application->Terminated(); }, 10000));
    Pump();

    EXPECT_TRUE(asked) << "the question was open";
    EXPECT_FALSE(asking->Visible());
    EXPECT_TRUE(Application->Terminated()) << "the program ends";
    EXPECT_EQ(boxes.Shown, std::vector<String>{}) << "no box holds up the end";
    EXPECT_EQ(MasksOf(f->FFilterList, "Docs"), std::set<String>{"*.doc"}) << "the master filter as it was";
    EXPECT_EQ(ReadWholeFile(pf + "\\Work.bup"), before) << "the profile file as it was";
    if (question == "prune") {
        ASSERT_EQ(f->FCurrentProfile->GetDirs().GetCount(), 1) << "the gone folder was not pruned";
        EXPECT_EQ(f->FCurrentProfile->GetDirs().GetAt(0)->GetPath(), folder);
    } else {
        EXPECT_EQ(f->FCurrentProfile->GetDirs().GetCount(), 0) << "the preview loaded nothing";
    }

    SynchronizeFilterDlg->Free();
    DeleteDirsAndFilesDlg->Free();
    SynchronizeFilterDlg = nullptr;
    DeleteDirsAndFilesDlg = nullptr;
    Form1->Free();
    SetSettingsFactory(nullptr);
    SetShellNotify(nullptr);
}
