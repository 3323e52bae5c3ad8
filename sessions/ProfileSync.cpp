#include "sessions/ProfileSync.h"

#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/net/NetFTP.h"

TProfileSync::TProfileSync(TNetFTP& ftp, const String& programFolder, const String& profileName,
                           CBuProfile& profile, CBuFiltList& filterList, TSyncDirection direction)
    : FFtp(ftp), FProgramFolder(ExcludeTrailingBackslash(programFolder)), FProfileName(profileName),
      FProfile(profile), FFilterList(filterList), FDirection(direction) {}

void TProfileSync::Log(const String& line) {
    if (OnLog)
        OnLog(line);
    else
        WriteLogLine(line);
}

bool TProfileSync::MergeStep(const String& what, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        Log("The profile \"" + FProfileName + "\" could not be merged with its server copy (" + what + "): " +
            e.what());
        return false;
    }
}

void TProfileSync::AddListed(const String& fileName, int64_t fileSize) {
    FServerFiles.Add(fileName);
    FServerSizes.push_back(fileSize);
}

void TProfileSync::Synchronize(const TStringList& uploaded) {
    FetchServerProfile();
    MergeServerProfile(uploaded);
    MergeServerFilters();
    SendServerProfile();
}

bool TProfileSync::FetchServerProfile() {
    const String P = FProfileName;
    try {
        FFtp.LocalFile = ServerProfilePath();
        FFtp.RemoteFile = TProgramFolderLayout::RemoteProfileCopy(P);
        FFtp.SetAction(ftpDownload);
    } catch (const std::exception&) {
        FNoServerProfile = true;
    }
    try {
        FFtp.LocalFile = ServerFiltersPath();
        FFtp.RemoteFile = TProgramFolderLayout::RemoteFilterList(P);
        FFtp.SetAction(ftpDownload);
    } catch (const std::exception&) {
        FNoServerFilters = true;
    }
    // A failed download may leave a partial file; it must not be merged.
    if (FNoServerProfile) FileDelete(ServerProfilePath());
    if (FNoServerFilters) FileDelete(ServerFiltersPath());
    FFtp.RemoteFile = "";

    FNoListing = false;
    FServerFiles.Clear();
    FServerSizes.clear();
    try {
        FFtp.SetCommand("CWD " + P);
        FFtp.SetAction(ftpListDirectoryLong);
        FFtp.SetCommand("CDUP ");
    } catch (const std::exception&) {
        FNoListing = true;
        try {
            FFtp.SetCommand("CDUP ");
        } catch (const std::exception& e) {
            // The copies are sent by paths from the log-on folder; a send from elsewhere fails.
            Log("Could not return to the log-on folder after listing \"" + P + "\": " + e.what());
        }
    }
    return !FNoServerProfile && !FNoServerFilters && !FNoListing;
}

namespace {
// A sorted copy for look-ups; the lists run to thousands of names.
TStringList Sorted(const TStringList& list) {
    TStringList s;
    s.Assign(list);
    s.SetSorted(true);
    return s;
}
}  // namespace

bool TProfileSync::ListingTrusted(const TStringList& uploaded) const {
    if (FNoListing) return false;
    const TStringList listed = Sorted(FServerFiles);
    if (!FNoServerProfile) return listed.IndexOf(FProfileName + layout::ProfileExtension) >= 0;
    if (uploaded.Count() == 0) return false;
    for (int32_t i = 0; i < uploaded.Count(); ++i)
        if (listed.IndexOf(uploaded[i]) < 0) return false;
    return true;
}

bool TProfileSync::MergeServerProfile(const TStringList& uploaded) {
    CBuProfile server;
    FServerCopyUnsafe = false;
    if (!FNoServerProfile) {
        String why;
        try {
            CFile file(ServerProfilePath());
            if (file.OpenForRead())
                server.Load(file);
            else
                why = "it could not be opened";
        } catch (const std::exception& e) {
            why = e.what();
        }
        // What was read still holds versions other machines recorded: they
        // are merged, but a copy this session could not read whole is never
        // replaced by one built from part of it.
        if (!why.empty()) {
            FServerCopyUnsafe = true;
            Log("The server copy of the profile \"" + FProfileName + "\" could not be read whole (" + why +
                "): merged what was read; it is neither pruned nor replaced this session.");
        }
    } else if (!FNoListing && Sorted(FServerFiles).IndexOf(FProfileName + layout::ProfileExtension) >= 0) {
        // Listed but not fetched: sending a copy without its versions would lose them.
        FServerCopyUnsafe = true;
        Log("The server copy of the profile \"" + FProfileName +
            "\" is listed but could not be fetched: it is not replaced this session.");
    }
    // The second merge only when the first went through; a failure of either stops nothing
    // else of the session.
    const bool backup = FDirection == sdBackup;
    auto selection = [&] {
        return MergeStep("folders and files", [&] { FProfile.SyncSelection(server, /*twoWay=*/!backup); });
    };
    auto history = [&] { return MergeStep("versions", [&] { FProfile.SyncHistory(server, true); }); };
    if (backup) {
        if (selection()) history();
    } else {
        if (history()) selection();
    }

    if (FNoListing) {
        Log("Profile history not checked against the server: its folder could not be listed.");
    } else if (FServerCopyUnsafe) {
        Log("Profile history not checked against the server: its profile copy is not usable this session.");
    } else if (!ListingTrusted(uploaded)) {
        Log("Profile history not checked against the server: its listing of " + IntToStr(FServerFiles.Count()) +
            " entries does not show the profile's own files.");
    } else {
        const TStringList listed = Sorted(FServerFiles);
        if (MergeStep("the versions the server no longer holds", [&] { FProfile.PruneHistory(listed); }))
            MergeStep("the versions the server no longer holds", [&] { server.PruneHistory(listed); });
    }

    // The merges leave the description alone: the copy sent says what the user wrote here,
    // so that a profile brought back from the server still has it. A recovery's profile with
    // none does not take the server's away.
    if (backup || !FProfile.GetDescription().empty()) server.SetDescription(FProfile.GetDescription());

    FileDelete(ServerProfilePath());
    if (!FServerCopyUnsafe) {
        // Without the merged copy nothing is sent, and the server keeps the copies it has.
        String why;
        try {
            CFile file(ServerProfilePath());
            if (file.OpenForWrite())
                server.Save(file, FFilterList);
            else
                why = "it could not be created";
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (!why.empty())
            Log("The merged copy of the profile \"" + FProfileName + "\" could not be written (" + why +
                "): the server's copies are not replaced this session.");
    }
    return true;
}

bool TProfileSync::MergeServerFilters() {
    CBuFiltList list;
    if (!FNoServerFilters && FileExists(ServerFiltersPath())) list.LoadFromFile(ServerFiltersPath());
    FFilterList.Synchronize(list, false);
    list.SaveToFile(ServerFiltersPath());
    FFilterList.SaveMasterList();
    return true;
}

bool TProfileSync::SendServerProfile() {
    const String P = FProfileName;
    try {
        // Never send a copy that was not written whole this session; the
        // filter list goes with it, as the two belong together.
        if (!FServerCopyUnsafe && FileExists(ServerProfilePath())) {
            FFtp.LocalFile = ServerProfilePath();
            FFtp.RemoteFile = TProgramFolderLayout::RemoteProfileCopy(P);
            FFtp.SetAction(ftpUpload);
            FFtp.LocalFile = ServerFiltersPath();
            FFtp.RemoteFile = TProgramFolderLayout::RemoteFilterList(P);
            FFtp.SetAction(ftpUpload);
        }
        FFtp.RemoteFile = "";
    } catch (const std::exception& e) {
        // The local profile is saved either way; the next session sends its copy again.
        FFtp.RemoteFile = "";
        Log("The profile \"" + P + "\" and its filter list could not be sent to the server: " + e.what());
    }
    FileDelete(ServerProfilePath());
    FileDelete(ServerFiltersPath());
    return true;
}

void TProfileSync::SaveLocalProfile() {
    FSaveFailed = false;
    try {
        CFile file(LocalProfilePath());
        if (!file.OpenForWrite()) {
            FSaveFailed = true;
            return;
        }
        FProfile.Save(file, FFilterList);   // written beside the old copy, then put in its place
    } catch (const std::exception&) {
        FSaveFailed = true;
    }
}
