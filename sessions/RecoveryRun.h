// One recovery session: empties the working folders, starts the worker,
// connects, brings the profile in step with the server, downloads every
// chosen version the server lists into the Archives queue, waits for the
// worker to restore them all, and writes the summary. The recovery session
// window runs it inside its start message.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/Classes.h"
#include "platform/SyncObjs.h"
#include "sessions/FileStatus.h"

class GlobalVariables;
class CBuProfile;
class CBuFiltList;
class TNetFTP;
class TNetDial;
class TRCEThread;
class TProfileSync;
class TSessionView;
class TServerDialogue;

struct RecoverySessionInput {
    GlobalVariables* Settings = nullptr;
    int32_t Level = 0;
    String DecryptionPassword;
    String ProfileName;
    CBuFiltList* FilterList = nullptr;
    CBuProfile* Profile = nullptr;
    String AltFolder;                 // "" restores each file into its own folder
    TStringList RestorePaths;         // per chosen version: the path it was backed up from
    TStringList ArchiveNames;         // its version tag, same index
};

class TRecoveryRun {
public:
    TRecoveryRun(RecoverySessionInput& input, TSessionView& view);
    ~TRecoveryRun();
    TRecoveryRun(const TRecoveryRun&) = delete;
    TRecoveryRun& operator=(const TRecoveryRun&) = delete;

    void StartSession();
    void RunSession();
    bool WaitForSpace(double archiveKB);
    bool DownloadArchive(const String& name);
    void ReleaseWorker();
    void UpdateProfile();
    void AbortButtonClick();
    void WaitSeconds(int32_t n);

    bool ArchivesPending() const;
    bool IsOnServer(const String& name) const;
    double ListedSizeKB(const String& name) const;
    void Pause(uint32_t ms);

    bool IsAborted() const;
    bool FErrorOccurred = false;
    bool FRestoredElsewhere = false;
    const std::vector<int32_t>& Statuses() const { return FStatus; }
    TNetFTP& FTP() { return *FTP1; }
    TProfileSync& Sync() { return *FSync; }
    TServerDialogue& Connection() { return *FConnection; }

private:
    String ProgramFolder() const;
    String ArchivesFolder() const { return ProgramFolder() + "\\Archives"; }
    String TempFolder() const { return ProgramFolder() + "\\temp"; }
    void WriteSummary();
    void StopWorker();   // terminate flag, and the worker's sleep cut short
    int32_t ServerIndexOf(const String& name) const;   // -1 when not listed

    RecoverySessionInput& FInput;
    TSessionView& FView;
    std::unique_ptr<TNetFTP> FTP1;
    std::unique_ptr<TNetDial> NetDial1;
    std::unique_ptr<TServerDialogue> FConnection;
    std::unique_ptr<TProfileSync> FSync;
    std::vector<int32_t> FStatus;
    TRCEThread* FWorker = nullptr;
    std::unique_ptr<TRCEThread> FWorkerThread;
    int32_t FFilesLeft = 0;
    int32_t FCurrentSize = 1;
    bool FTransferActive = false;
    bool FStarted = false;
    TEvent FAbortEvent{true, false};
    TEvent FPauseEvent{false, false};
    TEvent FQueueEvent{false, false};   // the worker finished an archive, or Abort
    std::map<String, int32_t> FServerIndex;   // upper-cased listed name -> its first index
};
