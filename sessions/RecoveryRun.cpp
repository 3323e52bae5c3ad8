#include "sessions/RecoveryRun.h"

#include "sessions/DiskSpace.h"

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/FileSearch.h"
#include "platform/net/NetDial.h"
#include "platform/net/NetFTP.h"
#include "sessions/BackupRun.h"
#include "sessions/ProfileSync.h"
#include "sessions/RCEThreadUnit.h"
#include "sessions/ServerDialogue.h"
#include "sessions/SessionSummary.h"
#include "sessions/SessionView.h"
#include "sessions/VersionTag.h"

TRecoveryRun::TRecoveryRun(RecoverySessionInput& input, TSessionView& view)
    : TSessionRun(RecoverySessionTraits, {input.Settings, input.ProfileName, input.Profile, input.FilterList},
                  view),
      FInput(input) {
    FTP1->OnTransfer = [this](TNetFTP*, int64_t bytes, const char*, int32_t) {
        if (FTransferActive) FView.ShowProgress(TransferPercent(bytes, FCurrentSize));
    };
}

TRCEThread* TRecoveryRun::Worker() const { return static_cast<TRCEThread*>(WorkerReference()); }

void TRecoveryRun::AbortButtonClick() {
    TSessionRun::AbortButtonClick();
    FQueueEvent.SetEvent();   // ends the wait for the queue to empty
}

void TRecoveryRun::WakeWorker() {
    if (Worker()) Worker()->Wake();
}

void TRecoveryRun::RunSession() {
    FFilesLeft = FInput.RestorePaths.Count();
    FView.ShowFilesLeft(FFilesLeft);
    FStatus.assign(static_cast<size_t>(FInput.RestorePaths.Count()), rsNotProcessed);

    PrepareFolder(Folders().QueueFolder());
    PrepareFolder(Folders().ArchivesFolder());

    AdoptWorker(std::make_unique<TRCEThread>(true, layout::RecoveryZipName, FInput.Level, FInput.DecryptionPassword,
                                             1000, Folders().Root(), FInput.AltFolder, true, &FInput.RestorePaths,
                                             &FInput.ArchiveNames));
    Worker()->SetArchiveDoneSignal(&FQueueEvent);
    WorkerThread().Start();   // only now, fully built, does it begin to look into Archives

    if (!FConnection->Connect()) AbortButtonClick();
    UpdateProfile();
    // The listing is looked up once per version: index it (names ignore case).
    for (int32_t i = 0; i < FSync->FServerFiles.Count(); ++i)
        FServerIndex.emplace(AnsiUpperCase(FSync->FServerFiles[i]), i);

    FTransferActive = true;
    for (int32_t i = 0; i < FInput.ArchiveNames.Count(); ++i) {
        if (IsAborted() || !Worker()) break;
        const String name = FInput.ArchiveNames[i];
        int32_t& status = FStatus[static_cast<size_t>(i)];
        if (!IsVersionTag(name)) {
            // A name from a server copy becomes a local file name: only a
            // real version tag may.
            WriteLogLine("Recovery: refused the version name \"" + Printable(name) + "\".");
            status = rsDownloadFailed;
            if (FFilesLeft > 0) --FFilesLeft;
            FView.ShowFilesLeft(FFilesLeft);
        } else if (IsOnServer(name)) {
            const int32_t at = ServerIndexOf(name);
            const int64_t size = ListedBytes(at);
            FCurrentSize = size < 1 ? 1 : size;
            if (WaitForSpace(ListedSizeKB(name))) {
                if (!DownloadArchive(name)) status = rsDownloadFailed;
            } else if (!IsAborted()) {
                status = rsNoDiskSpace;
            }
        } else {
            status = rsNotOnServer;
            if (FFilesLeft > 0) --FFilesLeft;
            FView.ShowFilesLeft(FFilesLeft);
        }
        Pump();
    }
    FTransferActive = false;

    FConnection->Disconnect();

    if (!IsAborted()) {
        // Steps of at most 2 seconds, each ended early by the worker finishing an archive.
        while (ArchivesPending() && !IsAborted()) Wait(FQueueEvent.Handle(), 2000);
        StopWorker();
    }
    WaitForWorker();

    WriteRunSummary();
    DeleteFolderFiles(Folders().ArchivesFolder());
    DeleteFolderFiles(Folders().QueueFolder());
    if (!IsAborted()) {
        FView.Trace("Recovery Done");
        FView.ShowAbortCaption("OK");
        WaitSeconds(5);
    }
    FView.CloseSession();
}

bool TRecoveryRun::WaitForSpace(double archiveKB) {
    const double need = 5 * archiveKB;
    for (;;) {
        if (DriveFreeKB(Folders().Root()) - DiskReserveKB >= need) return true;
        if (FolderSizeKB(Folders().ArchivesFolder()) < 10) return false;
        // Messages flow meanwhile, so that Abort can end a wait on a full disk.
        if (IsAborted()) return false;
        Wait(FAbortEvent.Handle(), 2000);
        if (IsAborted()) return false;
    }
}

bool TRecoveryRun::DownloadArchive(const String& name) {
    FView.ShowProgress(0);
    bool ok = true;
    try {
        FTP1->LocalFile = Folders().ArchivesFolder() + "\\" + name;
        FTP1->RemoteFile = TProgramFolderLayout::RemoteArchive(FInput.ProfileName, name);
        FTP1->SetAction(ftpDownload);
    } catch (const std::exception&) {
        ok = false;
    }
    // The file is closed now, complete or not: the worker need not sleep out its second.
    WakeWorker();
    if (FFilesLeft > 0) --FFilesLeft;
    FView.ShowFilesLeft(FFilesLeft);
    return ok;
}

void TRecoveryRun::ReleaseWorker() {
    const TRCEThread* worker = Worker();
    if (!worker) return;
    for (int32_t i = 0; i < FInput.ArchiveNames.Count(); ++i)
        if (FStatus[static_cast<size_t>(i)] == rsNotProcessed)
            FStatus[static_cast<size_t>(i)] = worker->StatusByName(FInput.ArchiveNames[i]);
    if (worker->FRestoredElsewhere) FRestoredElsewhere = true;
    ClearWorkerReference();
}

void TRecoveryRun::UpdateProfile() {
    FView.Trace("Updating the profile...");
    FSync->Synchronize(TStringList());
    FSync->SaveLocalProfile();
}

bool TRecoveryRun::ArchivesPending() const {
    // Only what the worker still has to do counts: a stray file it set aside, or an archive
    // it is done with but could not delete, must not keep the session waiting; a worker that
    // has ended has nothing left to do.
    const TRCEThread* worker = Worker();
    if (!worker) return false;
    TSearchRec rec;
    if (FindFirst(Folders().ArchivesFolder() + "\\*.*", faAnyFile, rec) != 0) return false;
    bool pending = false;
    do {
        if (rec.Name == "." || rec.Name == ".." || (rec.Attr & faDirectory)) continue;
        pending = worker->StillToDo(rec.Name);
    } while (!pending && FindNext(rec) == 0);
    FindClose(rec);
    return pending;
}

int32_t TRecoveryRun::ServerIndexOf(const String& name) const {
    const auto it = FServerIndex.find(AnsiUpperCase(name));
    return it == FServerIndex.end() ? -1 : it->second;
}

int64_t TRecoveryRun::ListedBytes(int32_t at) const {
    const std::vector<int64_t>& sizes = FSync->FServerSizes;
    return at >= 0 && static_cast<size_t>(at) < sizes.size() ? sizes[static_cast<size_t>(at)] : 0;
}

bool TRecoveryRun::IsOnServer(const String& name) const { return ServerIndexOf(name) >= 0; }

double TRecoveryRun::ListedSizeKB(const String& name) const {
    const double kb = static_cast<double>(ListedBytes(ServerIndexOf(name))) / 1024.0;
    return kb < 1.0 ? 1.01 : kb;
}



void TRecoveryRun::WriteRunSummary() {
    TSummaryInput in;
    in.RestoredElsewhere = FRestoredElsewhere;
    std::vector<String> paths;
    for (int32_t i = 0; i < FInput.RestorePaths.Count(); ++i) paths.push_back(FInput.RestorePaths[i]);
    TSessionRun::WriteSummary(in, paths);
}
