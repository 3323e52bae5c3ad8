// One backup session: empties the upload queue, starts the worker, connects,
// uploads every finished archive, records the uploaded versions, brings the
// profile in step with the server, saves it, logs off and writes the summary.
// The backup session window runs it inside its start message.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/Classes.h"
#include "platform/SyncObjs.h"
#include "sessions/FileStatus.h"

class GlobalVariables;
class CBuProfile;
class CBuFiltList;
class CBuFileList;
class TNetFTP;
class TNetDial;
class TCEThread;
class TProfileSync;
class TSessionView;
class TServerDialogue;

struct BackupSessionInput {
    GlobalVariables* Settings = nullptr;
    String ProfileName;
    TStringList SourcePaths;      // full path of each new or changed file
    TStringList ArchiveNames;     // its version tag, same index
    CBuProfile* Profile = nullptr;
    CBuFiltList* FilterList = nullptr;
    CBuFileList* ChangedFiles = nullptr;   // same index as SourcePaths
    bool Automatic = false;
};

// Repeating an upload the server answered with 143 or 425 (or a failure
// without a code): at most this many attempts, this far apart. After them
// the version counts as an upload failure and the run goes on.
constexpr int32_t MaxUploadAttempts = 4;
constexpr uint32_t UploadRetryPauseMs = 2000;
// How long the upload loop sleeps when the queue holds nothing finished.
constexpr uint32_t QueuePollMs = 200;

class TBackupRun {
public:
    TBackupRun(BackupSessionInput& input, TSessionView& view);
    ~TBackupRun();
    TBackupRun(const TBackupRun&) = delete;
    TBackupRun& operator=(const TBackupRun&) = delete;

    void StartSession();
    void RunSession();
    bool NextQueuedFile(String& name);
    void UploadFile(const String& name);
    void ReleaseWorker();
    void UpdateProfile();
    void AbortButtonClick();
    void WaitSeconds(int32_t n);
    void ClearTempFolder();
    static void DeleteFolderFiles(const String& folder);
    static bool CanOpenExclusive(const String& path);

    bool IsAborted() const;
    bool FErrorOccurred = false;
    const std::vector<int32_t>& Statuses() const { return FStatus; }
    const TStringList& Uploaded() const { return FUploaded; }
    TNetFTP& FTP() { return *FTP1; }
    TProfileSync& Sync() { return *FSync; }
    TServerDialogue& Connection() { return *FConnection; }

private:
    String ProgramFolder() const;
    String QueueFolder() const { return ProgramFolder() + "\\temp"; }
    void PauseUnlessAborted(uint32_t ms);
    void WriteSummary();

    BackupSessionInput& FInput;
    TSessionView& FView;
    std::unique_ptr<TNetFTP> FTP1;
    std::unique_ptr<TNetDial> NetDial1;
    std::unique_ptr<TServerDialogue> FConnection;
    std::unique_ptr<TProfileSync> FSync;
    std::vector<int32_t> FStatus;
    TCEThread* FWorker = nullptr;               // the reference ReleaseWorker clears
    std::unique_ptr<TCEThread> FWorkerThread;   // freed once the thread has ended
    TStringList FUploaded;
    std::set<String> FStrays;                   // queue entries refused once, never offered again
    int32_t FFilesLeft = 0;
    int32_t FCurrentSize = 0;
    bool FTransferActive = false;
    bool FStarted = false;
    TEvent FAbortEvent{true, false};
};
