// The schedule page, the timer's tick and the automatic runner. AutoRunner_test.py runs each
// case from a program folder of its own (profiles and backup.log live beside the program) and
// starts the FTP server the timer-started backup talks to.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "model/backup.h"
#include "platform/DateUtils.h"
#include "sessions/UpThreadMain.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/FileHolder.h"
#include "tests/support/HeldClock.h"
#include "tests/support/TempDir.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/ProxyConfigDlg.h"

namespace {

using harness::Boxes;
using harness::Window;

using driver::Env;

String Folder() {
    String f = GetProgramFolder();
    if (!f.empty() && f.back() == '\\') f.pop_back();
    return f;
}

String LogPath() { return Folder() + "\\backup.log"; }

std::vector<String> LogLines() {
    std::ifstream in(LogPath().c_str(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<String> lines;
    String text = all.str(), line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else {
            line += text[i];
        }
    }
    return lines;
}

void SaveProfile(const String& name, const std::vector<String>& files) {
    CBuProfile p;
    for (const String& f : files) p.GetFiles().Add(f);
    CBuFiltList master;
    master.LoadMasterList();
    ASSERT_TRUE(p.SaveToFile(Folder() + "\\" + name + ".bup", master));
}

void WriteFile(const String& path, const String& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary);
    out << bytes;
}

void Ready(GlobalVariables& g) {
    g.UseModem = false;
    g.UserName = "alice01";
    g.AccountPassword = "secret77";
    g.EncryptionLevel = 2;
    g.EncryptionPassword = "cipher99";
}

const String kRule(51, '=');

// The account of the driver's server, no encryption (so unzip can read the archives).
void ServerAccount(GlobalVariables& g) {
    Ready(g);
    g.UserName = Env("QV_USER");
    g.AccountPassword = Env("QV_PASS");
    g.EncryptionLevel = 0;
    g.UseProxy = false;
}

// The ';'-separated files the driver wrote on its test drive.
std::vector<String> DriverFiles() {
    std::vector<String> files;
    const String list = Env("QV_FILES");
    for (size_t from = 0, to; from < list.size(); from = to + 1) {
        to = list.find(';', from);
        if (to == String::npos) to = list.size();
        files.push_back(list.substr(from, to - from));
    }
    return files;
}

}  // namespace

TEST(AutoRunner, TimeTexts) {
    const struct {
        int minutes;
        const char* text;
    } cases[] = {{0, "0:00 AM"},    {5, "0:05 AM"},    {55, "0:55 AM"},    {719, "11:59 AM"},
                 {720, "12:00 PM"}, {725, "12:05 PM"}, {780, "1:00 PM"},   {1435, "11:55 PM"}};
    for (const auto& c : cases) EXPECT_EQ(c.text, TForm1::MinutesToTimeText(c.minutes)) << c.minutes;
}

// The arrows step in fives and wrap at both ends; the time text follows the number.
TEST(AutoRunner, UpDownWrapsThroughTheDay) {
    guitest::StartWatchdog(120);
    Window w("UpDown", Ready);
    TForm1* f = w.Form;
    f->Show();
    f->AutomaticSpeedButton->Click();
    f->ShowPage(f->AutoSchedulePage);
    TEdit* number = f->TimeNumber[0];
    number->SetText("1435");
    f->UpDown[0]->SetPosition(1435);
    number->SetFocus();
    guitest::PostKey(number->Handle(), VK_UP);
    ASSERT_TRUE(guitest::PumpUntil([&] { return number->Text() == "0"; })) << number->Text();
    EXPECT_EQ("0:00 AM", f->TimeString[0]->Text());
    EXPECT_TRUE(f->AutoSchedOKButton->Visible()) << "a step of the arrows is a change";
    guitest::PostKey(number->Handle(), VK_DOWN);
    ASSERT_TRUE(guitest::PumpUntil([&] { return number->Text() == "1435"; })) << number->Text();
    EXPECT_EQ("11:55 PM", f->TimeString[0]->Text());
    f->AutoSchedCancelButton->Click();
    f->Hide();
}

// Changing profile, day or time forgets the last run; the enabled box alone keeps it. The
// timer runs exactly while a session is enabled.
TEST(AutoRunner, ScheduleSaveAndCancel) {
    SaveProfile("Alpha", {});
    SaveProfile("Beta", {});
    Window w("ScheduleSave", [](GlobalVariables& g) {
        Ready(g);
        for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
            g.SessionProfile[i] = "Alpha";
            g.SessionDay[i] = 7;
            g.SessionTime[i] = 600;
            g.SessionEnabled[i] = false;
            g.SessionLastRun[i] = 45000.5;
        }
        g.SessionProfile[6] = "Gone";
    });
    TForm1* f = w.Form;
    EXPECT_FALSE(f->AutoBUTimer->Enabled());
    f->AutomaticSpeedButton->Click();
    ASSERT_EQ(f->AutoSchedulePage, f->ActionPageControl->ActivePage());
    EXPECT_FALSE(f->AnyPageInEditMode()) << "filling the page leaves it unchanged";
    EXPECT_EQ("10:00 AM", f->TimeString[0]->Text());
    EXPECT_EQ(-1, f->ABSProfile[6]->ItemIndex()) << "a vanished profile shows an empty box";
    ASSERT_EQ(2, f->ABSProfile[0]->Count());

    f->ABSEnabled[0]->SetChecked(true);                  // enabled only: keeps the last run
    f->ABSProfile[1]->SetItemIndex(1);                   // profile: forgets it
    f->ABSDayBox[2]->SetItemIndex(3);                    // day: forgets it
    f->TimeNumber[3]->SetText("615");                    // time: forgets it
    f->ABSDayBox[4]->SetItemIndex(7);                    // the same day again: no change
    f->AutoSchedOKButton->Click();
    EXPECT_FALSE(f->AnyPageInEditMode());
    EXPECT_TRUE(f->AutoBUTimer->Enabled());
    w.Stored([](GlobalVariables& g) {
        EXPECT_TRUE(g.SessionEnabled[0]);
        EXPECT_DOUBLE_EQ(45000.5, g.SessionLastRun[0]);
        EXPECT_EQ("Beta", g.SessionProfile[1]);
        EXPECT_DOUBLE_EQ(0, g.SessionLastRun[1]);
        EXPECT_EQ(3, g.SessionDay[2]);
        EXPECT_DOUBLE_EQ(0, g.SessionLastRun[2]);
        EXPECT_EQ(615, g.SessionTime[3]);
        EXPECT_DOUBLE_EQ(0, g.SessionLastRun[3]);
        EXPECT_DOUBLE_EQ(45000.5, g.SessionLastRun[4]);
        EXPECT_EQ("", g.SessionProfile[6]) << "the empty box is stored as an empty name";
    });

    f->ABSEnabled[0]->SetChecked(false);
    f->AutoSchedOKButton->Click();
    EXPECT_FALSE(f->AutoBUTimer->Enabled()) << "no session enabled: the timer stops";

    f->ABSDayBox[0]->SetItemIndex(1);
    f->TimeNumber[0]->SetText("700");
    f->AutoSchedCancelButton->Click();
    EXPECT_EQ(7, f->ABSDayBox[0]->ItemIndex());
    EXPECT_EQ("600", f->TimeNumber[0]->Text());
    EXPECT_FALSE(f->AnyPageInEditMode());
}

// A typed time that is not a minute of the day is refused and nothing is stored.
TEST(AutoRunner, ScheduleSaveRefusesBadTimes) {
    Window w("ScheduleTimes", Ready);
    TForm1* f = w.Form;
    f->AutomaticSpeedButton->Click();
    for (const char* typed : {"1440", "-5", "abc", "", "12.5"}) {
        SCOPED_TRACE(typed);
        Boxes boxes;
        f->TimeNumber[2]->SetText(typed);
        f->ABSEnabled[2]->SetChecked(true);
        f->AutoSchedOKButton->Click();
        ASSERT_EQ(1u, boxes.Shown.size());
        EXPECT_NE(String::npos, boxes.Shown[0].find("backup number 3"));
        EXPECT_TRUE(f->AutoSchedOKButton->Visible()) << "still being edited";
        EXPECT_FALSE(f->FSettings->SessionEnabled[2]);
        f->AutoSchedCancelButton->Click();
    }
    Boxes boxes;
    f->TimeNumber[2]->SetText("1439");
    f->AutoSchedOKButton->Click();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(1439, f->FSettings->SessionTime[2]);
    EXPECT_EQ("11:59 PM", f->TimeString[2]->Text());
}

// Every refusal with real files: the exact lines after the log's earlier content, the tray
// image, and the schedule running again.
TEST(AutoRunner, RefusalsAreLoggedNotShown) {
    SaveProfile("Empty", {});
    SaveProfile("Work", {});
    SaveProfile("Held", {});
    SaveProfile("My_Docs~2", {});  // shaped like a short alias, but the file's own name
    WriteFile(Folder() + "\\Broken.bup", "this is not a profile at all");
    Window w("Refusals", [](GlobalVariables& g) {
        Ready(g);
        g.SessionProfile[0] = "My_Docs~2";
    });
    TForm1* f = w.Form;
    const String pn = f->FSettings->ProductName;
    EXPECT_EQ("My_Docs~2", f->FSettings->SessionProfile[0]) << "the schedule row is read";
    const struct {
        const char* name;
        std::vector<String> lines;
        int tray;
    } cases[] = {
        {"Ghost", {"Error:  Profile could not be found in root directory.", "Warning:  No files were backed up!"},
         TRAY_PROBLEM},
        {"Work", {"Error:  Profile is currently in use by " + pn + ".", "Warning:  No files were backed up!"},
         TRAY_PROBLEM},
        {"Held", {"Error:  Profile is currently opened by another application.", "Warning:  No files were backed up!"},
         TRAY_PROBLEM},
        {"Broken", {"Error:  Profile is corrupted.", "Warning:  No files were backed up!"}, TRAY_PROBLEM},
        {"Empty", {"There are no new/changed files requiring backup in this profile."}, TRAY_IDLE},
        {"My_Docs~2", {"There are no new/changed files requiring backup in this profile."}, TRAY_IDLE},
    };
    f->FSettings->CurrentProfile = "Work";
    HANDLE held = CreateFileA((Folder() + "\\Held.bup").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    Boxes boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = LogLines().size();
        const int adds = harness::TrayAdds();
        f->FSettings->ScanProfiles();
        f->FSettings->DueQueue->Add(c.name);
        ASSERT_TRUE(f->FRunState.ClaimForPostedRun());  // as the tick does before it posts
        SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
        const std::vector<String> lines = LogLines();
        ASSERT_EQ(before + 7 + c.lines.size(), lines.size());
        EXPECT_EQ("", lines[before]);
        EXPECT_EQ("", lines[before + 1]);
        EXPECT_EQ(kRule, lines[before + 2]);
        EXPECT_EQ(String("Automatic Backup session for the profile:    ") + c.name, lines[before + 3]);
        EXPECT_EQ(0u, lines[before + 4].find("(Completed at "));
        EXPECT_EQ(kRule, lines[before + 5]);
        EXPECT_EQ("Summary:", lines[before + 6]);
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(c.lines[i], lines[before + 7 + i]);
        EXPECT_EQ(c.tray, f->FRunState.TrayImage());
        EXPECT_EQ(adds + 1, harness::TrayAdds()) << "no running image for a refusal";
        EXPECT_FALSE(f->FBusy);
        EXPECT_TRUE(f->AutoBUTimer->Enabled());
        EXPECT_EQ(0, f->FSettings->DueQueue->Count());
    }
    CloseHandle(held);
    EXPECT_TRUE(boxes.Shown.empty()) << "a refusal shows no message";

    // The recovery guide's profile is protected the same way, and the "X" button frees both.
    f->FSettings->CurrentProfile = "";
    f->RecCurrentProfileBox->SetText("Empty");
    f->FSettings->DueQueue->Add("Empty");
    ASSERT_TRUE(f->FRunState.ClaimForPostedRun());
    SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
    EXPECT_EQ("Error:  Profile is currently in use by " + pn + ".", LogLines()[LogLines().size() - 2]);
    f->ExitSpeedButton->Click();
    f->FSettings->DueQueue->Add("Empty");
    ASSERT_TRUE(f->FRunState.ClaimForPostedRun());
    SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
    EXPECT_EQ("There are no new/changed files requiring backup in this profile.", LogLines().back());
}

// The tick with the program's clock: the window after the start time, seven sessions queued in
// name order and run one per tick, and a clock set back.
TEST(AutoRunner, TimerTicksQueueDueSessions) {
    const char* names[7] = {"Gamma", "Alpha", "Zeta", "Beta", "Eta", "Delta", "Epsilon"};
    for (const char* n : names) SaveProfile(n, {});
    const TDateTime day = EncodeDate(2026, 12, 16);  // a Wednesday
    Window w("Ticks", [&](GlobalVariables& g) {
        Ready(g);
        for (int i = 0; i < 7; ++i) {
            g.SessionProfile[i] = names[i];
            g.SessionDay[i] = i == 0 ? 3 : 7;
            g.SessionTime[i] = 600;
            g.SessionEnabled[i] = true;
            g.SessionLastRun[i] = 0;
        }
    });
    TForm1* f = w.Form;
    EXPECT_TRUE(f->AutoBUTimer->Enabled()) << "a session is enabled at start";
    const TDateTime start = day + 600.0 / 1440;
    const struct {
        double minutes;  // after the start time
        bool due;
    } window[] = {{-0.1, false}, {-1, false}, {3.05, false}, {0.5, true}};
    for (const auto& c : window) {
        HeldClock clock(start + c.minutes / 1440);
        f->AutoBUTimerTimer(nullptr);
        EXPECT_EQ(c.due, f->FBusy) << c.minutes;
        EXPECT_EQ(c.due ? 7 : 0, f->FSettings->DueQueue->Count()) << c.minutes;
        EXPECT_EQ(!c.due, f->AutoBUTimer->Enabled()) << c.minutes;
    }
    // One run per posted message, in name order.
    std::vector<String> ran;
    HeldClock clock(start + 0.6 / 1440);
    for (int n = 0; n < 7; ++n) {
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, f->Handle(), WM_RUNAUTOBACKUP, WM_RUNAUTOBACKUP, PM_REMOVE)) << n;
        ran.push_back((*f->FSettings->DueQueue)[0]);
        DispatchMessageA(&m);
        if (n < 6) f->AutoBUTimerTimer(nullptr);
    }
    EXPECT_EQ((std::vector<String>{"Alpha", "Beta", "Delta", "Epsilon", "Eta", "Gamma", "Zeta"}), ran);
    EXPECT_EQ(0, f->FSettings->DueQueue->Count());
    EXPECT_FALSE(f->FBusy);

    // A clock set back a day: nothing is due (last runs lie ahead), nothing hangs, and the next
    // day's window runs them again.
    {
        HeldClock back(start - 1 + 0.5 / 1440);
        f->AutoBUTimerTimer(nullptr);
        EXPECT_FALSE(f->FBusy);
        EXPECT_EQ(0, f->FSettings->DueQueue->Count());
    }
    HeldClock next(start + 1 + 0.5 / 1440);
    f->AutoBUTimerTimer(nullptr);
    EXPECT_EQ(6, f->FSettings->DueQueue->Count()) << "every day's sessions; Wednesday's waits a week";
    MSG m;
    while (PeekMessageA(&m, f->Handle(), WM_RUNAUTOBACKUP, WM_RUNAUTOBACKUP, PM_REMOVE)) {
    }
    f->FRunState.DropPostedClaim();  // the run message taken away unhandled
    EXPECT_FALSE(f->FBusy);
}

// While the filter question the runner would ask is already open, the profile download holds
// the server, or the CD recovery form or the log viewer is open, the run waits: the name stays
// due, nothing is logged, the timer goes on.
TEST(AutoRunner, WaitsForItsOwnDialogAndTheDownload) {
    SaveProfile("Empty", {});
    Window w("Waits", Ready);
    TForm1* f = w.Form;
    SynchronizeFilterDlg = CreateForm<TSynchronizeFilterDlg>(nullptr);
    f->FSettings->ScanProfiles();
    const struct {
        const char* what;
        std::function<void(bool)> hold;
    } cases[] = {
        {"filter question", [](bool on) { SynchronizeFilterDlg->SetVisible(on); }},
        {"profile download", [f](bool on) { f->FServerConnectionHeld = on; }},
        {"CD recovery form", [f](bool on) { f->FCDRecoverOpen = on; }},
        // It would hide the run, and closed show the idle image over its result.
        {"log viewer", [f](bool on) { f->FLogViewerOpen = on; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = LogLines().size();
        c.hold(true);
        ASSERT_TRUE(f->AutoRunMustWait());
        f->FSettings->DueQueue->Add("Empty");
        ASSERT_TRUE(f->FRunState.ClaimForPostedRun());
        SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
        EXPECT_EQ(1, f->FSettings->DueQueue->Count());
        EXPECT_EQ(before, LogLines().size());
        EXPECT_FALSE(f->FBusy);
        EXPECT_TRUE(f->AutoBUTimer->Enabled());
        c.hold(false);
        ASSERT_TRUE(f->FRunState.ClaimForPostedRun());
        SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
        EXPECT_EQ(0, f->FSettings->DueQueue->Count());
        EXPECT_EQ(before + 8, LogLines().size());
    }
    SynchronizeFilterDlg->Free();
    SynchronizeFilterDlg = nullptr;
}

// A failure inside the tick is logged and the timer keeps running, also when it struck after
// the tick had claimed the run.
int gClockCalls = 0, gClockFailsAt = 0;
TDateTime FailingClock() {
    if (++gClockCalls == gClockFailsAt) throw Exception("the clock cannot be read");
    return HeldClock::Time();
}

TEST(AutoRunner, ATickThatFailsIsLoggedAndTheTimerGoesOn) {
    Window w("TickFails", [](GlobalVariables& g) {
        Ready(g);
        g.SessionProfile[0] = "Any";
        g.SessionDay[0] = 7;
        g.SessionTime[0] = 600;
        g.SessionEnabled[0] = true;
    });
    TForm1* f = w.Form;
    for (int failsAt : {1, 2}) {
        SCOPED_TRACE(failsAt);
        f->FSettings->DueQueue->Clear();
        f->FSettings->SessionLastRun[0] = 0;
        f->AutoBUTimer->SetEnabled(true);
        HeldClock::Time() = EncodeDate(2026, 12, 16) + 601.0 / 1440;
        gClockCalls = 0;
        gClockFailsAt = failsAt;
        SetClock(&FailingClock);
        const size_t before = LogLines().size();
        EXPECT_NO_THROW(f->AutoBUTimerTimer(nullptr));
        SetClock(nullptr);
        EXPECT_TRUE(f->AutoBUTimer->Enabled());
        EXPECT_FALSE(f->FBusy);
        ASSERT_GT(LogLines().size(), before);
        EXPECT_NE(String::npos, LogLines().back().find("the clock cannot be read"));
    }
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, f->Handle(), WM_RUNAUTOBACKUP, WM_RUNAUTOBACKUP, PM_REMOVE));
}

// Handles the messages posted up to now, the last of them included.
void HandlePosted() {
    bool done = false;
    guitest::Later([&] { done = true; });
    guitest::PumpUntil([&] { return done; });
}

// While a session runs, from the schedule with the window in the tray or from "Backup Now!"
// with the window open, the tray leads to the session and never to the window's pages, the
// tray tools that would share the run's files refuse, and the window takes no input.
TEST(AutoRunner, TheMainWindowWaitsForARunningSession) {
    guitest::StartWatchdog(120);
    WriteFile(Folder() + "\\waits.txt", "a file to back up");
    SaveProfile("Waits", {Folder() + "\\waits.txt"});
    Window w("RunWaits", Ready);
    TForm1* f = w.Form;
    const String wait = "A backup or recovery session is running. Please wait until it has finished.";
    for (bool fromTheWindow : {false, true}) {
        SCOPED_TRACE(fromTheWindow ? "manual run, window open" : "automatic run, window in the tray");
        struct Seen {
            bool sessionShown = false, mainShown = false, mainEnabled = false, pageKept = false;
            std::vector<String> boxes, forms;
        } seen;
        guitest::HookScope hook([&](const TMessageRequest& r) -> int32_t {
            if (r.Kind == TMessageRequest::mkMessageBox) {
                seen.boxes.push_back(r.Text);
                return mrOk;
            }
            if (!r.Form) return mrNone;
            if (!dynamic_cast<TUpThreadForm*>(r.Form)) {
                seen.forms.push_back(r.Form->Caption());
                return mrCancel;
            }
            seen.sessionShown = true;
            // The user at the tray while the session runs: a left click, then each menu item
            // but Exit, as the menu sends them.
            PostMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_LBUTTONUP);
            for (TMenuItem* item : {f->OpenZVN, f->CDRecover, f->ViewLogFile})
                PostMessageA(f->Handle(), WM_COMMAND, item->Command(), 0);
            HandlePosted();
            seen.mainShown = f->Visible();
            seen.mainEnabled = IsWindowEnabled(f->Handle()) != FALSE;
            seen.pageKept = f->ActionPageControl->ActivePage() == f->StartBackupPage;
            return mrOk;
        });
        if (fromTheWindow) {
            SendMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_LBUTTONUP);
            f->FSettings->SetCurrentProfile("Waits");
            f->BackupSpeedButton->Click();
            f->ShowPage(f->StartBackupPage);
            harness::Click(f->BackupNowButton);
            ASSERT_TRUE(guitest::PumpUntil([&] { return seen.sessionShown && !f->FBusy; }));
            EXPECT_TRUE(seen.pageKept) << "the tray left the window's page as it was";
        } else {
            f->FSettings->DueQueue->Add("Waits");
            ASSERT_TRUE(f->FRunState.ClaimForPostedRun());
            SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
            ASSERT_TRUE(seen.sessionShown);
            EXPECT_FALSE(seen.mainShown) << "the tray showed the main window during the run";
            EXPECT_FALSE(seen.mainEnabled) << "a hidden main window is kept from input too";
            EXPECT_FALSE(f->Visible());
        }
        EXPECT_EQ((std::vector<String>{wait, wait}), seen.boxes) << "Recover From CD-ROM and View Log File";
        EXPECT_TRUE(seen.forms.empty()) << seen.forms.front();
        EXPECT_TRUE(IsWindowEnabled(f->Handle())) << "the window takes input again after the run";
        EXPECT_FALSE(f->FBusy);
    }
    f->Hide();
}

// A filt.list held by another program when it was read is read again before the next run, by
// the schedule and by "Backup Now!" alike: neither is refused once it is free.
TEST(AutoRunner, AnUnreadFilterListIsReadAgainBeforeARun) {
    guitest::StartWatchdog(120);
    SaveProfile("Plain", {});
    {
        CBuFiltList master;
        master.LoadMasterList();
        master.SaveMasterList();
    }
    ASSERT_TRUE(FileExists(GetFilterListPath()));
    Boxes boxes;
    auto readWhileHeld = [](const std::function<void()>& read) {
        TFileHolder held(GetFilterListPath());
        read();
    };
    std::unique_ptr<Window> w;
    readWhileHeld([&] { w = std::make_unique<Window>("UnreadList", Ready); });
    TForm1* f = w->Form;
    ASSERT_TRUE(f->FFilterList.IsMasterUnread()) << "held at start-up";

    f->FSettings->ScanProfiles();
    f->FSettings->DueQueue->Add("Plain");
    ASSERT_TRUE(f->FRunState.ClaimForPostedRun());
    SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
    EXPECT_EQ("There are no new/changed files requiring backup in this profile.", LogLines().back());
    EXPECT_EQ(TRAY_IDLE, f->FRunState.TrayImage());
    EXPECT_FALSE(f->FFilterList.IsMasterUnread());

    f->Show();
    f->FSettings->SetCurrentProfile("Plain");
    f->BackupSpeedButton->Click();
    f->ShowPage(f->StartBackupPage);
    readWhileHeld([&] { f->FFilterList.LoadMasterList(false); });  // as a reading after a download
    ASSERT_TRUE(f->FFilterList.IsMasterUnread());
    boxes.Shown.clear();
    harness::Click(f->BackupNowButton);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !boxes.Shown.empty(); }));
    EXPECT_EQ("There are no files requiring backup in this profile", boxes.Shown.back());
    f->Hide();
    w.reset();
}

// Driven by AutoRunner_test.py with an FTP server: a session scheduled on the page falls due
// while a dialog is open; the timer starts the backup inside the dialog's modal loop, and the
// dialog still answers the keyboard afterwards.
TEST(AutoRunner, TimerStartedBackupWhileADialogIsOpen) {
    if (Env("QV_HOST").empty()) GTEST_SKIP() << "needs the server of AutoRunner_test.py";
    guitest::StartWatchdog(300);
    const std::vector<String> files = DriverFiles();
    SaveProfile("Docs", files);
    // A start time one or two minutes ago falls due at the next tick.
    SYSTEMTIME now;
    GetLocalTime(&now);
    while (now.wHour == 0 && now.wMinute < 2) {
        Sleep(5000);
        GetLocalTime(&now);
    }
    const int start = now.wHour * 60 + now.wMinute - 1;
    Window w("TimerBackup", [](GlobalVariables& g) {
        ServerAccount(g);
        g.PassiveMode = true;
    });
    TForm1* f = w.Form;
    f->FSettings->ServerHost = Env("QV_HOST");

    f->AutomaticSpeedButton->Click();
    ASSERT_EQ(f->AutoSchedulePage, f->ActionPageControl->ActivePage());
    const int docs = f->ABSProfile[0]->IndexOf("Docs");
    ASSERT_GE(docs, 0);
    f->ABSProfile[0]->SetItemIndex(docs);
    f->ABSDayBox[0]->SetItemIndex(7);
    f->TimeNumber[0]->SetText(IntToStr(start));
    f->ABSEnabled[0]->SetChecked(true);
    f->AutoSchedOKButton->Click();
    ASSERT_TRUE(f->AutoBUTimer->Enabled());

    // Any dialog of the program: a modal form with an edit and OK/Cancel.
    TForm* d = CreateForm<TForm>(nullptr);
    d->SetCaption("Waiting");
    d->SetBorderStyle(bsDialog);
    d->SetClientSize(300, 120);
    TEdit* edit = Make<TEdit>(d, 10, 10, 200, 21);
    TButton* ok = Make<TButton>(d, 40, 80, 75, 25, "OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    TButton* cancel = Make<TButton>(d, 140, 80, 75, 25, "Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    d->SetActiveControl(edit);
    auto ran = [&] {
        for (const String& l : LogLines())
            if (l == "Automatic Backup session for the profile:    Docs") return true;
        return false;
    };
    bool sawRun = false;
    d->OnShow = [&](TObject*) {
        guitest::Later([&] {
            sawRun = guitest::PumpUntil([&] { return ran() && !f->FBusy; }, 200000);
            edit->SetFocus();
            harness::Type(edit, "ok");
            guitest::PumpUntil([&] { return edit->Text() == "ok"; });
            guitest::PostKey(edit->Handle(), VK_ESCAPE);
        });
    };
    EXPECT_EQ(mrCancel, d->ShowModal());
    EXPECT_TRUE(sawRun) << "the session ran inside the dialog's loop";
    EXPECT_EQ("ok", edit->Text()) << "the dialog took typing after the run";
    d->Free();

    const String count = "  " + IntToStr(static_cast<int64_t>(files.size())) + " out of " +
                         IntToStr(static_cast<int64_t>(files.size())) +
                         " new/changed files were successfully backed up.";
    bool counted = false;
    for (const String& l : LogLines()) counted = counted || l == count;
    EXPECT_TRUE(counted) << count;
    EXPECT_EQ(TRAY_IDLE, f->FRunState.TrayImage());
    EXPECT_FALSE(f->FBusy);
    EXPECT_TRUE(f->AutoBUTimer->Enabled());
    EXPECT_EQ(0, f->FSettings->DueQueue->Count());
    CBuProfile p;
    ASSERT_TRUE(p.LoadFromFile(Folder() + "\\Docs.bup"));
    EXPECT_EQ(static_cast<int32_t>(files.size()), p.GetHistory().GetCount()) << "the run was recorded";
    for (int32_t i = 0; i < p.GetHistory().GetCount(); ++i)
        std::printf("VERSION %s\n", p.GetHistory().GetAt(i)->GetVersion().c_str());
}

// Driven by AutoRunner_test.py with a firewall or FTP proxy in front of the server: the proxy
// settings typed into the proxy dialog of the connection page and saved there carry a whole
// automatic backup.
TEST(AutoRunner, ProxyFromTheConnectionPageCarriesABackup) {
    if (Env("QV_FW_HOST").empty()) GTEST_SKIP() << "needs the peers of AutoRunner_test.py";
    guitest::StartWatchdog(300);
    const std::vector<String> files = DriverFiles();
    SaveProfile("Docs", files);
    Window w("ProxyBackup", [](GlobalVariables& g) {
        ServerAccount(g);
        g.PassiveMode = false;
    });
    TForm1* f = w.Form;
    f->FSettings->ServerHost = Env("QV_HOST");
    f->Show();
    f->BackupSpeedButton->Click();
    f->ShowPage(f->InternetConnectPage);

    const bool direct = Env("QV_FW_DIRECT") == "1";
    bool filled = false;
    guitest::Later([&] {
        TProxyConfigDlg* d = nullptr;
        guitest::PumpUntil([&] { return (d = dynamic_cast<TProxyConfigDlg*>(guitest::AnsweringForm())) != nullptr; });
        if (!d) return;
        d->UseProxyBox->SetChecked(true);
        d->ProxyDirectModeBox->SetChecked(direct);
        d->PassiveBox->SetChecked(Env("QV_PASSIVE", "1") == "1");
        d->Type->SetItemIndex(StrToIntDef(Env("QV_FW_TYPE"), 0));
        for (const auto& [edit, text] : std::vector<std::pair<TEdit*, String>>{
                 {d->Address, Env("QV_FW_HOST")}, {d->Port, Env("QV_FW_PORT")},
                 {d->UserName, Env("QV_FW_USER")}, {d->Password, Env("QV_FW_PASS")}}) {
            guitest::TypeOver(edit, text);
            guitest::PumpUntil([&] { return edit->Text() == text; });
        }
        filled = true;
        guitest::PostKey(d->Address->Handle(), VK_RETURN);
    });
    harness::Click(f->ProxyConfigButton);
    ASSERT_TRUE(guitest::PumpUntil([&] { return filled && f->ICPOKButton->Visible(); }, 30000));
    f->ICPOKButton->Click();
    w.Stored([&](GlobalVariables& g) {
        EXPECT_TRUE(g.UseProxy);
        EXPECT_EQ(direct, g.ProxyDirectMode);
        EXPECT_EQ(Env("QV_FW_HOST"), g.FirewallHost);
        EXPECT_EQ(StrToIntDef(Env("QV_FW_PORT"), -1), g.FirewallPort);
        EXPECT_EQ(StrToIntDef(Env("QV_FW_TYPE"), 0), g.FirewallType);
        EXPECT_EQ(Env("QV_FW_PASS"), g.FirewallPassword);
    });

    f->FSettings->ScanProfiles();
    f->FSettings->DueQueue->Add("Docs");
    ASSERT_TRUE(f->FRunState.ClaimForPostedRun());
    SendMessageA(f->Handle(), WM_RUNAUTOBACKUP, 0, 0);
    EXPECT_EQ(TRAY_IDLE, f->FRunState.TrayImage()) << ReadWholeFile(LogPath());
    CBuProfile p;
    ASSERT_TRUE(p.LoadFromFile(Folder() + "\\Docs.bup"));
    EXPECT_EQ(static_cast<int32_t>(files.size()), p.GetHistory().GetCount());
    for (int32_t i = 0; i < p.GetHistory().GetCount(); ++i)
        std::printf("VERSION %s\n", p.GetHistory().GetAt(i)->GetVersion().c_str());
    f->Hide();
}
