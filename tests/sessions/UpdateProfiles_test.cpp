// The profile-download dialog worked by mouse and keyboard against pyftpdlib;
// UpdateProfiles_test.py starts the servers (QV_HOST, QV_USER, QV_PASS) and names the
// server's folder (QV_SERVER_HOME) and an empty program folder (QV_PF).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "model/backup.h"
#include "sessions/BackupRun.h"
#include "sessions/RecoveryRun.h"
#include "sessions/SessionView.h"
#include "sessions/UpdateProfiles.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/FilterLists.h"
#include "tests/support/GuiSteps.h"
#include "tests/support/TempDir.h"

namespace {
using testfilters::AddFilter;
using testfilters::MasksOf;


using driver::Env;

using guitest::Do;
using guitest::WaitFor;

CBuFile Version(const String& path, const String& tag) {
    CBuFile f(path, 0x5A210000, 42);
    f.SetVersion(tag);
    return f;
}

std::set<String> Tags(CBuProfile& p) {
    std::set<String> out;
    for (int32_t i = 0; i < p.GetHistory().GetCount(); ++i) out.insert(p.GetHistory().GetAt(i)->GetVersion());
    return out;
}

std::set<String> Dirs(CBuProfile& p) {
    std::set<String> out;
    for (int32_t i = 0; i < p.GetDirs().GetCount(); ++i) out.insert(p.GetDirs().GetAt(i)->GetPath());
    return out;
}

std::vector<char> Bytes(const String& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

std::vector<String> Items(const TListBox* box) {
    std::vector<String> out;
    for (int i = 0; i < box->Count(); ++i) out.push_back(box->Item(i));
    return out;
}

bool Has(const std::vector<String>& lines, const String& line) {
    for (const String& l : lines)
        if (l == line) return true;
    return false;
}

void DoubleClickItem(TListBox* box, int index) {
    guitest::PostDoubleClickOnLine(box->Handle(), index);
}

class UpdateProfiles : public testing::Test {
protected:
    void SetUp() override {
        if (Env("QV_HOST").empty()) GTEST_SKIP() << "run by UpdateProfiles_test.py";
        guitest::StartWatchdog(300);
        PF = Env("QV_PF");
        Home = Env("QV_SERVER_HOME");
        Settings.ProgramFolder = PF;
        driver::UseDriverServer(Settings);
        SynchronizeFilterDlg = CreateForm<TSynchronizeFilterDlg>(nullptr);
        Dlg = CreateForm<TUpdateProfilesDlg>(nullptr);
        ProfileDownloadInput input;
        input.Settings = &Settings;
        Dlg->SetInput(input);
    }
    void TearDown() override {
        if (Dlg) Dlg->Free();
        if (SynchronizeFilterDlg) SynchronizeFilterDlg->Free();
        SynchronizeFilterDlg = nullptr;
    }
    bool Idle() const { return Dlg->OKBtn->Enabled(); }

    String PF, Home;
    GlobalVariables Settings;
    TUpdateProfilesDlg* Dlg = nullptr;
    guitest::BoxRecorder Recorder;
    std::vector<String>& Boxes = Recorder.Shown;
};

TEST_F(UpdateProfiles, DownloadsAndMerges) {
    // On the server: Alpha with its filter list, Beta without one, Gamma whose local copy is
    // damaged, and a folder whose name would leave the program folder.
    CBuFiltList serverFilters;
    AddFilter(serverFilters, "Text", {"*.txt"});
    AddFilter(serverFilters, "Pics", {"*.jpg"});
    CBuProfile alpha;
    alpha.GetDirs().AddPath("X:\\Server", true)->AddFilterName("Pics");
    alpha.AddToHistory(Version("X:\\Server\\a.jpg", "20260101120000000"));
    ASSERT_TRUE(alpha.SaveToFile(Home + "\\Alpha\\Alpha.bup", serverFilters));
    ASSERT_TRUE(SaveObjectToFile(Home + "\\Alpha\\filt.list", serverFilters));
    CBuProfile beta;
    beta.GetFiles().Add("X:\\b.txt");
    beta.AddToHistory(Version("X:\\b.txt", "20260102120000000"));
    ASSERT_TRUE(beta.SaveToFile(Home + "\\Beta\\Beta.bup", serverFilters));
    ASSERT_TRUE(beta.SaveToFile(Home + "\\Gamma\\Gamma.bup", serverFilters));
    ASSERT_TRUE(SaveObjectToFile(Home + "\\Gamma\\filt.list", serverFilters));

    // Here: a master list, an Alpha of this computer and a damaged Gamma.
    CBuFiltList master;
    AddFilter(master, "All files", {"*.*"});
    AddFilter(master, "Text", {"*.log"});
    ASSERT_TRUE(SaveObjectToFile(PF + "\\filt.list", master));
    CBuProfile local;
    local.GetDirs().AddPath("X:\\Local", false)->AddFilterName("Text");
    local.AddToHistory(Version("X:\\Local\\old.log", "20251201120000000"));
    ASSERT_TRUE(local.SaveToFile(PF + "\\Alpha.bup", master));
    { std::ofstream(PF + "\\Gamma.bup", std::ios::binary) << "CBuProfile102 broken"; }
    // A profile whose own name holds a "~", on both sides; and on the server a folder named as
    // the short alias of another profile's file here.
    ASSERT_TRUE(CBuProfile().SaveToFile(PF + "\\My_Docs~2.bup", master));
    ASSERT_TRUE(CreateDirectoryA((Home + "\\My_Docs~2").c_str(), nullptr));
    ASSERT_TRUE(beta.SaveToFile(Home + "\\My_Docs~2\\My_Docs~2.bup", serverFilters));
    ASSERT_TRUE(SaveObjectToFile(Home + "\\My_Docs~2\\filt.list", serverFilters));
    ASSERT_TRUE(CBuProfile().SaveToFile(PF + "\\lo_profile.bup", master));
    const String alias = ShortStem(PF + "\\lo_profile.bup");
    ASSERT_FALSE(SameText(alias, "lo_profile")) << "no short name here";
    ASSERT_TRUE(CreateDirectoryA((Home + "\\" + alias).c_str(), nullptr));
    ASSERT_TRUE(beta.SaveToFile(Home + "\\" + alias + "\\" + alias + ".bup", serverFilters));
    const std::vector<char> other = Bytes(PF + "\\lo_profile.bup");
    Settings.ScanProfiles();
    const std::vector<char> damaged = Bytes(PF + "\\Gamma.bup");

    std::vector<String> listed, listedAgain;
    std::set<String> picsAfterFirstDownload;
    guitest::RunSteps({
        Do([&] { guitest::PostClickMiddle(Dlg->GetProfilesButton->Handle()); }),
        WaitFor([&] { return Idle() && Dlg->lTrace->Count() > 0 && Dlg->FListed; }),
        Do([&] {
            listed = Items(Dlg->ListBox1);
            CBuProfile first;
            if (first.LoadFromFile(PF + "\\Alpha.bup")) picsAfterFirstDownload = MasksOf(first.GetFilters(), "Pics");
            guitest::PostClickMiddle(Dlg->ListProfilesButton->Handle());  // listed already: nothing
        }),
        WaitFor([&] { return Idle(); }),
        Do([&] {
            listedAgain = Items(Dlg->ListBox1);
            Dlg->ListBox1->SetFocus();
            DoubleClickItem(Dlg->ListBox1, 0);  // Alpha once more: nothing new to gain
        }),
        WaitFor([&] { return Idle() && Items(Dlg->lTrace).back() != "Processing...please wait"; }),
        Do([&] { guitest::PostKey(Dlg->ListBox1->Handle(), VK_RETURN); }),
    });
    EXPECT_EQ(Dlg->ShowModal(), mrOk);
    const std::vector<String> trace = Items(Dlg->lTrace);
    for (const String& t : trace) std::printf("trace: %s\n", t.c_str());

    EXPECT_EQ(listed, (std::vector<String>{"Alpha", "Beta", "Gamma", "My_Docs~2"}));
    EXPECT_EQ(listedAgain, listed);
    // The hostile name, "my docs", the alias, and "ALPHA" beside the local profile's own spelling.
    EXPECT_EQ(Dlg->FRefused.Count(), 4) << Dlg->FRefused.Text();
    EXPECT_NE(ReadWholeFile(PF + "\\backup.log")
                  .find("A server folder was not offered as a profile: its name '" + alias +
                        "' cannot be a profile name on this computer."),
              String::npos);
    EXPECT_EQ(Bytes(PF + "\\lo_profile.bup"), other) << "the alias never reached the other profile's file";
    EXPECT_TRUE(Has(trace, "The profile 'My_Docs~2' was updated."));
    EXPECT_NE(ReadWholeFile(PF + "\\backup.log")
                  .find("A server folder was not offered as a profile: its name 'ALPHA' differs from another "
                        "folder's only in letter case."),
              String::npos);
    EXPECT_TRUE(Has(trace, "The profile 'Alpha' was updated."));
    EXPECT_TRUE(Has(trace, "The profile 'Beta' could not be updated."));
    EXPECT_TRUE(Has(trace, "The profile 'Gamma' could not be updated."));
    EXPECT_FALSE(Has(trace, "The profile 'Gamma' was updated."));

    // Alpha kept what it had and gained the server's; the filters arrived before it was saved.
    CBuFiltList merged;
    ASSERT_TRUE(LoadObjectFromFile(PF + "\\filt.list", merged));
    EXPECT_EQ(MasksOf(merged, "Text"), (std::set<String>{"*.log", "*.txt"}));
    EXPECT_EQ(MasksOf(merged, "Pics"), (std::set<String>{"*.jpg"}));
    EXPECT_EQ(MasksOf(merged, "All files"), (std::set<String>{"*.*"}));
    CBuProfile a;
    ASSERT_TRUE(a.LoadFromFile(PF + "\\Alpha.bup"));
    EXPECT_EQ(Dirs(a), (std::set<String>{"X:\\Local", "X:\\Server"}));
    EXPECT_EQ(Tags(a), (std::set<String>{"20251201120000000", "20260101120000000"}));
    EXPECT_EQ(MasksOf(a.GetFilters(), "Pics"), (std::set<String>{"*.jpg"}));
    // Saved with the server's filter already in the master list on the first download.
    EXPECT_EQ(picsAfterFirstDownload, (std::set<String>{"*.jpg"}));
    // Beta is new here, made from the server copy although its filter list was missing.
    CBuProfile b;
    ASSERT_TRUE(b.LoadFromFile(PF + "\\Beta.bup"));
    EXPECT_EQ(b.GetFiles().Count(), 1);
    EXPECT_EQ(Tags(b), (std::set<String>{"20260102120000000"}));
    // A local profile that cannot be read is never saved over.
    EXPECT_EQ(Bytes(PF + "\\Gamma.bup"), damaged);
    // The working copies are gone.
    EXPECT_EQ(GetFileAttributesA((PF + "\\temp\\sProfName.bup").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((PF + "\\temp\\sFiltName.list").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A session that runs while the dialog is open owns the temp folder (its upload queue): the
// listing, the download and the closing remove only the dialog's own copies there.
TEST_F(UpdateProfiles, ARunsQueueIsKept) {
    const String queued = PF + "\\temp\\20260301120000000";
    CreateDirectoryA((PF + "\\temp").c_str(), nullptr);
    { std::ofstream(queued, std::ios::binary) << "an archive waiting for upload"; }
    // The run's profile is this computer's Alpha, so its spelling is the one the server offers.
    CBuFiltList master;
    AddFilter(master, "All files", {"*.*"});
    ASSERT_TRUE(SaveObjectToFile(PF + "\\filt.list", master));
    ASSERT_TRUE(CBuProfile().SaveToFile(PF + "\\Alpha.bup", master));
    Settings.ScanProfiles();
    const bool runActive = true;
    ProfileDownloadInput input;
    input.Settings = &Settings;
    input.RunActive = &runActive;
    Dlg->SetInput(input);
    bool keptAfterList = false, keptAfterDownload = false;
    guitest::RunSteps({
        Do([&] { guitest::PostClickMiddle(Dlg->ListProfilesButton->Handle()); }),
        WaitFor([&] { return Idle() && Dlg->ListBox1->IndexOf("Alpha") >= 0; }),
        Do([&] {
            keptAfterList = FileExists(queued);
            Dlg->ListBox1->SetFocus();
            DoubleClickItem(Dlg->ListBox1, Dlg->ListBox1->IndexOf("Alpha"));
        }),
        WaitFor([&] { return Idle() && Items(Dlg->lTrace).back() != "Processing...please wait"; }),
        Do([&] {
            keptAfterDownload = FileExists(queued);
            guitest::PostKey(Dlg->ListBox1->Handle(), VK_RETURN);
        }),
    });
    EXPECT_EQ(Dlg->ShowModal(), mrOk);
    EXPECT_TRUE(Has(Items(Dlg->lTrace), "The profile 'Alpha' was updated.")) << "the download itself went ahead";
    EXPECT_TRUE(keptAfterList);
    EXPECT_TRUE(keptAfterDownload);
    EXPECT_TRUE(FileExists(queued)) << "closing the dialog";
    EXPECT_FALSE(FileExists(PF + "\\temp\\sProfName.bup"));
    EXPECT_FALSE(FileExists(PF + "\\temp\\sFiltName.list"));
}

TEST_F(UpdateProfiles, LogsOnAgainAfterAnIdleDrop) {
    CBuFiltList serverFilters;
    AddFilter(serverFilters, "Text", {"*.txt"});
    CBuProfile alpha;
    alpha.GetFiles().Add("X:\\a.txt");
    ASSERT_TRUE(alpha.SaveToFile(Home + "\\Alpha\\Alpha.bup", serverFilters));
    ASSERT_TRUE(SaveObjectToFile(Home + "\\Alpha\\filt.list", serverFilters));
    CBuFiltList master;
    AddFilter(master, "All files", {"*.*"});
    ASSERT_TRUE(SaveObjectToFile(PF + "\\filt.list", master));

    DWORD listedAt = 0;
    guitest::RunSteps({
        Do([&] { guitest::PostClickMiddle(Dlg->ListProfilesButton->Handle()); }),
        WaitFor([&] { return Idle() && Dlg->ListBox1->Count() == 1; }),
        Do([&] { listedAt = GetTickCount(); }),
        // The server drops the connection after two idle seconds.
        WaitFor([&] { return GetTickCount() - listedAt > 4000; }),
        Do([&] { DoubleClickItem(Dlg->ListBox1, 0); }),
        WaitFor([&] { return Idle() && Items(Dlg->lTrace).back() != "Processing...please wait"; }),
        Do([&] { guitest::PostKey(Dlg->ListBox1->Handle(), VK_RETURN); }),
    });
    EXPECT_EQ(Dlg->ShowModal(), mrOk);
    const std::vector<String> trace = Items(Dlg->lTrace);
    for (const String& t : trace) std::printf("trace: %s\n", t.c_str());
    EXPECT_TRUE(Has(trace, "The profile 'Alpha' was updated."));
    CBuProfile a;
    ASSERT_TRUE(a.LoadFromFile(PF + "\\Alpha.bup"));
    EXPECT_EQ(a.GetFiles().Count(), 1);
    EXPECT_TRUE(Boxes.empty());
}

// The transfer serves window messages while it runs: none of the user's may start another
// operation or close the connection under it, nor turn the buttons on before its end.
TEST_F(UpdateProfiles, NothingStartsOrClosesWhileAnOperationRuns) {
    // Profiles whose server copies take a second or more each over the slow channel.
    CBuFiltList serverFilters;
    AddFilter(serverFilters, "Text", {"*.txt"});
    for (const char* name : {"Slow1", "Slow2", "Slow3"}) {
        CBuProfile p;
        for (int i = 0; i < 1500; ++i)
            p.AddToHistory(Version("X:\\Long folder name\\" + String(name) + "\\file" + IntToStr(i) + ".txt",
                                   "2026010112000" + IntToStr(i)));
        ASSERT_TRUE(p.SaveToFile(Home + "\\" + name + "\\" + name + ".bup", serverFilters));
        ASSERT_TRUE(SaveObjectToFile(Home + "\\" + name + "\\filt.list", serverFilters));
    }
    CBuFiltList master;
    AddFilter(master, "All files", {"*.*"});
    ASSERT_TRUE(SaveObjectToFile(PF + "\\filt.list", master));

    auto traceCount = [&] { return Dlg->lTrace->Count(); };
    auto anyEnabled = [&] {
        for (TControl* c : {static_cast<TControl*>(Dlg->OKBtn), static_cast<TControl*>(Dlg->CancelBtn),
                            static_cast<TControl*>(Dlg->ListProfilesButton),
                            static_cast<TControl*>(Dlg->GetProfilesButton)})
            if (c->Enabled()) return true;
        return false;
    };
    int before = 0;
    bool runningAtTheEnd = false, enabledDuring = true, loggedOnDuring = false;
    int resultDuring = -1;
    guitest::RunSteps({
        Do([&] { guitest::PostClickMiddle(Dlg->GetProfilesButton->Handle()); }),
        WaitFor([&] { return Has(Items(Dlg->lTrace), "Processing...please wait"); }),
        Do([&] {
            before = traceCount();
            Dlg->ListBox1->SetFocus();
            DoubleClickItem(Dlg->ListBox1, 1);
            guitest::PostKey(Dlg->ListBox1->Handle(), VK_RETURN);   // OK is the default button
            guitest::PostKey(Dlg->ListBox1->Handle(), VK_ESCAPE);   // Cancel the cancel button
            PostMessageA(Dlg->Handle(), WM_CLOSE, 0, 0);           // the title bar's close
        }),
        // The next profile's line: the posted messages were all served during the transfer.
        WaitFor([&] { return traceCount() > before; }),
        Do([&] {
            runningAtTheEnd = Items(Dlg->lTrace).back() != "The profile 'Slow3' was updated.";
            enabledDuring = anyEnabled();
            loggedOnDuring = Dlg->FTP1.LoggedOn();
            resultDuring = Dlg->ModalResult();
        }),
        WaitFor([&] { return Idle(); }),
        Do([&] { guitest::PostKey(Dlg->ListBox1->Handle(), VK_RETURN); }),
    });
    EXPECT_EQ(Dlg->ShowModal(), mrOk);
    const std::vector<String> trace = Items(Dlg->lTrace);
    for (const String& t : trace) std::printf("trace: %s\n", t.c_str());
    EXPECT_TRUE(runningAtTheEnd) << "the server was too fast for the test to act during the downloads";
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(loggedOnDuring);
    EXPECT_EQ(resultDuring, mrNone);
    int profileLines = 0, pleaseWait = 0;
    for (const String& t : trace) {
        if (t.rfind("The profile '", 0) == 0) ++profileLines;
        if (t == "Processing...please wait") ++pleaseWait;
    }
    EXPECT_EQ(profileLines, 3);
    EXPECT_EQ(pleaseWait, 1);
    for (const char* name : {"Slow1", "Slow2", "Slow3"})
        EXPECT_TRUE(Has(trace, "The profile '" + String(name) + "' was updated.")) << name;
    EXPECT_TRUE(Boxes.empty());
}

// ---- a fresh computer after a catastrophic failure ------------------------------------
// QV_DATA names a folder of files: Docs\a.doc, Docs\b.txt, Docs\sub\c.doc and
// Mail\m.eml. The "old computer" backs the Docs folder up under its filter "Docs"; the
// fresh one (this program's own folder, with no filter list yet) downloads the profile,
// recovers, and backs up again as the main window does.

class QuietView : public TSessionView {
public:
    void ShowCaption(const String&) override {}
    void Trace(const String& line) override {
        std::printf("session: %s\n", line.c_str());
        std::fflush(stdout);
    }
    void ShowFilesLeft(int32_t) override {}
    void ShowProgress(int32_t) override {}
    void ShowAbortCaption(const String&) override {}
    void CloseSession() override {}
};

String Data() { return Env("QV_DATA"); }

std::vector<String> FilterNamesOf(CBuProfile& p, const String& folder) {
    std::vector<String> out;
    for (int32_t i = 0; i < p.GetDirs().GetCount(); ++i) {
        CBuDir* d = p.GetDirs().GetAt(i);
        if (d->GetPath() != folder) continue;
        for (int32_t j = 0; j < d->GetFilterCount(); ++j) out.push_back(d->GetFilterName(j));
    }
    return out;
}

// What the main window does before a backup: the master list, the profile, the profile's
// filter copies brought into the master list, the changed files.
struct PreparedBackup {
    CBuFiltList master;
    CBuProfile profile;
    std::set<String> changed;
    CBuFileList* list = nullptr;
};

void PrepareBackup(PreparedBackup& b, const String& profileFile) {
    b.master.LoadMasterList();
    ASSERT_TRUE(b.profile.LoadFromFile(profileFile));
    SynchronizeFilterLists(&b.profile.GetFilters(), &b.master);
    TStringList a, c, d, e;
    b.list = &b.profile.BuildChangedList(true, b.master, a, c, d, e);
    for (int32_t i = 0; i < b.list->GetCount(); ++i) b.changed.insert(b.list->GetAt(i)->GetPath());
}

void BackUp(GlobalVariables& settings, const String& name, PreparedBackup& b) {
    BackupSessionInput input;
    input.Settings = &settings;
    input.ProfileName = name;
    for (int32_t i = 0; i < b.list->GetCount(); ++i) {
        input.SourcePaths.Add(b.list->GetAt(i)->GetPath());
        input.ArchiveNames.Add(b.list->GetAt(i)->GetVersion());
    }
    input.Profile = &b.profile;
    input.FilterList = &b.master;
    input.ChangedFiles = b.list;
    QuietView view;
    TBackupRun run(input, view);
    run.StartSession();
    EXPECT_FALSE(run.FErrorOccurred);
    EXPECT_EQ(run.Uploaded().Count(), b.list->GetCount());
}

String LogText(const String& pf) {
    const std::vector<char> bytes = Bytes(pf + "\\backup.log");
    return String(bytes.begin(), bytes.end());
}

const char* const kDeltaDescription = "Letters to the bank";

class FreshComputer : public UpdateProfiles {
protected:
    void SetUp() override {
        UpdateProfiles::SetUp();
        if (IsSkipped()) return;
        Settings.EncryptionLevel = Settings.RecoveryEncryptionLevel = 2;
        Settings.EncryptionPassword = Settings.RecoveryEncryptionPassword = "fresh42key";
        Settings.ProductName = "Quorvel";
        // The lists the model reads are those of this program's own folder.
        ASSERT_EQ(UpperCase(GetFilterListPath()), UpperCase(PF + "\\filt.list"));
    }

    // "Download All Profiles", then OK by the keyboard, as a user does; the trace list after.
    std::vector<String> DownloadAllThenOK() {
        guitest::RunSteps({
            Do([&] { guitest::PostClickMiddle(Dlg->GetProfilesButton->Handle()); }),
            WaitFor([&] {
                return Idle() && Dlg->lTrace->Count() > 0 && Items(Dlg->lTrace).back() != "Processing...please wait";
            }),
            Do([&] {
                Dlg->ListBox1->SetFocus();
                guitest::PostKey(Dlg->ListBox1->Handle(), VK_RETURN);
            }),
        });
        EXPECT_EQ(Dlg->ShowModal(), mrOk);
        const std::vector<String> trace = Items(Dlg->lTrace);
        for (const String& t : trace) std::printf("trace: %s\n", t.c_str());
        std::fflush(stdout);
        return trace;
    }

    // A recovery of every version of the local profile name into alt, as the main window
    // starts one after reading the profile; each version's path and status, and the result.
    struct Recovered {
        std::vector<String> paths;
        std::vector<int32_t> statuses;
        bool error = false;
    };
    Recovered RecoverAll(const String& name, const String& alt) {
        Recovered out;
        CBuFiltList master;
        master.LoadMasterList();
        CBuProfile profile;
        EXPECT_TRUE(profile.LoadFromFile(PF + "\\" + name + ".bup"));
        SynchronizeFilterLists(&profile.GetFilters(), &master);
        RecoverySessionInput input;
        input.Settings = &Settings;
        input.Level = Settings.RecoveryEncryptionLevel;
        input.DecryptionPassword = Settings.RecoveryEncryptionPassword;
        input.ProfileName = name;
        input.FilterList = &master;
        input.Profile = &profile;
        input.AltFolder = alt;
        for (int32_t i = 0; i < profile.GetHistory().GetCount(); ++i) {
            input.RestorePaths.Add(profile.GetHistory().GetAt(i)->GetPath());
            input.ArchiveNames.Add(profile.GetHistory().GetAt(i)->GetVersion());
            out.paths.push_back(profile.GetHistory().GetAt(i)->GetPath());
        }
        QuietView view;
        TRecoveryRun run(input, view);
        run.StartSession();
        out.statuses = run.Statuses();
        out.error = run.FErrorOccurred;
        return out;
    }
};

TEST_F(FreshComputer, OldComputerBacksUp) {
    CBuFiltList master;
    AddFilter(master, "All files", {"*.*"});
    AddFilter(master, "Docs", {"*.doc"});
    AddFilter(master, "Spare", {"*.xls"});
    ASSERT_TRUE(SaveObjectToFile(PF + "\\filt.list", master));
    CBuProfile delta;
    delta.SetDescription(kDeltaDescription);
    delta.GetDirs().AddPath(Data() + "\\Docs", true)->AddFilterName("Docs");
    ASSERT_TRUE(delta.SaveToFile(PF + "\\Delta.bup", master));
    PreparedBackup b;
    PrepareBackup(b, PF + "\\Delta.bup");
    ASSERT_EQ(b.changed, (std::set<String>{Data() + "\\Docs\\a.doc", Data() + "\\Docs\\sub\\c.doc"}));
    BackUp(Settings, "Delta", b);
    CBuProfile sent;
    ASSERT_TRUE(sent.LoadFromFile(Home + "\\Delta\\Delta.bup"));
    EXPECT_EQ(sent.GetDescription(), kDeltaDescription);
}

TEST_F(FreshComputer, KeepsTheServersFilters) {
    // Epsilon's server folder holds its profile copy only; the copy names its filter.
    CBuFiltList mail;
    AddFilter(mail, "Mail", {"*.eml"});
    CBuProfile epsilon;
    epsilon.GetDirs().AddPath(Data() + "\\Mail", false)->AddFilterName("Mail");
    ASSERT_TRUE(epsilon.SaveToFile(Home + "\\Epsilon\\Epsilon.bup", mail));
    ASSERT_EQ(GetFileAttributesA((PF + "\\filt.list").c_str()), INVALID_FILE_ATTRIBUTES);

    const std::vector<String> trace = DownloadAllThenOK();
    EXPECT_TRUE(Has(trace, "The profile 'Delta' was updated."));
    EXPECT_TRUE(Has(trace, "The profile 'Epsilon' could not be updated."));
    EXPECT_TRUE(Boxes.empty());

    // The server's filter list became this computer's master list.
    CBuFiltList downloaded;
    ASSERT_TRUE(LoadObjectFromFile(PF + "\\filt.list", downloaded));
    EXPECT_EQ(MasksOf(downloaded, "Docs"), (std::set<String>{"*.doc"}));
    EXPECT_EQ(MasksOf(downloaded, "Spare"), (std::set<String>{"*.xls"}));
    EXPECT_EQ(MasksOf(downloaded, "All files"), (std::set<String>{"*.*"}));

    // Each profile keeps the filters its folders name, also the one with no server list.
    struct Case {
        const char* profile;
        String folder, filter, mask;
        std::set<String> changed;
        String description;   // the server copy's
    } cases[] = {
        {"Delta", Data() + "\\Docs", "Docs", "*.doc", {}, kDeltaDescription},
        {"Epsilon", Data() + "\\Mail", "Mail", "*.eml", {Data() + "\\Mail\\m.eml"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        CBuProfile saved;
        ASSERT_TRUE(saved.LoadFromFile(PF + "\\" + c.profile + ".bup"));
        EXPECT_EQ(saved.GetDescription(), c.description);
        EXPECT_EQ(MasksOf(saved.GetFilters(), c.filter), (std::set<String>{c.mask}));
        PreparedBackup b;
        PrepareBackup(b, PF + "\\" + c.profile + ".bup");
        EXPECT_EQ(b.changed, c.changed);   // Delta's files are in its history already
        EXPECT_EQ(FilterNamesOf(b.profile, c.folder), (std::vector<String>{c.filter}));
    }

    // Recovery of every version the old computer backed up.
    const String alt = PF + "\\restored";
    {
        const Recovered r = RecoverAll("Delta", alt);
        ASSERT_EQ(r.paths.size(), 2u);
        EXPECT_FALSE(r.error);
    }
    for (const char* rel : {"\\Docs\\a.doc", "\\Docs\\sub\\c.doc"})
        EXPECT_EQ(Bytes(alt + Data().substr(2) + rel), Bytes(Data() + rel)) << rel;

    // A new document and a new text file; then the backup the main window would start.
    { std::ofstream(Data() + "\\Docs\\new.doc", std::ios::binary) << "a new document"; }
    { std::ofstream(Data() + "\\Docs\\new.txt", std::ios::binary) << "not a document"; }
    {
        PreparedBackup b;
        PrepareBackup(b, PF + "\\Delta.bup");
        EXPECT_EQ(b.changed, (std::set<String>{Data() + "\\Docs\\new.doc"}));
        BackUp(Settings, "Delta", b);
    }

    // After both sessions the filters are still everywhere: here and on the server.
    CBuProfile local, onServer;
    ASSERT_TRUE(local.LoadFromFile(PF + "\\Delta.bup"));
    ASSERT_TRUE(onServer.LoadFromFile(Home + "\\Delta\\Delta.bup"));
    for (CBuProfile* p : {&local, &onServer}) {
        EXPECT_EQ(FilterNamesOf(*p, Data() + "\\Docs"), (std::vector<String>{"Docs"}));
        EXPECT_EQ(MasksOf(p->GetFilters(), "Docs"), (std::set<String>{"*.doc"}));
        EXPECT_EQ(p->GetHistory().GetCount(), 3);
    }
    CBuFiltList serverList, master;
    ASSERT_TRUE(LoadObjectFromFile(Home + "\\Delta\\filt.list", serverList));
    ASSERT_TRUE(LoadObjectFromFile(PF + "\\filt.list", master));
    for (CBuFiltList* l : {&serverList, &master}) EXPECT_EQ(MasksOf(*l, "Docs"), (std::set<String>{"*.doc"}));
    EXPECT_EQ(LogText(PF).find("could not be found in the filter list"), String::npos) << LogText(PF);
}

// ---- a half copy on the server ---------------------------------------------------------
// The old computer backs QV_DATA\Zeta up; UpdateProfiles_test.py then cuts the server's
// Zeta.bup to half and names in QV_READABLE how many versions the half still holds whole. It
// also leaves the whole copy, as Theta's, under the name a send gives it before it is in place.

TEST_F(FreshComputer, OldComputerBacksUpZeta) {
    CBuFiltList master;
    AddFilter(master, "All files", {"*.*"});
    ASSERT_TRUE(SaveObjectToFile(PF + "\\filt.list", master));
    CBuProfile zeta;
    zeta.GetDirs().AddPath(Data() + "\\Zeta", true)->AddFilterName("All files");
    ASSERT_TRUE(zeta.SaveToFile(PF + "\\Zeta.bup", master));
    PreparedBackup b;
    PrepareBackup(b, PF + "\\Zeta.bup");
    ASSERT_EQ(b.changed.size(), 6u);
    BackUp(Settings, "Zeta", b);
}

TEST_F(FreshComputer, BringsBackWhatAHalfCopyHolds) {
    const int32_t readable = StrToIntDef(Env("QV_READABLE"), -1);
    ASSERT_GT(readable, 0);
    const std::vector<String> trace = DownloadAllThenOK();
    const String damaged =
        "The server copy of the profile 'Zeta' was damaged: " + IntToStr(readable) +
        (readable == 1 ? " version was" : " versions were") + " read from it.";
    EXPECT_TRUE(Has(trace, damaged));
    EXPECT_TRUE(Has(trace, "The profile 'Zeta' was updated."));
    EXPECT_NE(LogText(PF).find(damaged), String::npos) << LogText(PF);
    EXPECT_TRUE(Boxes.empty());
    // Theta's copy is there only under the name its last send gave it.
    EXPECT_TRUE(Has(trace, "The profile 'Theta' was updated."));
    CBuProfile theta;
    ASSERT_TRUE(theta.LoadFromFile(PF + "\\Theta.bup"));
    EXPECT_EQ(theta.GetHistory().GetCount(), 6);

    // What was brought back can be recovered; the session finds the server copy damaged, mends
    // it and says so.
    const String alt = PF + "\\restored";
    const Recovered r = RecoverAll("Zeta", alt);
    ASSERT_EQ(r.paths.size(), static_cast<size_t>(readable));
    for (size_t i = 0; i < r.paths.size(); ++i) {
        EXPECT_EQ(r.statuses[i], rsOk) << r.paths[i];
        EXPECT_EQ(Bytes(alt + r.paths[i].substr(2)), Bytes(r.paths[i])) << r.paths[i];
    }
    EXPECT_TRUE(r.error);
    EXPECT_NE(LogText(PF).find("Warning!  The server copy of the profile was damaged: it is kept as \"Zeta.bup.damaged-"),
              String::npos)
        << LogText(PF);
}

}  // namespace
