// One recovery session: empties the working folders, starts the worker,
// connects, brings the profile in step with the server, downloads every
// chosen version the server lists into the Archives queue, waits for the
// worker to restore them all, and writes the summary. The recovery session
// window runs it inside its start message.
#pragma once
#include <cstdint>
#include <map>

#include "sessions/FileStatus.h"
#include "sessions/SessionRun.h"

class TRCEThread;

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

class TRecoveryRun : public TSessionRun {
public:
    TRecoveryRun(RecoverySessionInput& input, TSessionView& view);

    bool WaitForSpace(double archiveKB);
    bool DownloadArchive(const String& name);
    void UpdateProfile();
    void AbortButtonClick() override;

    bool ArchivesPending() const;
    bool IsOnServer(const String& name) const;
    double ListedSizeKB(const String& name) const;

    bool FRestoredElsewhere = false;

protected:
    void RunSession() override;
    void ReleaseWorker() override;
    void WakeWorker() override;
    void WriteRunSummary() override;

private:
    TRCEThread* Worker() const;
    int32_t ServerIndexOf(const String& name) const;   // -1 when not listed
    int64_t ListedBytes(int32_t at) const;             // the listing's size at that index

    RecoverySessionInput& FInput;
    int32_t FFilesLeft = 0;
    int64_t FCurrentSize = 1;   // listed bytes of the download, at least 1
    bool FTransferActive = false;
    TEvent FQueueEvent{false, false};   // the worker finished an archive, or Abort
    std::map<String, int32_t> FServerIndex;   // upper-cased listed name -> its first index
};
