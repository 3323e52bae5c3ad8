// Brings the session's profile and the master filter list in step with the
// copies kept beside the profile's archives on the server, and saves the
// profile locally. Both session windows use it on the GUI thread, through
// their own FTP component.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Classes.h"
#include "model/ProgramFolderLayout.h"

class TNetFTP;
class CBuProfile;
class CBuFiltList;

enum TSyncDirection { sdBackup, sdRecovery };

class TProfileSync {
public:
    TProfileSync(TNetFTP& ftp, const String& programFolder, const String& profileName, CBuProfile& profile,
                 CBuFiltList& filterList, TSyncDirection direction);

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

    String ServerProfilePath() const { return TProgramFolderLayout(FProgramFolder).ServerProfileCopy(); }
    String ServerFiltersPath() const { return TProgramFolderLayout(FProgramFolder).ServerFiltersCopy(); }
    String LocalProfilePath() const { return TProgramFolderLayout(FProgramFolder).ProfileFile(FProfileName); }

    bool FNoServerProfile = false;
    bool FNoServerFilters = false;
    bool FNoListing = false;
    bool FSaveFailed = false;
    // The server copy of the profile did not load whole (or is listed but
    // was not fetched): merged as far as read, never pruned nor replaced.
    bool FServerCopyUnsafe = false;
    TStringList FServerFiles;
    std::vector<int64_t> FServerSizes;   // bytes, as listed; same index as FServerFiles
    // Where the skipped prunes are reported (backup.log by default).
    std::function<void(const String&)> OnLog;

private:
    void Log(const String& line);
    // Runs one step of the merge; a failure is logged and the step's result is false.
    bool MergeStep(const String& what, const std::function<void()>& step);

    TNetFTP& FFtp;
    String FProgramFolder;   // without its trailing backslash
    String FProfileName;
    CBuProfile& FProfile;
    CBuFiltList& FFilterList;
    TSyncDirection FDirection;
};
