/*
 * Runs one backup session. RunSession starts a TCEThread worker that writes version-tagged
 * archives into the queue folder and sets FQueueEvent after each file. Meanwhile the session's own
 * loop takes each finished archive with NextQueuedFile, uploads it with UploadFile and deletes it.
 * The loop ends once the queue is empty and ReleaseWorker has copied the worker's per-file
 * statuses into FStatus and cleared the worker reference. UpdateProfile then turns those statuses
 * and FUploaded into history entries, a server sync and a saved profile; RecordCutShort does the
 * same for a run that is cut short.
 */
#include "sessions/BackupRun.h"

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/Zvnutils.h"
#include "model/backup.h"
#include "platform/FileSearch.h"
#include "platform/net/NetDial.h"
#include "platform/net/NetFTP.h"
#include "sessions/CEThread.h"
#include "sessions/DiskSpace.h"
#include "sessions/ProfileSync.h"
#include "sessions/ServerDialogue.h"
#include "sessions/SessionSummary.h"
#include "sessions/SessionView.h"
#include "sessions/VersionTag.h"

TBackupRun::TBackupRun(BackupSessionInput& input, TSessionView& view)
    : TSessionRun(BackupSessionTraits, {input.Settings, input.ProfileName, input.Profile, input.FilterList}, view),
      FInput(input) {
    // Progress shows only while the upload loop runs and a nonzero size was read for the current
    // archive; the size comes from NextQueuedFile.
    FTP1->OnTransfer = [this](TNetFTP*, int64_t bytes, const char*, int32_t) {
        if (FTransferActive && FCurrentSize > 0) FView.ShowProgress(TransferPercent(bytes, FCurrentSize));
    };
}

void TBackupRun::AbortButtonClick() {
    TSessionRun::AbortButtonClick();
    FQueueEvent.SetEvent();   // ends the upload loop's sleep
}

void TBackupRun::WakeWorker() {
    // Once ReleaseWorker has cleared the reference there is nothing to wake. The cast holds
    // because RunSession only adopts a TCEThread.
    if (WorkerReference()) static_cast<TCEThread*>(WorkerReference())->Wake();
}

void TBackupRun::RunSession() {
    // Every file starts as bsNotProcessed; ReleaseWorker overwrites each entry with the worker's
    // status at the same index.
    FFilesLeft = FInput.SourcePaths.Count();
    FView.ShowFilesLeft(FFilesLeft);
    FStatus.assign(static_cast<size_t>(FInput.SourcePaths.Count()), bsNotProcessed);

    PrepareFolder(Folders().QueueFolder());

    // The worker is made suspended (first argument true) and gets the same two lists, so its
    // status i belongs to SourcePaths[i].
    AdoptWorker(std::make_unique<TCEThread>(true, &FInput.SourcePaths, &FInput.ArchiveNames, Folders().Root(),
                                            layout::QueueFolderName, layout::BackupZipName,
                                            FInput.Settings->EncryptionLevel, FInput.Settings->EncryptionPassword,
                                            DiskReserveKB));
    // The signal is handed over before Start, so the first finished file cannot go unsignalled.
    static_cast<TCEThread&>(WorkerThread()).SetArchiveQueuedSignal(&FQueueEvent);

    if (FConnection->Connect()) {
        FView.Trace("Processing files...");
        FView.Trace("(This can take a few minutes for large files.)");
    } else {
        // A failed connection aborts the run before the worker starts, and the loop below breaks
        // at its first check. WaitForWorker still waits for the worker.
        AbortButtonClick();
    }
    WorkerThread().Start();

    FTransferActive = true;
    for (;;) {
        if (IsAborted()) break;
        String name;
        const bool found = NextQueuedFile(name);
        // An empty queue ends the loop only after the worker is released, since the worker may
        // still be writing the next archive.
        if (!found && !WorkerReference()) break;
        if (found)
            UploadFile(name);
        else if (!IsAborted())
            Wait(FQueueEvent.Handle(), QueuePollMs);   // nothing finished yet: sleep, serving messages
        Pump();
    }
    FTransferActive = false;

    // After an abort the worker may still be running; it must end before the profile reads its
    // statuses.
    WaitForWorker();

    // When RecordCutShort has already run UpdateProfile, FRecorded keeps the history from being
    // updated a second time.
    if (!FRecorded) UpdateProfile();
    if (FConnection->FLoggedOn) FConnection->Disconnect();
    WriteRunSummary();
    if (!IsAborted()) {
        FView.Trace("Backup Done");
        FView.ShowAbortCaption("OK");
    }
    WaitSeconds(1);
    // This removes any archive left in the queue, including any never uploaded after an abort.
    ClearTempFolder();
    FView.CloseSession();
}

bool TBackupRun::NextQueuedFile(String& name) {
    const String queue = Folders().QueueFolder();
    TSearchRec rec;
    bool found = false;
    if (FindFirst(queue + "\\*.*", faAnyFile, rec) == 0) {
        do {
            // Stray names are logged only once, because FStrays keeps them out of every later
            // scan.
            if (rec.Name == "." || rec.Name == ".." || (rec.Attr & faDirectory)) continue;
            if (FStrays.count(rec.Name)) continue;
            if (!IsVersionTag(rec.Name)) {
                // Never upload it, and never let it hold the run open.
                FStrays.insert(rec.Name);
                WriteLogLine("Backup: ignored \"" + rec.Name + "\" in the upload queue: it is not a version tag.");
                continue;
            }
            // A file the worker still holds open is passed over without being marked, so a later
            // call picks it up. Its size is clamped to fit int32: 3,000,000,000 bytes becomes
            // INT32_MAX.
            if (CanOpenExclusive(queue + "\\" + rec.Name)) {
                name = rec.Name;
                FCurrentSize = rec.Size64 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rec.Size64);
                found = true;
            }
        } while (!found && FindNext(rec) == 0);
        FindClose(rec);
    }
    return found;
}

void TBackupRun::UploadFile(const String& name) {
    // A name shorter than two characters returns at once: it is not attempted, deleted or counted.
    if (name.size() < 2) return;
    const String local = Folders().QueueFolder() + "\\" + name;
    // The name is recorded before the first attempt. An aborted run then counts the archive as an
    // upload failure rather than as not processed.
    FAttempted.insert(name);
    FView.ShowProgress(0);
    // The name is added to FUploaded only when SetAction returns without throwing. A repeatable
    // code, or no code at all, is retried up to MaxUploadAttempts times with UploadRetryPauseMs
    // between tries: three 425 answers and then a success uploads on the fourth try. Any other
    // code stops at once.
    for (int32_t attempt = 1;; ++attempt) {
        try {
            FTP1->LocalFile = local;
            FTP1->RemoteFile = TProgramFolderLayout::RemoteArchive(FInput.ProfileName, name);
            FTP1->SetAction(ftpUpload);
            FUploaded.Add(name);
            break;
        } catch (const std::exception& e) {
            const int32_t code = NetErrorCode(e);
            if (code == netcode::NoCode) {
                WriteLogLine("FTP upload file internal error.");
                WriteLogLine(e.what());
            }
            const bool repeatable = netcode::IsRepeatableTransfer(code) || code == netcode::NoCode;
            if (!repeatable || IsAborted() || attempt >= MaxUploadAttempts) break;
            PauseUnlessAborted(UploadRetryPauseMs);
            if (IsAborted()) break;
        }
    }
    // The archive is deleted whatever the outcome. Otherwise NextQueuedFile would offer a failed
    // one again and the loop would never end.
    FileDelete(local);
    if (FFilesLeft > 0) --FFilesLeft;
    FView.ShowFilesLeft(FFilesLeft);
}

void TBackupRun::ReleaseWorker() {
    const TCEThread* worker = static_cast<const TCEThread*>(WorkerReference());
    if (!worker) return;
    // Statuses are copied while the worker is still reachable; StatusOf answers bsNotProcessed for
    // an index out of range.
    for (int32_t i = 0; i < FInput.SourcePaths.Count(); ++i) FStatus[static_cast<size_t>(i)] = worker->StatusOf(i);
    ClearWorkerReference();
    FQueueEvent.SetEvent();   // the upload loop ends without sleeping out its step
}

void TBackupRun::UpdateProfile(bool withServer) {
    // This is set first, so a cut-short arriving during the server steps only saves the profile.
    FRecorded = true;
    FView.Trace("Updating the backup profile...");
    const int32_t n = FInput.SourcePaths.Count();
    TStringList uploaded;   // sorted: runs have thousands of files
    uploaded.Assign(FUploaded);
    uploaded.SetSorted(true);
    for (int32_t i = 0; i < n; ++i) {
        int32_t& status = FStatus[static_cast<size_t>(i)];
        const bool sent = uploaded.IndexOf(FInput.ArchiveNames[i]) >= 0;
        // Cut short, the worker may not have reported yet what it finished: only a finished
        // archive can have been sent.
        if (sent && FCutShort) status = bsOk;
        // A run stopped early never reached what was still queued: not processed, as the
        // worker says of the files it never took up. Only what it tried to send failed to go.
        if (status == bsOk && !sent)
            status = IsAborted() && !FAttempted.count(FInput.ArchiveNames[i]) ? bsNotProcessed : bsUploadFailed;
    }
    // Only versions still bsOk enter the history, and only when ChangedFiles has an entry at that
    // index.
    for (int32_t i = 0; i < n; ++i)
        if (FStatus[static_cast<size_t>(i)] == bsOk && FInput.ChangedFiles && i < FInput.ChangedFiles->GetCount())
            FInput.Profile->AddToHistory(*FInput.ChangedFiles->GetAt(i));
    if (withServer && FConnection->FLoggedOn) FSync->Synchronize(FUploaded);
    FSync->SaveLocalProfile();
}

void TBackupRun::RecordCutShort() {
    // The server only while the connection is free: a transfer below this call holds it.
    if (!FRecorded)
        UpdateProfile(FTP1->Action() == ftpIdle);
    else
        FSync->SaveLocalProfile();   // cut short in the server steps: what they merged so far
}

bool TBackupRun::CanOpenExclusive(const String& path) { return IsFileFree(path); }

void TBackupRun::WriteRunSummary() {
    TSummaryInput in;
    in.Automatic = FInput.Automatic;
    std::vector<String> paths;
    // Paths go in SourcePaths order, the same order in which FStatus was filled.
    for (int32_t i = 0; i < FInput.SourcePaths.Count(); ++i) paths.push_back(FInput.SourcePaths[i]);
    TSessionRun::WriteSummary(in, paths);
}
