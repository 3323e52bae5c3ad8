// Brings the session's profile and the master filter list in step with the
// copies kept beside the profile's archives on the server, and saves the
// profile locally. Both session windows use it on the GUI thread, through
// their own FTP component.
//
// A server copy is sent under a name of its own beside it, checked for its
// size and only then renamed into place, so that whatever breaks the
// connection the server holds the old copy whole or the new one. A copy that
// an earlier session left under that name, with none in place, is taken up
// by the next; one found damaged is kept for good under a name that says so.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Classes.h"
#include "model/ProgramFolderLayout.h"
#include "sessions/SessionSummary.h"

class TNetFTP;
class CBuProfile;
class CBuFiltList;

enum TSyncDirection { sdBackup, sdRecovery };

class TProfileSync {
public:
    TProfileSync(TNetFTP& ftp, const String& programFolder, const String& profileName, CBuProfile& profile,
                 CBuFiltList& filterList, TSyncDirection direction);
    ~TProfileSync();

    // The fetch, merge and send steps; each always goes on to the next.
    // uploaded: versions this session put on the server (backup only).
    void Synchronize(const TStringList& uploaded);
    bool FetchServerProfile();
    bool MergeServerProfile(const TStringList& uploaded);
    bool MergeServerFilters();
    bool SendServerProfile();
    // The local save of <program folder>\<profile>.bup; sets FSaveFailed.
    void SaveLocalProfile();

    // Whether the listing may decide which versions still exist: it
    // succeeded, and it shows the profile copy just fetched (or, on a first
    // run, every version this run uploaded).
    bool ListingTrusted(const TStringList& uploaded) const;

    // For the FTP component's directory-list event.
    void AddListed(const String& fileName, int64_t fileSize);

    // What became of the server's copies, for the session's summary.
    TServerCopyOutcome Outcome() const;

    String ServerProfilePath() const { return TProgramFolderLayout(FProgramFolder).ServerProfileCopy(); }
    String ServerFiltersPath() const { return TProgramFolderLayout(FProgramFolder).ServerFiltersCopy(); }
    String LocalProfilePath() const { return TProgramFolderLayout(FProgramFolder).ProfileFile(FProfileName); }

    bool FNoServerProfile = false;
    bool FNoServerFilters = false;
    bool FNoListing = false;
    bool FSaveFailed = false;
    // The server copy of the profile arrived whole but did not read whole: what was read is
    // merged, the copy is kept aside and the merged copy takes its place; nothing is pruned.
    bool FServerCopyDamaged = false;
    // The server may hold a copy of the profile (or of the filter list) that this session
    // could not fetch whole: listed but not fetched, fetched short, or not read whole with
    // nothing to tell its length by. It is never replaced (nor pruned) this session.
    bool FServerCopyUnsafe = false;
    bool FServerFiltersUnsafe = false;
    String FDamagedKeptAs;    // where the damaged copy was kept; "" when none was
    bool FProfileSent = false;   // the merged copy is in place on the server
    bool FFiltersSent = false;
    TStringList FServerFiles;
    std::vector<int64_t> FServerSizes;   // bytes, as listed; same index as FServerFiles
    // Where the skipped prunes are reported (backup.log by default).
    std::function<void(const String&)> OnLog;

private:
    // How one server copy was fetched.
    struct TCopyFetch {
        bool Fetched = false;     // the working file holds it (whole or not)
        bool Whole = false;       // it read whole
        bool SizeKnown = false;   // its length was checked against the server's
        bool Unsafe = false;      // the server holds one this session could not fetch whole
    };

    void Log(const String& line);
    // Runs one step of the merge; a failure is logged and the step's result is false.
    bool MergeStep(const String& what, const std::function<void()>& step);
    void ListProfileFolder();
    // Fetches the copy remote into local; with none there, the one an earlier session left
    // under its sending or replaced name, which is put in place first. readsWhole reads local.
    TCopyFetch FetchCopy(const String& remote, const String& local, const std::function<bool()>& readsWhole);
    // Sends local as the copy remote. keepAsideAs: the damaged copy goes there first.
    bool PutInPlace(const String& local, const String& remote, const String& keepAsideAs, String& why);
    bool Download(const String& remote, const String& local);
    bool Rename(const String& from, const String& to, String& why);
    void DeleteQuietly(const String& remote);
    // The size SIZE gives; false when the server does not say.
    bool RemoteSize(const String& remote, int64_t& size);
    // The listed size of a name of the profile folder; -1 when not listed.
    int64_t ListedSize(const String& name) const;
    // A free name to keep the damaged copy under.
    String DamagedName(const String& remote) const;

    TNetFTP& FFtp;
    String FProgramFolder;   // without its trailing backslash
    String FProfileName;
    CBuProfile& FProfile;
    CBuFiltList& FFilterList;
    TSyncDirection FDirection;
    bool FConnected = false;                  // logged on when the steps began
    std::unique_ptr<CBuProfile> FServerCopy;  // as far as it read; null when not fetched
};
