#include "sessions/ProfileSync.h"

#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/DateUtils.h"
#include "platform/net/NetFTP.h"

TProfileSync::TProfileSync(TNetFTP& ftp, const String& programFolder, const String& profileName,
                           CBuProfile& profile, CBuFiltList& filterList, TSyncDirection direction)
    : FFtp(ftp), FProgramFolder(ExcludeTrailingBackslash(programFolder)), FProfileName(profileName),
      FProfile(profile), FFilterList(filterList), FDirection(direction) {}

TProfileSync::~TProfileSync() = default;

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
    FConnected = FFtp.LoggedOn();
    FetchServerProfile();
    MergeServerProfile(uploaded);
    MergeServerFilters();
    SendServerProfile();
}

TServerCopyOutcome TProfileSync::Outcome() const {
    if (!FConnected) return TServerCopyOutcome::NotTried;
    if (FServerCopyDamaged)
        return FProfileSent ? TServerCopyOutcome::DamagedMended : TServerCopyOutcome::DamagedNotMended;
    if (!FProfileSent) return TServerCopyOutcome::NotUpdated;
    if (!FFiltersSent) return TServerCopyOutcome::FiltersNotUpdated;
    return TServerCopyOutcome::Updated;
}

// ---- fetching ------------------------------------------------------------------------------

namespace {

// "" when the profile file at path loads whole, else why not; what was read stays in profile.
String LoadProfileCopy(CBuProfile& profile, const String& path) {
    try {
        CFile file(path);
        if (!file.OpenForRead()) return "it could not be opened";
        profile.Load(file);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A copy that did not read whole, as a document of its own that can be saved: its
// folders, files, filters, versions and description as far as they were read.
void AdoptWhatWasRead(CBuProfile& partial, CBuProfile& into) {
    into.CopySelectionFrom(partial);
    partial.SyncHistory(into, false);
    into.SetDescription(partial.GetDescription());
}

}  // namespace

void TProfileSync::ListProfileFolder() {
    const String P = FProfileName;
    FNoListing = false;
    FServerFiles.Clear();
    FServerSizes.clear();
    try {
        FFtp.RemoteFile = "";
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
}

int64_t TProfileSync::ListedSize(const String& name) const {
    if (FNoListing) return -1;
    for (int32_t i = 0; i < FServerFiles.Count(); ++i)
        if (FServerFiles[i] == name)
            return static_cast<size_t>(i) < FServerSizes.size() ? FServerSizes[static_cast<size_t>(i)] : -1;
    return -1;
}

bool TProfileSync::Download(const String& remote, const String& local) {
    try {
        FFtp.LocalFile = local;
        FFtp.RemoteFile = remote;
        FFtp.SetAction(ftpDownload);
        return true;
    } catch (const std::exception&) {
        // A failed download may leave a partial file; it must not be merged.
        FileDelete(local);
        return false;
    }
}

bool TProfileSync::RemoteSize(const String& remote, int64_t& size) {
    try {
        FFtp.SetCommand("SIZE " + remote);
        return ParseSizeReply(FFtp.LastReply(), size);
    } catch (const std::exception&) {
        return false;
    }
}

bool TProfileSync::Rename(const String& from, const String& to, String& why) {
    try {
        FFtp.SetCommand("RNFR " + from);
        FFtp.SetCommand("RNTO " + to);
        return true;
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
}

void TProfileSync::DeleteQuietly(const String& remote) {
    try {
        FFtp.SetCommand("DELE " + remote);
    } catch (const std::exception&) {
        // Left for the next session: it is never taken for the copy while the copy is in place.
    }
}

TProfileSync::TCopyFetch TProfileSync::FetchCopy(const String& remote, const String& local,
                                                 const std::function<bool()>& readsWhole) {
    TCopyFetch out;
    const String name = TProgramFolderLayout::RemoteName(remote);
    const bool listed = ListedSize(name) >= 0;
    // The copy itself is always asked for: a listing may leave out what the server holds.
    std::vector<String> tries{remote};
    if (!FNoListing && !listed)
        for (const String& left : TProgramFolderLayout::RemoteLeftovers(remote))
            if (ListedSize(TProgramFolderLayout::RemoteName(left)) >= 0) tries.push_back(left);
    for (const String& from : tries) {
        const bool own = from == remote;
        if (!Download(from, local)) {
            if (own && listed) {
                out.Unsafe = true;
                Log("The server copy \"" + remote + "\" is listed but could not be fetched: it is not replaced "
                    "this session.");
            }
            continue;
        }
        int64_t expected = ListedSize(TProgramFolderLayout::RemoteName(from));
        if (expected < 0 && !RemoteSize(from, expected)) expected = -1;
        const int64_t got = FileSize64(local);
        if (expected >= 0 && got != expected) {
            FileDelete(local);
            if (own) {
                out.Unsafe = true;
                Log("The server copy \"" + remote + "\" arrived with " + IntToStr(got) + " of its " +
                    IntToStr(expected) + " bytes: it is not replaced this session.");
            }
            continue;
        }
        const bool whole = readsWhole();
        if (!own) {
            // Only a whole copy is taken up; any other is what an unfinished send left, and
            // this session's send takes its name.
            if (!whole) {
                FileDelete(local);
                continue;
            }
            String why;
            if (!Rename(from, remote, why)) {
                FileDelete(local);
                out.Unsafe = true;
                Log("The copy \"" + from + "\" an earlier session left could not be put in place (" + why +
                    "): the server copy is not replaced this session.");
                return out;
            }
            Log("The copy \"" + from + "\" an earlier session left was put in place as \"" + remote + "\".");
            for (int32_t i = 0; i < FServerFiles.Count(); ++i)
                if (FServerFiles[i] == TProgramFolderLayout::RemoteName(from)) FServerFiles.Put(i, name);
        }
        out.Fetched = true;
        out.Whole = whole;
        out.SizeKnown = expected >= 0;
        return out;
    }
    return out;
}

bool TProfileSync::FetchServerProfile() {
    const String P = FProfileName;
    ListProfileFolder();

    FServerCopyDamaged = FServerCopyUnsafe = FServerFiltersUnsafe = false;
    FServerCopy.reset();
    String why;
    const TCopyFetch profile =
        FetchCopy(TProgramFolderLayout::RemoteProfileCopy(P), ServerProfilePath(), [this, &why] {
            FServerCopy = std::make_unique<CBuProfile>();
            why = LoadProfileCopy(*FServerCopy, ServerProfilePath());
            return why.empty();
        });
    FNoServerProfile = !profile.Fetched;
    if (!profile.Fetched) FServerCopy.reset();
    FServerCopyUnsafe = profile.Unsafe;
    if (profile.Fetched && !profile.Whole) {
        // Arrived whole, by its length: the copy itself is damaged, and this session mends it.
        // With no length to go by, the fault may be the fetch's, and the copy stays as it is.
        if (profile.SizeKnown)
            FServerCopyDamaged = true;
        else
            FServerCopyUnsafe = true;
        Log("The server copy of the profile \"" + P + "\" could not be read whole (" + why + "): merged what was read; " +
            (FServerCopyDamaged ? "it is to be kept aside and replaced by the merged copy; nothing is pruned."
                                : "it is neither pruned nor replaced this session."));
    }

    const TCopyFetch filters = FetchCopy(TProgramFolderLayout::RemoteFilterList(P), ServerFiltersPath(), [this] {
        CBuFiltList list;
        return LoadObjectFromFile(ServerFiltersPath(), list);
    });
    FNoServerFilters = !filters.Fetched;
    FServerFiltersUnsafe = filters.Unsafe;
    FFtp.RemoteFile = "";
    return !FNoServerProfile && !FNoServerFilters && !FNoListing;
}

// ---- merging -------------------------------------------------------------------------------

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
    // The copy as read; one that did not read whole is taken over into a document of its own,
    // which can be saved: what other machines recorded in it is merged, and sent on.
    CBuProfile adopted;
    CBuProfile* read = &adopted;
    if (FServerCopy && !FServerCopy->IsIncomplete())
        read = FServerCopy.get();
    else if (FServerCopy)
        MergeStep("what was read of it", [&] { AdoptWhatWasRead(*FServerCopy, adopted); });
    CBuProfile& server = *read;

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
    } else if (FServerCopyUnsafe || FServerCopyDamaged) {
        // Versions the unread part names are still on the server: a whole copy decides.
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
    FServerCopy.reset();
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

// ---- sending -------------------------------------------------------------------------------

String TProfileSync::DamagedName(const String& remote) const {
    const String stamp = FormatDateTime("yyyymmddhhnnss", Now());
    String name = TProgramFolderLayout::RemoteDamaged(remote, stamp);
    for (int32_t n = 2; ListedSize(TProgramFolderLayout::RemoteName(name)) >= 0; ++n)
        name = TProgramFolderLayout::RemoteDamaged(remote, stamp + "-" + IntToStr(n));
    return name;
}

bool TProfileSync::PutInPlace(const String& local, const String& remote, const String& keepAsideAs, String& why) {
    const String sending = TProgramFolderLayout::RemoteSending(remote);
    const String replaced = TProgramFolderLayout::RemoteReplaced(remote);
    try {
        FFtp.LocalFile = local;
        FFtp.RemoteFile = sending;
        FFtp.SetAction(ftpUpload);
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    const int64_t size = FileSize64(local);
    int64_t arrived = 0;
    if (RemoteSize(sending, arrived) && arrived != size) {
        why = "it arrived with " + IntToStr(arrived) + " of its " + IntToStr(size) + " bytes";
        DeleteQuietly(sending);
        return false;
    }
    if (!keepAsideAs.empty()) {
        if (!Rename(remote, keepAsideAs, why)) {
            why = "the damaged copy could not be kept aside: " + why;
            return false;
        }
        FDamagedKeptAs = TProgramFolderLayout::RemoteName(keepAsideAs);
        Log("The damaged server copy of the profile \"" + FProfileName + "\" is kept as \"" + keepAsideAs + "\".");
    }
    if (!Rename(sending, remote, why)) {
        // Servers that refuse to rename over a file: the old copy steps aside first and goes
        // only once the new one is in place. Should the second rename fail, the next session
        // takes the new copy up.
        String aside;
        if (!Rename(remote, replaced, aside) || !Rename(sending, remote, why)) return false;
        why.clear();
        DeleteQuietly(replaced);
    } else if (ListedSize(TProgramFolderLayout::RemoteName(replaced)) >= 0) {
        DeleteQuietly(replaced);   // an old copy an earlier session left aside
    }
    return true;
}

bool TProfileSync::SendServerProfile() {
    const String P = FProfileName;
    FProfileSent = FFiltersSent = false;
    // Never send a copy that was not written whole this session; the filter list goes with
    // it, as the two belong together.
    if (!FServerCopyUnsafe && FileExists(ServerProfilePath())) {
        String why;
        const String remote = TProgramFolderLayout::RemoteProfileCopy(P);
        FProfileSent = PutInPlace(ServerProfilePath(), remote, FServerCopyDamaged ? DamagedName(remote) : "", why);
        if (FProfileSent && !FServerFiltersUnsafe)
            FFiltersSent = PutInPlace(ServerFiltersPath(), TProgramFolderLayout::RemoteFilterList(P), "", why);
        // The local profile is saved either way; the next session sends its copy again.
        if (!why.empty()) Log("The profile \"" + P + "\" and its filter list could not be sent to the server: " + why);
    }
    FFtp.RemoteFile = "";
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
