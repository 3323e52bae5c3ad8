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
        } catch (const std::exception&) {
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
        bool whole = false;
        try {
            CFile file(ServerProfilePath());
            if (file.OpenForRead()) {
                server.Load(file);
                whole = true;
            }
        } catch (const std::exception&) {
        }
        // What was read still holds versions other machines recorded: they
        // are merged, but a copy this session could not read whole is never
        // replaced by one built from part of it.
        if (!whole) {
            FServerCopyUnsafe = true;
            Log("The server copy of the profile \"" + FProfileName +
                "\" could not be read whole: merged what was read; it is neither pruned nor replaced this session.");
        }
    } else if (!FNoListing && Sorted(FServerFiles).IndexOf(FProfileName + layout::ProfileExtension) >= 0) {
        // Listed but not fetched: sending a copy without its versions would lose them.
        FServerCopyUnsafe = true;
        Log("The server copy of the profile \"" + FProfileName +
            "\" is listed but could not be fetched: it is not replaced this session.");
    }
    try {
        if (FDirection == sdBackup) {
            FProfile.SyncSelection(server, false);
            try {
                FProfile.SyncHistory(server, true);
            } catch (const std::exception&) {
            }
        } else {
            FProfile.SyncHistory(server, true);
            try {
                FProfile.SyncSelection(server, true);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }

    if (FNoListing) {
        Log("Profile history not checked against the server: its folder could not be listed.");
    } else if (FServerCopyUnsafe) {
        Log("Profile history not checked against the server: its profile copy is not usable this session.");
    } else if (!ListingTrusted(uploaded)) {
        Log("Profile history not checked against the server: its listing of " + IntToStr(FServerFiles.Count()) +
            " entries does not show the profile's own files.");
    } else {
        try {
            const TStringList listed = Sorted(FServerFiles);
            FProfile.PruneHistory(listed);
            server.PruneHistory(listed);
        } catch (const std::exception&) {
        }
    }

    FileDelete(ServerProfilePath());
    if (!FServerCopyUnsafe) {
        try {
            CFile file(ServerProfilePath());
            if (file.OpenForWrite()) server.Save(file, FFilterList);
        } catch (const std::exception&) {
        }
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
    } catch (const std::exception&) {
        FFtp.RemoteFile = "";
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
