#include "sessions/BackupRun.h"

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/Zvnutils.h"
#include "model/backup.h"
#include "platform/FileSearch.h"
#include "platform/net/NetDial.h"
#include "platform/net/NetFTP.h"
#include "sessions/CEThread.h"
#include "sessions/ProfileSync.h"
#include "sessions/ServerDialogue.h"
#include "sessions/SessionSummary.h"
#include "sessions/SessionView.h"
#include "sessions/VersionTag.h"

TBackupRun::TBackupRun(BackupSessionInput& input, TSessionView& view)
    : FInput(input), FView(view), FTP1(std::make_unique<TNetFTP>()), NetDial1(std::make_unique<TNetDial>()) {
    FConnection = std::make_unique<TServerDialogue>(TDialogueWindow::Backup, FInput.Settings, *FTP1, *NetDial1,
                                                    [this](const String& line) { FView.Trace(line); });
    FConnection->FProfileName = FInput.ProfileName;
    FSync = std::make_unique<TProfileSync>(*FTP1, ProgramFolder(), FInput.ProfileName, *FInput.Profile,
                                           *FInput.FilterList, sdBackup);
    FTP1->OnDirList = [this](TNetFTP*, const std::string&, const std::string& fileName, bool, int64_t size,
                             double) { FSync->AddListed(fileName, size); };
    FTP1->OnTransfer = [this](TNetFTP*, int64_t bytes, const char*, int32_t) {
        if (FTransferActive && FCurrentSize > 0) FView.ShowProgress(TransferPercent(bytes, FCurrentSize));
    };
}

TBackupRun::~TBackupRun() {
    AbortButtonClick();
    if (FWorkerThread) {
        FWorkerThread->OnTerminate = nullptr;
        FWorkerThread.reset();
    }
}

String TBackupRun::ProgramFolder() const { return ExcludeTrailingBackslash(FInput.Settings->ProgramFolder); }

bool TBackupRun::IsAborted() const { return FConnection->IsAborted(); }

void TBackupRun::AbortButtonClick() {
    FConnection->Abort();   // also aborts a transfer in progress
    FAbortEvent.SetEvent();
    if (FWorker) FWorker->Terminate();
}

void TBackupRun::StartSession() {
    if (FStarted) return;   // the start message is handled once
    FStarted = true;
    FView.ShowCaption("Backing up with Profile '" + FInput.ProfileName + "'");
    RunSession();
}

void TBackupRun::PauseUnlessAborted(uint32_t ms) {
    if (!IsAborted()) WaitWithMessages(FAbortEvent.Handle(), ms);
}

void TBackupRun::WaitSeconds(int32_t n) {
    // Measured on the tick count: a clock step neither stretches nor cuts it.
    WaitWithMessages(nullptr, static_cast<uint32_t>(n) * 1000u);
}

void TBackupRun::RunSession() {
    const String PF = ProgramFolder();
    FFilesLeft = FInput.SourcePaths.Count();
    FView.ShowFilesLeft(FFilesLeft);
    FStatus.assign(static_cast<size_t>(FInput.SourcePaths.Count()), bsNotProcessed);

    CreateDir(QueueFolder());
    ClearTempFolder();

    FWorkerThread = std::make_unique<TCEThread>(true, &FInput.SourcePaths, &FInput.ArchiveNames, PF, "temp",
                                                "Dtmp.zip", FInput.Settings->EncryptionLevel,
                                                FInput.Settings->EncryptionPassword, 10000);
    FWorker = FWorkerThread.get();
    FWorker->OnTerminate = [this](TObject*) { ReleaseWorker(); };

    if (FConnection->Connect()) {
        FView.Trace("Processing files...");
        FView.Trace("(This can take a few minutes for large files.)");
    } else {
        AbortButtonClick();
    }
    FWorkerThread->Start();

    FTransferActive = true;
    for (;;) {
        if (IsAborted()) break;
        String name;
        const bool found = NextQueuedFile(name);
        if (!found && !FWorker) break;
        if (found)
            UploadFile(name);
        else
            PauseUnlessAborted(QueuePollMs);   // nothing finished yet: sleep, serving messages
        PumpPendingMessages();
    }
    FTransferActive = false;

    while (FWorker) WaitWithMessages(FWorkerThread->Handle(), 1000);
    FWorkerThread->WaitFor();
    FWorkerThread.reset();

    UpdateProfile();
    if (FConnection->FLoggedOn) FConnection->Disconnect();
    WriteSummary();
    if (!IsAborted()) {
        FView.Trace("Backup Done");
        FView.ShowAbortCaption("OK");
    }
    WaitSeconds(1);
    ClearTempFolder();
    FView.CloseSession();
}

bool TBackupRun::NextQueuedFile(String& name) {
    TSearchRec rec;
    bool found = false;
    if (FindFirst(QueueFolder() + "\\*.*", faAnyFile, rec) == 0) {
        do {
            if (rec.Name == "." || rec.Name == ".." || (rec.Attr & faDirectory)) continue;
            if (FStrays.count(rec.Name)) continue;
            if (!IsVersionTag(rec.Name)) {
                // Never upload it, and never let it hold the run open.
                FStrays.insert(rec.Name);
                WriteLogLine("Backup: ignored \"" + rec.Name + "\" in the upload queue: it is not a version tag.");
                continue;
            }
            if (CanOpenExclusive(QueueFolder() + "\\" + rec.Name)) {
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
    if (name.size() < 2) return;
    const String local = QueueFolder() + "\\" + name;
    FView.ShowProgress(0);
    for (int32_t attempt = 1;; ++attempt) {
        try {
            FTP1->LocalFile = local;
            FTP1->RemoteFile = FInput.ProfileName + "\\" + name;
            FTP1->SetAction(ftpUpload);
            FUploaded.Add(name);
            break;
        } catch (const std::exception& e) {
            const int32_t code = NetErrorCode(e);
            if (code == 9999) {
                WriteLogLine("FTP upload file internal error.");
                WriteLogLine(e.what());
            }
            const bool repeatable = code == 143 || code == 425 || code == 9999;
            if (!repeatable || IsAborted() || attempt >= MaxUploadAttempts) break;
            PauseUnlessAborted(UploadRetryPauseMs);
            if (IsAborted()) break;
        }
    }
    FileDelete(local);
    if (FFilesLeft > 0) --FFilesLeft;
    FView.ShowFilesLeft(FFilesLeft);
}

void TBackupRun::ReleaseWorker() {
    if (!FWorker) return;
    for (int32_t i = 0; i < FInput.SourcePaths.Count(); ++i) FStatus[static_cast<size_t>(i)] = FWorker->StatusOf(i);
    FWorker = nullptr;
}

void TBackupRun::UpdateProfile() {
    FView.Trace("Updating the backup profile...");
    const int32_t n = FInput.SourcePaths.Count();
    TStringList uploaded;   // sorted: runs have thousands of files
    uploaded.Assign(FUploaded);
    uploaded.SetSorted(true);
    for (int32_t i = 0; i < n; ++i)
        if (FStatus[static_cast<size_t>(i)] == bsOk && uploaded.IndexOf(FInput.ArchiveNames[i]) < 0)
            FStatus[static_cast<size_t>(i)] = bsUploadFailed;
    for (int32_t i = 0; i < n; ++i)
        if (FStatus[static_cast<size_t>(i)] == bsOk && FInput.ChangedFiles && i < FInput.ChangedFiles->GetCount())
            FInput.Profile->AddToHistory(*FInput.ChangedFiles->GetAt(i));
    if (FConnection->FLoggedOn) FSync->Synchronize(FUploaded);
    FSync->SaveLocalProfile();
}

void TBackupRun::ClearTempFolder() { DeleteFolderFiles(QueueFolder()); }

void TBackupRun::DeleteFolderFiles(const String& folder) {
    TSearchRec rec;
    if (FindFirst(folder + "\\*.*", faAnyFile, rec) != 0) return;
    do {
        if (rec.Name == "." || rec.Name == ".." || (rec.Attr & faDirectory)) continue;
        const String path = folder + "\\" + rec.Name;
        if (rec.Attr & faReadOnly) FileSetAttr(path, rec.Attr & ~faReadOnly);
        FileDelete(path);
    } while (FindNext(rec) == 0);
    FindClose(rec);
}

bool TBackupRun::CanOpenExclusive(const String& path) { return IsFileFree(path); }

void TBackupRun::WriteSummary() {
    TSummaryInput in;
    in.Kind = TSessionKind::Backup;
    in.Automatic = FInput.Automatic;
    in.ProfileName = FInput.ProfileName;
    in.ProductName = FInput.Settings->ProductName;
    in.ProgramFolder = ProgramFolder();
    in.CompletedAt = SummaryCompletedAt();
    in.DialFailed = FConnection->FDialFailed;
    in.ConnectFailed = FConnection->FConnectFailed;
    in.LogonRefused = FConnection->FLogonRefused;
    in.Aborted = FConnection->FAborted;
    in.SaveFailed = FSync->FSaveFailed;
    for (int32_t i = 0; i < FInput.SourcePaths.Count(); ++i) in.Paths.push_back(FInput.SourcePaths[i]);
    in.Statuses = FStatus;
    const String folder = ProgramFolder();
    FErrorOccurred = WriteSessionSummary(in, [folder](const String& line) { AppendLogLine(folder, line); });
}
