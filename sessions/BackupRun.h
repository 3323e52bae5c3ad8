// One backup session: empties the upload queue, starts the worker, connects,
// uploads every finished archive, records the uploaded versions, brings the
// profile in step with the server, saves it, logs off and writes the summary.
// The backup session window runs it inside its start message.
#pragma once
#include <cstdint>
#include <set>

#include "sessions/FileStatus.h"
#include "sessions/SessionRun.h"

class CBuFileList;
class TCEThread;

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
// The upload loop sleeps until the worker signals a finished file (or its
// end); this is only the longest sleep, should a signal ever be missed.
constexpr uint32_t QueuePollMs = 1000;

class TBackupRun : public TSessionRun {
public:
    TBackupRun(BackupSessionInput& input, TSessionView& view);

    bool NextQueuedFile(String& name);
    void UploadFile(const String& name);
    // Records the uploaded versions in the history, brings the profile in step with the server
    // (when withServer and logged on) and saves it.
    void UpdateProfile(bool withServer = true);
    void ClearTempFolder() { DeleteFolderFiles(Folders().QueueFolder()); }
    static bool CanOpenExclusive(const String& path);

    const TStringList& Uploaded() const { return FUploaded; }

    void AbortButtonClick() override;

protected:
    void RunSession() override;
    void ReleaseWorker() override;
    void WakeWorker() override;
    void WriteRunSummary() override;
    void RecordCutShort() override;

private:

    BackupSessionInput& FInput;
    TStringList FUploaded;
    std::set<String> FStrays;                   // queue entries refused once, never offered again
    std::set<String> FAttempted;                // archives whose upload was begun
    int32_t FFilesLeft = 0;
    int32_t FCurrentSize = 0;
    bool FTransferActive = false;
    bool FRecorded = false;   // UpdateProfile has begun: the history holds what was sent
    TEvent FQueueEvent{false, false};   // the worker finished a file, or ended
};
