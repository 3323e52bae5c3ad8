// Run control without a server: the busy flag, the schedule timer and the tray image around a
// run, the scope guard on a forced failure, one profile name per loaded document, the recovery
// choice as the main window's own, and the alternate folder. The session windows are answered
// by the hook; ManualRuns_test runs them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "model/Gvariables.h"
#include "model/backup.h"
#include "sessions/DownThreadMain.h"
#include "sessions/UpThreadMain.h"
#include "tests/support/FileHolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/TempDir.h"
#include "tests/ui/DialogDriver.h"
#include "ui/MainForm.h"
#include "ui/RecoveryDlg.h"

using namespace dialogdriver;

namespace {
BOOL WINAPI NoTray(DWORD, NOTIFYICONDATAA*) { return TRUE; }

// The main window over its own registry area and a program folder of its own with two
// profiles, Alpha (two files) and Beta (one file, a history of two versions).
struct Window {
    Window() : area("RunControl") {
        SetSettingsFactory([this] {
            auto* g = new GlobalVariables();
            g->VersionKey = area.Leaf();
            g->ProductName = "QuorvelTests";
            return g;
        });
        SetShellNotify(&NoTray);
        if (!RecoveryDlg) RecoveryDlg = CreateForm<TRecoveryDlg>(Application);
        f = CreateForm<TForm1>(nullptr);
        folder = ExcludeTrailingBackslash(dir.Path());
        f->FProgramFolder = folder;
        s().ProgramFolder = folder;
        CBuFiltList master;
        CBuProfile alpha, beta;
        alpha.GetFiles().Add(dir.Write("a1.txt", "alpha one"));
        alpha.GetFiles().Add(dir.Write("a2.txt", "alpha two"));
        beta.GetFiles().Add(dir.Write("b1.txt", "beta"));
        for (const char* tag : {"202601021200000", "202601031200001"}) {
            CBuFile e(dir / "b1.txt", 100, 4);
            e.SetVersion(tag);
            beta.AddToHistory(e);
        }
        EXPECT_TRUE(alpha.SaveToFile(dir / "Alpha.bup", master));
        EXPECT_TRUE(beta.SaveToFile(dir / "Beta.bup", master));
        EXPECT_TRUE(beta.SaveToFile(dir / "Broken.bup", master));
        s().ScanProfiles();
        s().CurrentProfile = "Alpha";
        f->BackupSpeedButtonClick(nullptr);
    }
    ~Window() {
        f->Free();
        RecoveryDlg->Free();
        RecoveryDlg = nullptr;
        SetSettingsFactory(nullptr);
        SetShellNotify(nullptr);
    }
    GlobalVariables& s() { return *f->FSettings; }
    // A session enabled and the timer running: a run must stop the schedule and start it again.
    void ScheduleOn() {
        s().SessionEnabled[0] = true;
        f->AutoBUTimer->SetEnabled(true);
    }
    ScratchRegistry area;
    TempDir dir;
    String folder;
    TForm1* f;
};

// The settings the recovery guide's gates ask for, with Beta as its profile.
void ReadyForRecovery(Window& w) {
    w.s().UseModem = false;
    w.s().UserName = "u";
    w.s().AccountPassword = "p";
    w.s().RecoveryEncryptionLevel = 0;
    w.f->RecoverNoneRadioButton->SetChecked(true);
    w.s().RecoveryProfile = "Beta";
    w.f->RecCurrentProfileBox->SetText("Beta");
}

// The window shown on step 5 of the recovery guide, reached by clicks.
void OpenRecoveryStepFive(TForm1* f) {
    f->Show();
    ASSERT_TRUE(dialogdriver::ClickAndWait(f->RecoverSpeedButton,
                                           [f] { return f->GuidePageControl->ActivePage() == f->RecoverTabSheet; }));
    ASSERT_TRUE(dialogdriver::ClickAndWait(
        f->RecoverSelectFilesButton, [f] { return f->ActionPageControl->ActivePage() == f->RecoverSelectFilesPage; }));
}

// Answers the session windows and the version dialog as the test says; records boxes.
struct Answers {
    std::function<int32_t(TForm*)> form;
    std::vector<String> boxes;
    guitest::HookScope scope{[this](const TMessageRequest& r) -> int32_t {
        if (r.Kind == TMessageRequest::mkMessageBox) {
            boxes.push_back(r.Text);
            return mrOk;
        }
        return form && r.Form ? form(r.Form) : static_cast<int32_t>(mrNone);
    }};
};
}  // namespace

// While the session window is up the run is busy, the schedule stopped and the tray shows the
// run; afterwards the tray shows the outcome and the schedule runs again.
TEST(RunControl, BackupRunStateAndOutcome) {
    Window w;
    TForm1* f = w.f;
    for (bool error : {false, true}) {
        w.ScheduleOn();
        Answers a;
        bool busy = false, stopped = false, running = false;
        String profileName;
        int32_t sources = 0;
        a.form = [&](TForm* form) -> int32_t {
            auto* up = dynamic_cast<TUpThreadForm*>(form);
            if (!up) return mrNone;
            busy = f->FBusy;
            stopped = !f->AutoBUTimer->Enabled();
            running = f->FRunState.TrayImage() == TRAY_RUNNING;
            profileName = up->Input.ProfileName;
            sources = up->Input.SourcePaths.Count();
            up->FErrorOccurred = error;
            return mrOk;
        };
        f->BackupNowButtonClick(nullptr);
        EXPECT_TRUE(busy && stopped && running) << error;
        EXPECT_EQ("Alpha", profileName);
        EXPECT_EQ(2, sources);
        EXPECT_FALSE(f->FBusy);
        EXPECT_TRUE(f->AutoBUTimer->Enabled());
        EXPECT_EQ(error ? TRAY_PROBLEM : TRAY_IDLE, f->FRunState.TrayImage());
        EXPECT_EQ("", f->SizeNewFilesLabel->Caption());
        EXPECT_TRUE(a.boxes.empty());
    }
}

// A run that fails by an exception still leaves the window idle-ready, the schedule running
// and the problem shown; a busy window refuses a second run; no files, no window.
TEST(RunControl, GuardsAroundARun) {
    Window w;
    TForm1* f = w.f;
    w.ScheduleOn();
    Answers a;
    int shown = 0;
    a.form = [&](TForm* form) -> int32_t {
        if (dynamic_cast<TUpThreadForm*>(form) || dynamic_cast<TDownThreadForm*>(form)) {
            ++shown;
            throw Exception("forced failure");
        }
        return mrNone;
    };
    EXPECT_THROW(f->BackupNowButtonClick(nullptr), Exception);
    EXPECT_FALSE(f->FBusy);
    EXPECT_TRUE(f->AutoBUTimer->Enabled());
    EXPECT_EQ(TRAY_PROBLEM, f->FRunState.TrayImage());

    {
        TRunGuard active(f->FRunState, TRunKind::Manual);
        f->BackupNowButtonClick(nullptr);
        f->RecoverNowButtonClick(nullptr);
        f->ExitZVNClick(nullptr);
        EXPECT_FALSE(Application->Terminated()) << "Exit is refused during a run";
        EXPECT_TRUE(f->FBusy) << "a refused run leaves the active one as it was";
    }
    ASSERT_EQ(3u, a.boxes.size());
    EXPECT_EQ("Please wait until the active automatic backup session is finished.", a.boxes[0]);
    EXPECT_EQ(a.boxes[0], a.boxes[1]);

    // Nothing new or changed: no window, and the timer is not touched.
    f->FCurrentProfile->Clear();
    f->AutoBUTimer->SetEnabled(false);
    f->BackupNowButtonClick(nullptr);
    EXPECT_EQ("There are no files requiring backup in this profile", a.boxes.back());
    EXPECT_FALSE(f->AutoBUTimer->Enabled());
    EXPECT_FALSE(f->FBusy);
    EXPECT_EQ(1, shown);
}

// The document, the run and the saves go by one name: the profile chosen last, whatever the
// profile box shows and however often the mode changes; after Exit nothing is saved anywhere.
TEST(RunControl, OneNamePerLoadedDocument) {
    Window w;
    TForm1* f = w.f;
    f->CurrentProfileBox->SetText("Beta");
    f->BackupSpeedButtonClick(nullptr);
    EXPECT_EQ(2, f->FCurrentProfile->GetFiles().Count()) << "Alpha's files, not Beta's";
    Answers a;
    String name;
    CBuProfile* document = nullptr;
    int32_t sources = 0;
    a.form = [&](TForm* form) -> int32_t {
        if (auto* up = dynamic_cast<TUpThreadForm*>(form)) {
            name = up->Input.ProfileName;
            document = up->Input.Profile;
            sources = up->Input.SourcePaths.Count();
        }
        return mrOk;
    };
    f->BackupNowButtonClick(nullptr);
    EXPECT_EQ("Alpha", name);

    // Beta chosen on the profile page, the box left showing Alpha, the mode switched twice.
    f->CurrentProfileBox->SetText("Beta");
    f->SelProNextButtonClick(nullptr);
    f->CurrentProfileBox->SetText("Alpha");
    f->RecoverSpeedButtonClick(nullptr);
    f->BackupSpeedButtonClick(nullptr);
    f->BackupNowButtonClick(nullptr);
    EXPECT_EQ("Beta", name) << "the server folder and .bup of the run";
    EXPECT_EQ(f->FCurrentProfile, document);
    EXPECT_EQ(1, sources) << "Beta's one file";
    const String alpha = ReadWholeFile(w.dir / "Alpha.bup");
    f->ProfileDescriptionRichEdit->SetText("beta words");
    f->EditProOKButtonClick(nullptr);
    CBuProfile saved;
    ASSERT_TRUE(saved.LoadFromFile(w.dir / "Beta.bup"));
    EXPECT_EQ("beta words", saved.GetDescription());
    EXPECT_EQ(1, saved.GetFiles().Count());
    EXPECT_EQ(alpha, ReadWholeFile(w.dir / "Alpha.bup"));

    // Exit forgets the name, and the document with it.
    f->ExitSpeedButtonClick(nullptr);
    EXPECT_EQ(0, f->FCurrentProfile->GetFiles().Count());
    const String beta = ReadWholeFile(w.dir / "Beta.bup");
    f->ProfileDescriptionRichEdit->SetText("stray words");
    f->EditProOKButtonClick(nullptr);
    EXPECT_EQ(beta, ReadWholeFile(w.dir / "Beta.bup"));
    EXPECT_EQ(alpha, ReadWholeFile(w.dir / "Alpha.bup"));
    ASSERT_FALSE(a.boxes.empty());
    EXPECT_EQ("Unable to save profile to ", a.boxes.back());
}

// The File Selector: only OK with a choice opens step 6; another profile, a Cancel, a profile
// without history or one that does not load all leave nothing chosen.
TEST(RunControl, RecoveryChoice) {
    Window w;
    TForm1* f = w.f;
    w.s().UseModem = false;
    w.s().UserName = "u";
    w.s().AccountPassword = "p";
    w.s().RecoveryEncryptionLevel = 0;
    f->RecoverNoneRadioButton->SetChecked(true);
    Answers a;
    int32_t answer = mrOk;
    bool choose = true;
    a.form = [&](TForm* form) -> int32_t {
        auto* dlg = dynamic_cast<TRecoveryDlg*>(form);
        if (!dlg) return mrNone;
        if (choose) dlg->GetSelection()->AddCopy(*dlg->FHistory->GetAt(1), false);
        return answer;
    };
    auto select = [&](const String& name) {
        w.s().RecoveryProfile = name;
        f->RecCurrentProfileBox->SetText(name);
        f->SelectRecoverFilesButtonClick(nullptr);
    };

    select("Beta");
    EXPECT_TRUE(w.s().RecoveryFilesChosen);
    EXPECT_TRUE(f->RecoverNowButton->Enabled());
    EXPECT_TRUE(f->RecoverStartRecoveryButton->Enabled());
    f->ShowPage(f->StartRecoveryPage);
    EXPECT_EQ("1", f->RecoverNumFilesLabel->Caption());
    EXPECT_EQ("4  B", f->RecoverSizeFilesLabel->Caption());

    // Another profile in the box: the choice is gone.
    f->RecCurrentProfileBox->SetText("Alpha");
    EXPECT_FALSE(f->RecoverNowButton->Enabled());
    EXPECT_EQ(0, f->FRecoverySelection->GetCount());
    EXPECT_FALSE(w.s().RecoveryFilesChosen);

    select("Beta");
    ASSERT_TRUE(f->RecoverNowButton->Enabled());
    answer = mrCancel;  // a choice made and then cancelled counts for nothing
    select("Beta");
    EXPECT_FALSE(f->RecoverNowButton->Enabled());
    EXPECT_FALSE(f->RecoverStartRecoveryButton->Enabled());
    EXPECT_EQ(0, f->FRecoverySelection->GetCount());
    answer = mrOk;
    choose = false;  // OK without a version
    select("Beta");
    EXPECT_FALSE(f->RecoverNowButton->Enabled());

    a.boxes.clear();
    select("Nobody");
    select("Alpha");
    // A file that reads as a profile when chosen but not any more when the selector loads it.
    CopyFileA((w.dir / "Beta.bup").c_str(), (w.dir / "Broken.bup").c_str(), FALSE);
    w.s().RecoveryProfile = "Broken";
    f->RecCurrentProfileBox->SetText("Broken");
    w.dir.Write("Broken.bup", "not a profile");
    f->SelectRecoverFilesButtonClick(nullptr);
    EXPECT_EQ((std::vector<String>{"There are no files in this profile's history",
                                   "There are no files in this profile's history", "Failed to load the profile"}),
              a.boxes);
    EXPECT_FALSE(w.s().RecoveryFilesChosen);
}

// "Recover Now!" fills the session input from the pages and forgets the choice afterwards.
TEST(RunControl, RecoveryRunInput) {
    Window w;
    TForm1* f = w.f;
    Answers a;
    RecoverySessionInput seen;
    CBuProfile* profile = nullptr;
    a.form = [&](TForm* form) -> int32_t {
        if (auto* dlg = dynamic_cast<TRecoveryDlg*>(form)) {
            dlg->GetSelection()->AddCopy(*dlg->FHistory->GetAt(0), false);
            return mrOk;
        }
        if (auto* down = dynamic_cast<TDownThreadForm*>(form)) {
            seen.Level = down->Input.Level;
            seen.DecryptionPassword = down->Input.DecryptionPassword;
            seen.ProfileName = down->Input.ProfileName;
            seen.AltFolder = down->Input.AltFolder;
            seen.ArchiveNames.Assign(down->Input.ArchiveNames);
            profile = down->Input.Profile;
            return mrOk;
        }
        return mrNone;
    };
    struct Case {
        bool alternate;
        const char* current;
        bool unread;  // the backup guide could not read the file: its document is empty
        bool sameDocument;
    } cases[] = {{false, "Alpha", false, false}, {true, "Beta", false, true}, {false, "Beta", true, false}};
    for (const Case& c : cases) {
        w.s().SetCurrentProfile(c.current);
        f->BackupSpeedButtonClick(nullptr);
        f->FBackupProfileUnread = c.unread;
        f->RecCurrentProfileBox->SetText("Beta");
        f->ShowPage(f->RecoverSelectFilesPage);
        (c.alternate ? f->RenameFileRadioButton : f->ReplaceFileRadioButton)->SetChecked(true);
        f->RecoverPasswordBox->SetText("typed key");
        f->SelectRecoverFilesButtonClick(nullptr);
        f->RecoverNowButtonClick(nullptr);
        EXPECT_EQ(2, seen.Level);
        EXPECT_EQ("typed key", seen.DecryptionPassword);
        EXPECT_EQ("Beta", seen.ProfileName);
        EXPECT_EQ(c.alternate ? w.folder + "\\Recovered Files" : String(), seen.AltFolder);
        ASSERT_EQ(1, seen.ArchiveNames.Count());
        EXPECT_EQ("202601021200000", seen.ArchiveNames[0]);
        EXPECT_EQ(c.sameDocument ? f->FCurrentProfile : &f->FRecoveryProfile, profile);
        EXPECT_EQ("0", f->RecoverNumFilesLabel->Caption());
        EXPECT_FALSE(f->RecoverNowButton->Enabled());
        EXPECT_EQ(0, f->FRecoverySelection->GetCount());
    }
}

// While a manual run is active, neither the schedule tick nor a run message from elsewhere
// starts an automatic session inside its window, and the run stays busy to its end.
// Alpha.bup was held by another program when the guide loaded it, and a file was added in the
// window since: "Backup Now!" reads the file again and runs over what it holds, or, while it is
// still held, refuses with the page's message. The session's final save never writes the
// window's half profile over the file.
TEST(RunControl, BackupNowReadsAnUnreadProfileFirst) {
    for (bool stillHeld : {true, false}) {
        SCOPED_TRACE(stillHeld ? "still held" : "free again");
        Window w;
        TForm1* f = w.f;
        f->Show();
        const String before = ReadWholeFile(w.dir / "Alpha.bup");
        TFileHolder held(w.dir / "Alpha.bup");
        ASSERT_TRUE(ClickAndWait(f->BackupSpeedButton, [f] { return f->FBackupProfileUnread; }));
        f->FCurrentProfile->GetFiles().Add(w.dir.Write("added.txt", "added in the editor"));
        if (!stillHeld) held.Release();
        f->ShowPage(f->StartBackupPage);
        Answers a;
        bool shown = false;
        std::vector<String> sources;
        a.form = [&](TForm* form) -> int32_t {
            auto* up = dynamic_cast<TUpThreadForm*>(form);
            if (!up) return mrNone;
            shown = true;
            for (int32_t i = 0; i < up->Input.SourcePaths.Count(); ++i) sources.push_back(up->Input.SourcePaths[i]);
            return mrOk;
        };
        ASSERT_TRUE(ClickAndWait(f->BackupNowButton, [&] { return shown || !a.boxes.empty(); }));
        if (stillHeld) {
            EXPECT_FALSE(shown);
            EXPECT_EQ((std::vector<String>{"Unable to open profile Alpha"}), a.boxes);
        } else {
            EXPECT_TRUE(shown);
            std::sort(sources.begin(), sources.end());
            EXPECT_EQ((std::vector<String>{w.dir / "a1.txt", w.dir / "a2.txt"}), sources) << "the file's two files";
            EXPECT_FALSE(f->FBackupProfileUnread);
        }
        held.Release();
        if (stillHeld) {
            EXPECT_EQ(before, ReadWholeFile(w.dir / "Alpha.bup"));
        }
        EXPECT_FALSE(f->FBusy);
        f->Hide();
    }
}

TEST(RunControl, NoAutomaticRunInsideAManualOne) {
    Window w;
    TForm1* f = w.f;
    w.ScheduleOn();
    Answers a;
    int windows = 0, queued = -1;
    bool posted = true, busy = false;
    a.form = [&](TForm* form) -> int32_t {
        if (!dynamic_cast<TUpThreadForm*>(form)) return mrNone;
        if (++windows > 1) return mrOk;  // an automatic backup inside this one
        w.s().DueQueue->Add("Beta");
        f->AutoBUTimerTimer(nullptr);
        MSG m;
        posted = PeekMessageA(&m, f->Handle(), WM_RUNAUTOBACKUP, WM_RUNAUTOBACKUP, PM_REMOVE) != 0;
        SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
        busy = f->FBusy;
        queued = w.s().DueQueue->Count();
        return mrOk;
    };
    f->BackupNowButtonClick(nullptr);
    EXPECT_EQ(1, windows);
    EXPECT_FALSE(posted) << "the tick posts nothing while a run is active";
    EXPECT_TRUE(busy);
    EXPECT_EQ(1, queued) << "Beta is still due";
    EXPECT_FALSE(f->FBusy);
    EXPECT_TRUE(f->AutoBUTimer->Enabled());
    EXPECT_EQ(TRAY_IDLE, f->FRunState.TrayImage());
}

// The version dialog serves other windows too (the CD recovery takes its choice from it): a
// choice made there after the recovery page's own never reaches "Recover Now!".
TEST(RunControl, AnotherWindowsChoiceNeverReachesRecoverNow) {
    guitest::StartWatchdog(180);
    Window w;
    TForm1* f = w.f;
    ReadyForRecovery(w);
    Answers a;
    std::vector<String> paths, tags;
    bool recovered = false;
    a.form = [&](TForm* form) -> int32_t {
        auto* down = dynamic_cast<TDownThreadForm*>(form);
        if (!down) return mrNone;  // the version dialog runs as the user sees it
        for (int32_t i = 0; i < down->Input.ArchiveNames.Count(); ++i) {
            paths.push_back(down->Input.RestorePaths[i]);
            tags.push_back(down->Input.ArchiveNames[i]);
        }
        recovered = true;
        return mrOk;
    };
    OpenRecoveryStepFive(f);

    // On the recovery page: both versions of b1.txt clicked, the newer one unchecked again by
    // the keyboard, the choice accepted.
    TRecoveryDlg* dlg = RecoveryDlg;
    TListView* list = dlg->ListView1;
    const TNotifyEvent show = dlg->OnShow;
    auto clickLine = [&](int i) {
        const POINT p = ItemPoint(list, i, 60);
        ClickAt(list, p.x, p.y);
    };
    dlg->OnShow = [&](TObject* sender) {
        show(sender);
        Script(dlg, {[&] { dlg->TreeView1->SetSelected(NodeAt(dlg->TreeView1, w.dir / "b1.txt")); },
                     [&] { clickLine(0); },
                     [&] {
                         list->SetFocus();
                         clickLine(1);
                     },
                     [&] { Key(VK_SPACE, list); },
                     [&] { Click(dlg->BitBtn1); }});
    };
    ASSERT_TRUE(ClickAndWait(f->SelectRecoverFilesButton, [&] { return f->RecoverNowButton->Enabled(); }, 20000));
    ASSERT_EQ(1, f->FRecoverySelection->GetCount());

    // Another window sets the dialog up with its own history and accepts a choice there.
    CBuFileList disc;
    auto* other = new CBuFile("E:\\Disc\\c1.txt", 100, 7);
    other->SetVersion("202602011200000");
    disc.Add(other, false);
    dlg->SetSource(&disc, "E:\\Disc\\Other");
    dlg->OnShow = [&](TObject* sender) {
        show(sender);
        Script(dlg, {[&] { dlg->TreeView1->SetSelected(dlg->TreeView1->GetFirstNode()); },
                     [&] { Click(dlg->PickAllButton); },
                     [&] { Click(dlg->BitBtn1); }});
    };
    ASSERT_EQ(mrOk, dlg->ShowModal());
    dlg->OnShow = show;
    ASSERT_EQ(1, dlg->GetSelection()->GetCount());
    ASSERT_EQ("202602011200000", dlg->GetSelection()->GetAt(0)->GetVersion());

    // Step 6 and "Recover Now!" still hold the recovery page's choice.
    ASSERT_TRUE(ClickAndWait(f->RecoverStartRecoveryButton,
                             [&] { return f->ActionPageControl->ActivePage() == f->StartRecoveryPage; }));
    EXPECT_EQ("1", f->RecoverNumFilesLabel->Caption());
    EXPECT_EQ("4  B", f->RecoverSizeFilesLabel->Caption());
    ASSERT_TRUE(f->RecoverNowButton->Enabled());
    ASSERT_TRUE(ClickAndWait(f->RecoverNowButton, [&] { return recovered && !f->FBusy; }, 20000));
    EXPECT_EQ(std::vector<String>{w.dir / "b1.txt"}, paths);
    EXPECT_EQ(std::vector<String>{"202601021200000"}, tags);
    EXPECT_TRUE(a.boxes.empty());
    f->Hide();
}

// "Alternate Folder" takes only a full path with its drive: anything else is refused before the
// run starts, with the choice, the page and the typed folder kept, and the corrected folder then
// runs the same choice. "Original Folders" passes no folder, whatever the box shows.
TEST(RunControl, AlternateFolderMustBeAFullDrivePath) {
    guitest::StartWatchdog(180);
    Window w;
    TForm1* f = w.f;
    ReadyForRecovery(w);
    w.ScheduleOn();
    Answers a;
    std::vector<String> folders;  // of each run
    a.form = [&](TForm* form) -> int32_t {
        if (auto* dlg = dynamic_cast<TRecoveryDlg*>(form)) {
            dlg->GetSelection()->AddCopy(*dlg->FHistory->GetAt(0), false);
            return mrOk;
        }
        if (auto* down = dynamic_cast<TDownThreadForm*>(form)) {
            folders.push_back(down->Input.AltFolder);
            return mrOk;
        }
        return mrNone;
    };
    auto onPage = [f](TTabSheet* page) { return [f, page] { return f->ActionPageControl->ActivePage() == page; }; };
    auto choose = [&](TRadioButton* target) {
        ASSERT_TRUE(ClickAndWait(f->SelectRecoverFilesButton, [&] { return f->RecoverNowButton->Enabled(); }));
        ASSERT_TRUE(ClickAndWait(target, [&] { return target->Checked(); }));
    };
    // From step 5 (which shows its default folder again each time): the folder typed, Next,
    // "Recover Now!", until a message or a session window answered.
    auto recoverInto = [&](const String& typed) {
        if (f->ActionPageControl->ActivePage() != f->RecoverSelectFilesPage) {
            ASSERT_TRUE(ClickAndWait(f->StartRecLastButton, onPage(f->RecoverSelectFilesPage)));
        }
        guitest::TypeOver(f->AltDirEdit, typed);
        guitest::PumpUntil([&] { return f->AltDirEdit->Text() == typed; });
        ASSERT_TRUE(ClickAndWait(f->RecSelNextButton, onPage(f->StartRecoveryPage)));
        const size_t boxes = a.boxes.size(), runs = folders.size();
        ASSERT_TRUE(ClickAndWait(f->RecoverNowButton,
                                 [&] { return a.boxes.size() > boxes || (folders.size() > runs && !f->FBusy); }));
    };
    OpenRecoveryStepFive(f);
    choose(f->RenameFileRadioButton);

    for (const char* typed : {"restored2", "\\restored", "C:restored", "V:"}) {
        SCOPED_TRACE(typed);
        a.boxes.clear();
        recoverInto(typed);
        ASSERT_EQ(1u, a.boxes.size());
        EXPECT_EQ("Please enter the alternate folder as a full path with its drive, such as D:\\Recovered Files.",
                  a.boxes[0]);
        EXPECT_TRUE(folders.empty()) << "no session window";
        EXPECT_EQ(f->StartRecoveryPage, f->ActionPageControl->ActivePage());
        EXPECT_TRUE(f->RecoverNowButton->Enabled());
        EXPECT_EQ(1, f->FRecoverySelection->GetCount());
        EXPECT_EQ(typed, f->AltDirEdit->Text());
        EXPECT_TRUE(f->RenameFileRadioButton->Checked());
        EXPECT_FALSE(f->FBusy);
        EXPECT_TRUE(f->AutoBUTimer->Enabled()) << "the schedule was not touched";
    }

    a.boxes.clear();
    recoverInto("V:\\Restored");
    EXPECT_TRUE(a.boxes.empty());
    ASSERT_EQ(1u, folders.size());
    EXPECT_EQ("V:\\Restored", folders[0]);

    ASSERT_TRUE(ClickAndWait(f->StartRecLastButton, onPage(f->RecoverSelectFilesPage)));
    choose(f->ReplaceFileRadioButton);
    recoverInto("restored2");
    EXPECT_TRUE(a.boxes.empty());
    ASSERT_EQ(2u, folders.size());
    EXPECT_EQ("", folders[1]);
    f->Hide();
}
