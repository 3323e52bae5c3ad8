// A manual backup, a manual recovery and a second backup started by clicking in the main
// window, against the FTP server the driver (ManualRuns_test.py) starts; the session windows
// run modally, as a user sees them, each run in a window of its own beside the program's
// start-up instances. Environment: QV_HOST, QV_USER, QV_PASS, QV_KEY and QV_FILES (';'-separated
// files on the driver's test drive).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "sessions/DownThreadMain.h"
#include "sessions/UpThreadMain.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DialogDriver.h"
#include "ui/MainForm.h"
#include "ui/RecoveryDlg.h"

using namespace dialogdriver;

namespace {
using driver::Env;

std::vector<String> Split(const String& text) {
    std::vector<String> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == String::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void Overwrite(const String& path, const String& bytes) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

BOOL WINAPI NoTray(DWORD, NOTIFYICONDATAA*) { return TRUE; }

// What the user saw of a session window: that it came up modally over a busy main window.
struct Seen {
    bool backup = false, recovery = false;
    std::vector<TForm*> windows;  // each session window shown
    bool busy = false, timerStopped = false, trayRunning = false;
    std::vector<String> boxes;
};
}  // namespace

TEST(ManualRuns, BackupThenRecoveryFromTheWindow) {
    guitest::StartWatchdog(500);
    ScratchRegistry area("ManualRuns");
    SetSettingsFactory([&area] {
        auto* g = new GlobalVariables();
        g->VersionKey = area.Leaf();
        return g;
    });
    SetShellNotify(&NoTray);
    const std::vector<String> files = Split(Env("QV_FILES"));
    ASSERT_FALSE(files.empty());
    std::map<String, String> originals;
    for (const String& p : files) originals[p] = ReadWholeFile(p);

    // The profile "Docs" with the fixture files, beside the program.
    const String pf = GetProgramFolder();
    {
        CBuFiltList master;
        master.LoadMasterList();
        CBuProfile p;
        for (const String& path : files) p.GetFiles().Add(path);
        ASSERT_TRUE(p.SaveToFile(pf + "Docs.bup", master));
    }
    RecoveryDlg = CreateForm<TRecoveryDlg>(Application);
    TForm1* f = CreateForm<TForm1>(nullptr);
    // The session windows the program makes at start-up.
    UpThreadForm = CreateForm<TUpThreadForm>(Application);
    DownThreadForm = CreateForm<TDownThreadForm>(Application);
    // Also after a failed assertion: the windows go before the program ends.
    struct Cleanup {
        TForm1* f;
        ~Cleanup() {
            f->Free();
            UpThreadForm->Free();
            UpThreadForm = nullptr;
            DownThreadForm->Free();
            DownThreadForm = nullptr;
            RecoveryDlg->Free();
            RecoveryDlg = nullptr;
            SetSettingsFactory(nullptr);
            SetShellNotify(nullptr);
        }
    } cleanup{f};
    GlobalVariables& s = *f->FSettings;
    // What the settings pages store (their own tests cover how).
    driver::UseDriverServer(s);
    s.EncryptionLevel = 2;
    s.EncryptionPassword = Env("QV_KEY");
    s.ScanProfiles();
    s.CurrentProfile = "Docs";
    f->CurrentProfileBox->SetText("Docs");

    Seen seen;
    guitest::HookScope hook([&](const TMessageRequest& r) -> int32_t {
        if (r.Kind == TMessageRequest::mkMessageBox) {
            seen.boxes.push_back(r.Text);
            std::printf("BOX %s\n", r.Text.c_str());
            return mrOk;
        }
        if (r.Kind == TMessageRequest::mkForm) {
            const bool up = dynamic_cast<TUpThreadForm*>(r.Form) != nullptr;
            const bool down = dynamic_cast<TDownThreadForm*>(r.Form) != nullptr;
            if (up || down) {
                seen.windows.push_back(r.Form);
                seen.backup |= up;
                seen.recovery |= down;
                seen.busy = f->FBusy;
                seen.timerStopped = !f->AutoBUTimer->Enabled();
                seen.trayRunning = f->FRunState.TrayImage() == TRAY_RUNNING;
            }
        }
        return mrNone;  // every window runs as the user sees it
    });
    s.SessionEnabled[0] = true;  // the schedule is on: the run must stop it and start it again
    f->AutoBUTimer->SetEnabled(true);

    // Opened from the tray, the backup guide, its last step, "Backup Now!".
    SendMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_LBUTTONUP);
    ASSERT_TRUE(f->Visible());
    ASSERT_TRUE(ClickAndWait(f->BackupSpeedButton, [&] { return f->ActionPageControl->ActivePage() == f->SelectProfilePage; }));
    ASSERT_TRUE(f->BUStartBackupButton->Enabled());
    ASSERT_TRUE(ClickAndWait(f->BUStartBackupButton, [&] { return f->ActionPageControl->ActivePage() == f->StartBackupPage; }));
    EXPECT_EQ(IntToStr(static_cast<int>(files.size())), f->NumNewFilesLabel->Caption());
    ASSERT_TRUE(ClickAndWait(f->BackupNowButton, [&] { return seen.backup && !f->FBusy; }, 240000));
    EXPECT_TRUE(seen.busy && seen.timerStopped && seen.trayRunning) << "while the backup window ran";
    EXPECT_EQ(TRAY_IDLE, f->FRunState.TrayImage()) << "the backup reported no error";
    EXPECT_TRUE(f->AutoBUTimer->Enabled()) << "the schedule runs again";
    EXPECT_EQ("", f->NumNewFilesLabel->Caption());
    EXPECT_EQ(static_cast<int32_t>(files.size()), f->FCurrentProfile->GetHistory().GetCount());
    std::printf("BACKUP %d\n", f->FCurrentProfile->GetHistory().GetCount());

    for (const String& p : files) Overwrite(p, "spoiled");

    // The recovery guide: its settings as the recovery pages store them, then the File
    // Selector, "Select All " on the drive, "Accept Selection", step 6, "Recover Now!".
    s.RecoveryEncryptionLevel = 2;
    s.RecoveryEncryptionPassword = Env("QV_KEY");
    f->RecoverPasswordBox->SetText(Env("QV_KEY"));
    f->SetRecEncryptionEditMode(false);
    f->UnlockNavigation();
    s.RecoveryProfile = "Docs";
    f->RecCurrentProfileBox->SetText("Docs");
    ASSERT_TRUE(ClickAndWait(f->RecoverSpeedButton, [&] { return f->ActionPageControl->ActivePage() == f->RecoverEncryptionPage; }));
    ASSERT_TRUE(f->RecoverSelectFilesButton->Enabled());
    ASSERT_TRUE(ClickAndWait(f->RecoverSelectFilesButton, [&] { return f->ActionPageControl->ActivePage() == f->RecoverSelectFilesPage; }));
    EXPECT_EQ(ExcludeTrailingBackslash(pf) + "\\Recovered Files", f->AltDirEdit->Text());
    bool dialogSeen = false;
    TNotifyEvent dialogShow = RecoveryDlg->OnShow;
    RecoveryDlg->OnShow = [&](TObject* sender) {
        dialogShow(sender);
        dialogSeen = true;
        Script(RecoveryDlg, {[&] { RecoveryDlg->TreeView1->SetSelected(RecoveryDlg->TreeView1->GetFirstNode()); },
                             [&] { Click(RecoveryDlg->PickAllButton); },
                             [&] { Click(RecoveryDlg->BitBtn1); }});
    };
    ASSERT_TRUE(ClickAndWait(f->SelectRecoverFilesButton, [&] { return dialogSeen && !RecoveryDlg->Visible(); }, 20000));
    ASSERT_NE(nullptr, f->FRecoverySelection);
    EXPECT_EQ(static_cast<int32_t>(files.size()), f->FRecoverySelection->GetCount());
    ASSERT_TRUE(f->RecoverNowButton->Enabled());
    ASSERT_TRUE(ClickAndWait(f->RecoverStartRecoveryButton, [&] { return f->ActionPageControl->ActivePage() == f->StartRecoveryPage; }));
    EXPECT_EQ(IntToStr(static_cast<int>(files.size())), f->RecoverNumFilesLabel->Caption());
    ASSERT_TRUE(ClickAndWait(f->RecoverNowButton, [&] { return seen.recovery && !f->FBusy; }, 240000));
    EXPECT_TRUE(seen.busy && seen.timerStopped && seen.trayRunning) << "while the recovery window ran";
    EXPECT_EQ(TRAY_IDLE, f->FRunState.TrayImage());
    EXPECT_EQ("0", f->RecoverNumFilesLabel->Caption());
    EXPECT_FALSE(f->RecoverNowButton->Enabled());
    EXPECT_EQ(0, f->FRecoverySelection->GetCount());
    for (const String& p : files) {
        EXPECT_EQ(originals[p], ReadWholeFile(p)) << p;
        std::printf("RESTORED %d %s\n", originals[p] == ReadWholeFile(p) ? 1 : 0, p.c_str());
    }

    // A second backup in the same program start, the profile typed in another spelling: the
    // changed file goes up in a window of its own, into the profile's own server folder.
    Overwrite(files[0], "changed after the recovery");
    seen.backup = false;
    ASSERT_TRUE(ClickAndWait(f->BackupSpeedButton, [&] { return f->ActionPageControl->ActivePage() == f->SelectProfilePage; }));
    guitest::TypeOver(f->CurrentProfileBox, "DOCS");
    ASSERT_TRUE(ClickAndWait(f->SelProNextButton, [&] { return f->ActionPageControl->ActivePage() == f->EditProfilePage; }));
    EXPECT_EQ("Docs", s.CurrentProfile);
    ASSERT_TRUE(ClickAndWait(f->BUStartBackupButton, [&] { return f->ActionPageControl->ActivePage() == f->StartBackupPage; }));
    const int32_t changed = std::atoi(f->NumNewFilesLabel->Caption().c_str());
    EXPECT_GE(changed, 1) << "at least the file changed after the recovery";
    ASSERT_TRUE(ClickAndWait(f->BackupNowButton, [&] { return seen.backup && !f->FBusy; }, 240000));
    EXPECT_EQ(TRAY_IDLE, f->FRunState.TrayImage()) << "the second backup reported no error";
    EXPECT_EQ(static_cast<int32_t>(files.size()) + changed, f->FCurrentProfile->GetHistory().GetCount());
    std::printf("SECOND BACKUP %d\n", f->FCurrentProfile->GetHistory().GetCount());
    ASSERT_EQ(3u, seen.windows.size());
    for (TForm* w : seen.windows) {
        EXPECT_NE(static_cast<TForm*>(UpThreadForm), w);
        EXPECT_NE(static_cast<TForm*>(DownThreadForm), w);
    }
    EXPECT_EQ(nullptr, UpThreadForm->Run()) << "the start-up instances never run";
    EXPECT_EQ(nullptr, DownThreadForm->Run());
    EXPECT_TRUE(seen.boxes.empty());
}
