#include "sessions/UpdateProfiles.h"

#include <windows.h>


#include "model/FilterMerge.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"

namespace {

// A reply or socket failure that means the server has closed the control connection, as
// servers do with a connection left idle.
bool ConnectionDropped(const ENetCore& e, const TNetFTP& ftp) {
    const int32_t code = e.Code();
    return code == 421 || code == netcode::ConnectionClosed || code == netcode::NotConnected || !ftp.LoggedOn();
}

// The master filter list of the program folder, or the single filter "All files" when it
// cannot be read.
void LoadMasterFrom(CBuFiltList& list, const String& path) {
    if (LoadObjectFromFile(path, list)) return;
    list.Clear();
    auto* all = new CBuFilt("All files");
    all->GetMaskList().Add("*.*");
    list.Add(all);
}

}  // namespace

TUpdateProfilesDlg* UpdateProfilesDlg = nullptr;

TUpdateProfilesDlg::TUpdateProfilesDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Profile Recovery", 560, 420);
    Label1 = MakeFixedLabel(this, 12, 10, 260, 16, "Profiles Available for Download");
    ListBox1 = Make<TListBox>(this, 12, 28, 260, 150);
    ListBox1->OnDblClick = Bind(this, &TUpdateProfilesDlg::ListBox1DblClick);
    Label3 = MakeFixedLabel(this, 12, 186, 260, 16, "Process Status");
    lTrace = Make<TListBox>(this, 12, 204, 536, 110);
    ListProfilesButton = Make<TButton>(this, 288, 28, 170, 26, "List Available Profiles");
    ListProfilesButton->OnClick = Bind(this, &TUpdateProfilesDlg::ListProfilesButtonClick);
    GetProfilesButton = Make<TButton>(this, 288, 60, 170, 26, "Download All Profiles");
    GetProfilesButton->OnClick = Bind(this, &TUpdateProfilesDlg::GetProfilesButtonClick);
    Image1 = Make<TImage>(this, 476, 28, 72, 72);
    Label35 = MakeFixedLabel(this, 12, 322, 60, 16, "Tips:");
    Label35->SetFontStyle(fsBold);
    Label83 = MakeFixedLabel(this, 12, 340, 430, 14);
    Label129 = MakeFixedLabel(this, 12, 354, 430, 14, "  system and display the list of profiles available for downloading.");
    Label2 = MakeFixedLabel(this, 12, 368, 430, 14, "- To download a single profile, double-click on the profile name.");
    Label4 = MakeFixedLabel(this, 12, 382, 430, 14, "- To download all profiles, click the 'Download All Profiles' button.");
    Label5 = MakeFixedLabel(this, 12, 396, 430, 14,
                            "- If a profile you are downloading already exists on your computer, it will");
    Label6 = MakeFixedLabel(this, 12, 410, 430, 14, "- be updated with the downloaded profile.");
    SetClientSize(560, 432);
    OKBtn = Make<TButton>(this, 456, 340, 92, 26, "OK");
    OKBtn->SetDefault(true);
    OKBtn->OnClick = Bind(this, &TUpdateProfilesDlg::OKBtnClick);
    CancelBtn = Make<TButton>(this, 456, 372, 92, 26, "Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->OnClick = Bind(this, &TUpdateProfilesDlg::CancelBtnClick);
    FTP1.OnDirList = Bind(this, &TUpdateProfilesDlg::FTP1DirList);
    OnCreate = Bind(this, &TUpdateProfilesDlg::FormCreate);
    OnDestroy = Bind(this, &TUpdateProfilesDlg::FormDestroy);
}

TUpdateProfilesDlg::~TUpdateProfilesDlg() = default;

void TUpdateProfilesDlg::SetInput(const ProfileDownloadInput& input) {
    FSettings = input.Settings;
    FRunActive = input.RunActive;
    FDialogue = std::make_unique<TServerDialogue>(TDialogueWindow::ProfileDownload, FSettings, FTP1, NetDial1,
                                                  [this](const String& s) { Trace(s); },
                                                  [this](const String& s) { LogLine(s); });
}

void TUpdateProfilesDlg::FormCreate(TObject*) { FListed = false; }

void TUpdateProfilesDlg::FormDestroy(TObject*) {}

String TUpdateProfilesDlg::ProgramFolder() const { return FSettings ? FSettings->ProgramFolder : String(); }

void TUpdateProfilesDlg::Trace(const String& text) { lTrace->AddAndShow(text); }

void TUpdateProfilesDlg::LogLine(const String& text) { AppendLogLine(ProgramFolder(), text); }

TUpdateProfilesDlg::TOperation::TOperation(TUpdateProfilesDlg& dlg) : FDlg(dlg) {
    FDlg.FBusy = true;
    FDlg.EnableButtons(true);
}

TUpdateProfilesDlg::TOperation::~TOperation() {
    FDlg.FBusy = false;
    FDlg.EnableButtons(false);
}

void TUpdateProfilesDlg::Dispatch(TMessage& msg) {
    if (msg.Msg == WM_CLOSE) {
        CancelBtnClick(this);   // which refuses while busy
        msg.Result = 0;
        return;
    }
    TForm::Dispatch(msg);
}

void TUpdateProfilesDlg::EnableButtons(bool off) {
    for (TControl* c : std::initializer_list<TControl*>{OKBtn, CancelBtn, ListProfilesButton, GetProfilesButton})
        c->SetEnabled(!off);
}

void TUpdateProfilesDlg::DeleteFolderFiles(const String& folder) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const String name = fd.cFileName;
        if (name == "." || name == ".." || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        DeleteFileA((folder + "\\" + name).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

void TUpdateProfilesDlg::ClearTempFolder() {
    if (FRunActive && *FRunActive) {
        const TProgramFolderLayout folders(ProgramFolder());
        DeleteFileA(folders.ServerProfileCopy().c_str());
        DeleteFileA(folders.ServerFiltersCopy().c_str());
        return;
    }
    DeleteFolderFiles(TempFolder());
}

// ---- listing -----------------------------------------------------------------------------

void TUpdateProfilesDlg::ListProfiles() {
    if (FListed) return;
    FListed = true;
    CreateDirectoryA(TempFolder().c_str(), nullptr);
    ClearTempFolder();
    if (FDialogue->Connect()) {
        try {
            FTP1.RemoteFile = "";
            FTP1.SetAction(ftpListDirectoryLong);
        } catch (const std::exception&) {
            Trace("No profiles were found.");
        }
    } else {
        Trace("Could not connect to Quorvel network.");
        FListed = false;
    }
}

void TUpdateProfilesDlg::ListProfilesButtonClick(TObject*) {
    if (FListed || Busy()) return;
    TOperation operation(*this);
    ListProfiles();
}

void TUpdateProfilesDlg::FTP1DirList(TNetFTP*, const std::string&, const std::string& FileName, bool IsDir,
                                     int64_t, double) {
    if (!IsDir || FileName == "." || FileName == "..") return;
    // The name becomes a local file name: one that could lead elsewhere is never offered.
    if (!IsProfileNameIn(ProgramFolder(), FileName)) {
        FRefused.Add(FileName);
        LogLine("A server folder was not offered as a profile: its name '" + Printable(FileName) +
                "' cannot be a profile name on this computer.");
        return;
    }
    // The server tells case apart, this computer does not: of folders equal but for case only
    // one can be the profile's, the local profile's spelling or else the first listed.
    for (int i = 0; i < ListBox1->Count(); ++i) {
        const String listed = ListBox1->Item(i);
        if (!SameText(listed, FileName)) continue;
        const bool local = FSettings && FSettings->FindProfile(FileName) >= 0;
        String dropped = FileName;
        if (local && FSettings->ProfileSpelling(FileName) == FileName) {
            ListBox1->Delete(i);
            ListBox1->Insert(i, FileName);
            dropped = listed;
        }
        FRefused.Add(dropped);
        LogLine("A server folder was not offered as a profile: its name '" + Printable(dropped) +
                "' differs from another folder's only in letter case.");
        return;
    }
    ListBox1->Add(FileName);
}

// ---- downloads ---------------------------------------------------------------------------

void TUpdateProfilesDlg::GetProfilesButtonClick(TObject*) {
    if (Busy()) return;
    TOperation operation(*this);
    ListProfiles();
    Trace("Processing...please wait");
    for (int i = 0; i < ListBox1->Count(); ++i) {
        const String name = ListBox1->Item(i);
        Trace("The profile '" + name + (DownloadProfile(name) ? "' was updated." : "' could not be updated."));
    }
}

void TUpdateProfilesDlg::ListBox1DblClick(TObject*) {
    const int i = ListBox1->ItemIndex();
    if (i < 0 || Busy()) return;
    TOperation operation(*this);
    Trace("Processing...please wait");
    const String name = ListBox1->Item(i);
    Trace("The profile '" + name + (DownloadProfile(name) ? "' was updated." : "' could not be updated."));
}

bool TUpdateProfilesDlg::Fetch(const String& remote, const String& local, bool* missing) {
    // A copy left from another profile must never be merged into this one.
    DeleteFileA(local.c_str());
    if (missing) *missing = false;
    for (int attempt = 0;; ++attempt) {
        try {
            FTP1.LocalFile = local;
            FTP1.RemoteFile = remote;
            FTP1.SetAction(ftpDownload);
            return true;
        } catch (const ENetCore& e) {
            if (attempt > 0 || !ConnectionDropped(e, FTP1) || IsAborted() || !FDialogue->LogOnAgain()) {
                if (missing) *missing = e.Code() == 550;
                DeleteFileA(local.c_str());
                return false;
            }
        } catch (const std::exception&) {
            DeleteFileA(local.c_str());
            return false;
        }
    }
}

bool TUpdateProfilesDlg::OnServer(const String& remote) {
    try {
        FTP1.SetCommand("SIZE " + remote);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TUpdateProfilesDlg::FetchServerCopy(const String& remote, const String& local) {
    bool missing = false;
    if (Fetch(remote, local, &missing)) return true;
    if (!missing) return false;
    // None in place: a session that could not finish putting its new copy there left it
    // under the name it was sent or set aside under, whole.
    for (const String& left : TProgramFolderLayout::RemoteLeftovers(remote))
        if (OnServer(left) && Fetch(left, local)) {
            LogLine("The server copy \"" + remote + "\" was not in place: \"" + left + "\" was fetched instead.");
            return true;
        }
    return false;
}

bool TUpdateProfilesDlg::DownloadProfile(const String& profile) {
    if (!IsProfileNameIn(ProgramFolder(), profile)) return false;
    const TProgramFolderLayout folders(ProgramFolder());
    const bool gotProfile = FetchServerCopy(TProgramFolderLayout::RemoteProfileCopy(profile), folders.ServerProfileCopy());
    const bool gotFilters = FetchServerCopy(TProgramFolderLayout::RemoteFilterList(profile), folders.ServerFiltersCopy());
    bool ok = gotProfile && gotFilters;
    try {
        FTP1.RemoteFile = "";
    } catch (const std::exception&) {
        ok = false;
    }
    // The filters first: saving the profile rebuilds its filter copies from the master list,
    // which must already hold the server's filters.
    if (gotFilters && !MergeServerFilters()) ok = false;
    if (gotProfile && !MergeServerProfile(profile)) ok = false;
    return ok;
}

bool TUpdateProfilesDlg::MergeServerProfile(const String& profile) {
    CBuFiltList master;
    LoadMasterFrom(master, MasterListPath());
    CBuProfile server, local;
    const TProgramFolderLayout folders(ProgramFolder());
    bool ok = server.LoadFromFile(folders.ServerProfileCopy());
    if (!ok) {
        // A damaged copy still names versions whose archives the server holds: what it gave
        // up before the damage is brought back, and the user told how much that is.
        const int32_t versions = server.GetHistory().GetCount();
        const String line = "The server copy of the profile '" + profile + "' was damaged: " + IntToStr(versions) +
                            (versions == 1 ? " version was" : " versions were") + " read from it.";
        Trace(line);
        LogLine(line);
        ok = versions > 0 || server.GetDirs().GetCount() > 0 || server.GetFiles().Count() > 0;
    }
    const String localPath = folders.ProfileFile(profile);
    const bool localExists = FileExists(localPath);
    if (localExists && !local.LoadFromFile(localPath)) ok = false;
    if (ok) {
        try {
            // A profile new to this computer takes the description its server copy holds.
            if (!localExists) local.SetDescription(server.GetDescription());
            server.SyncHistory(local, false);
            server.SyncSelection(local, false);
            MergeProfileFilters(&server, &local, true, true);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // Saving rebuilds the profile's filter copies from the list it is given: a filter its
    // folders name that the master list lacks keeps the profile's own copy, or the name
    // would stand for nothing and the next backup would drop it from its folder.
    CBuFiltList forSave;
    forSave.CopyFrom(master);
    local.GetFilters().AddMissingTo(forSave);
    if (ok && !local.SaveToFile(localPath, forSave)) ok = false;
    return ok;
}

bool TUpdateProfilesDlg::MergeServerFilters() {
    CBuFiltList master, server;
    const String serverPath = TProgramFolderLayout(ProgramFolder()).ServerFiltersCopy();
    // A master list that exists but cannot be read is never replaced by the merge.
    auto load = [](CBuFiltList& list, const String& path) {
        if (!FileExists(path)) return false;
        if (LoadObjectFromFile(path, list)) return true;
        ShowMsg("Couldn't load this filter list from " + path);
        return false;
    };
    // With no master list on this computer yet (a new computer, or one set up again), the
    // server's list becomes it: its folders' filters would otherwise exist nowhere here.
    const bool noMaster = !FileExists(MasterListPath());
    if (!noMaster && !load(master, MasterListPath())) return false;
    if (!load(server, serverPath)) return false;
    master.Synchronize(server, true);
    if (noMaster && master.GetCount() == 0) return true;   // nothing to keep: the defaults stay
    if (SaveObjectToFile(MasterListPath(), master)) return true;
    ShowMsg("Couldn't save the filter list to " + MasterListPath());
    return false;
}

// ---- closing -----------------------------------------------------------------------------

void TUpdateProfilesDlg::EndSession() {
    if (FDialogue) FDialogue->Disconnect();
    ClearTempFolder();
}

void TUpdateProfilesDlg::OKBtnClick(TObject*) {
    if (Busy()) return;
    EndSession();
    SetModalResult(mrOk);
}

void TUpdateProfilesDlg::CancelBtnClick(TObject*) {
    if (Busy()) return;
    if (FDialogue) FDialogue->Abort();
    EndSession();
    SetModalResult(mrCancel);
}
