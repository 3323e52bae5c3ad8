// Brings the session's profile and the master filter list in step with the
// copies kept beside the profile's archives on the server, and saves the
// profile locally. Both session windows use it on the GUI thread, through
// their own FTP component.
#pragma once
#include <functional>

#include "platform/Classes.h"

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

    String ServerProfilePath() const { return FProgramFolder + "\\Temp\\sProfName.bup"; }
    String ServerFiltersPath() const { return FProgramFolder + "\\Temp\\sFiltName.list"; }
    String LocalProfilePath() const { return FProgramFolder + "\\" + FProfileName + ".bup"; }

    bool FNoServerProfile = false;
    bool FNoServerFilters = false;
    bool FNoListing = false;
    bool FSaveFailed = false;
    TStringList FServerFiles;
    TStringList FServerSizes;
    // Where the skipped prunes are reported (backup.log by default).
    std::function<void(const String&)> OnLog;

private:
    void Log(const String& line);

    TNetFTP& FFtp;
    String FProgramFolder;   // without its trailing backslash
    String FProfileName;
    CBuProfile& FProfile;
    CBuFiltList& FFilterList;
    TSyncDirection FDirection;
};
