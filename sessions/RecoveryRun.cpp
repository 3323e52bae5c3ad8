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
    : FInput(input), FView(view), FTP1(std::make_unique<TNetFTP>()), NetDial1(std::make_unique<TNetDial>()) {
    FConnection = std::make_unique<TServerDialogue>(TDialogueWindow::Recovery, FInput.Settings, *FTP1, *NetDial1,
                                                    [this](const String& line) { FView.Trace(line); });
    FConnection->FProfileName = FInput.ProfileName;
    FSync = std::make_unique<TProfileSync>(*FTP1, ProgramFolder(), FInput.ProfileName, *FInput.Profile,
                                           *FInput.FilterList, sdRecovery);
    FTP1->OnDirList = [this](TNetFTP*, const std::string&, const std::string& fileName, bool, int64_t size,
                             double) { FSync->AddListed(fileName, size); };
    FTP1->OnTransfer = [this](TNetFTP*, int64_t bytes, const char*, int32_t) {
        if (FTransferActive) FView.ShowProgress(TransferPercent(bytes, FCurrentSize));
    };
}

TRecoveryRun::~TRecoveryRun() {
    AbortButtonClick();
    if (FWorkerThread) {
        FWorkerThread->OnTerminate = nullptr;
        FWorkerThread.reset();
    }
}

String TRecoveryRun::ProgramFolder() const { return ExcludeTrailingBackslash(FInput.Settings->ProgramFolder); }

bool TRecoveryRun::IsAborted() const { return FConnection->IsAborted(); }

void TRecoveryRun::AbortButtonClick() {
    FConnection->Abort();
    FAbortEvent.SetEvent();
    FQueueEvent.SetEvent();   // ends the wait for the queue to empty
    StopWorker();
}

void TRecoveryRun::StopWorker() {
    if (!FWorker) return;
    FWorker->Terminate();
    FWorker->Wake();
}

void TRecoveryRun::StartSession() {
    if (FStarted) return;
    FStarted = true;
    FView.ShowCaption("Recovering files from Profile '" + FInput.ProfileName + "'");
    RunSession();
}

void TRecoveryRun::WaitSeconds(int32_t n) {
    if (!IsAborted()) WaitWithMessages(FAbortEvent.Handle(), static_cast<uint32_t>(n) * 1000u);
}

void TRecoveryRun::Pause(uint32_t ms) { FPauseEvent.WaitFor(ms); }

void TRecoveryRun::RunSession() {
    const String PF = ProgramFolder();
    FFilesLeft = FInput.RestorePaths.Count();
    FView.ShowFilesLeft(FFilesLeft);
    FStatus.assign(static_cast<size_t>(FInput.RestorePaths.Count()), rsNotProcessed);

    CreateDir(TempFolder());
    TBackupRun::DeleteFolderFiles(TempFolder());
    CreateDir(ArchivesFolder());
    TBackupRun::DeleteFolderFiles(ArchivesFolder());

    FWorkerThread = std::make_unique<TRCEThread>(true, "Rtmp.zip", FInput.Level, FInput.DecryptionPassword, 1000, PF,
                                                 FInput.AltFolder, true, &FInput.RestorePaths, &FInput.ArchiveNames);
    FWorker = FWorkerThread.get();
    FWorker->OnTerminate = [this](TObject*) { ReleaseWorker(); };
    FWorker->SetArchiveDoneSignal(&FQueueEvent);
    FWorkerThread->Start();   // only now, fully built, does it begin to look into Archives

    if (!FConnection->Connect()) AbortButtonClick();
    UpdateProfile();
    // The listing is looked up once per version: index it (names ignore case).
    for (int32_t i = 0; i < FSync->FServerFiles.Count(); ++i)
        FServerIndex.emplace(AnsiUpperCase(FSync->FServerFiles[i]), i);

    FTransferActive = true;
    for (int32_t i = 0; i < FInput.ArchiveNames.Count(); ++i) {
        if (IsAborted() || !FWorker) break;
        const String name = FInput.ArchiveNames[i];
        int32_t& status = FStatus[static_cast<size_t>(i)];
        if (!IsVersionTag(name)) {
            // A name from a server copy becomes a local file name: only a
            // real version tag may.
            WriteLogLine("Recovery: refused the version name \"" + name + "\".");
            status = rsDownloadFailed;
            if (FFilesLeft > 0) --FFilesLeft;
            FView.ShowFilesLeft(FFilesLeft);
        } else if (IsOnServer(name)) {
            const int32_t at = ServerIndexOf(name);
            const int64_t size = StrToIntDef(FSync->FServerSizes[at], 0);
            FCurrentSize = size < 1 ? 1 : static_cast<int32_t>(size);
            if (WaitForSpace(ListedSizeKB(name))) {
                if (!DownloadArchive(name)) status = rsDownloadFailed;
            } else {
                status = rsNoDiskSpace;
            }
        } else {
            status = rsNotOnServer;
            if (FFilesLeft > 0) --FFilesLeft;
            FView.ShowFilesLeft(FFilesLeft);
        }
        PumpPendingMessages();
    }
    FTransferActive = false;

    FConnection->Disconnect();

    if (!IsAborted()) {
        // Steps of at most 2 seconds, each ended early by the worker finishing an archive.
        while (ArchivesPending() && !IsAborted()) WaitWithMessages(FQueueEvent.Handle(), 2000);
        StopWorker();
    }
    while (FWorker) WaitWithMessages(FWorkerThread->Handle(), 1000);
    FWorkerThread->WaitFor();
    FWorkerThread.reset();

    WriteSummary();
    TBackupRun::DeleteFolderFiles(ArchivesFolder());
    TBackupRun::DeleteFolderFiles(TempFolder());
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
        if (DriveFreeKB(ProgramFolder()) - 10000 >= need) return true;
        if (FolderSizeKB(ArchivesFolder()) < 10) return false;
        Pause(2000);
    }
}

bool TRecoveryRun::DownloadArchive(const String& name) {
    FView.ShowProgress(0);
    bool ok = true;
    try {
        FTP1->LocalFile = ArchivesFolder() + "\\" + name;
        FTP1->RemoteFile = FInput.ProfileName + "\\" + name;
        FTP1->SetAction(ftpDownload);
    } catch (const std::exception&) {
        ok = false;
    }
    // The file is closed now, complete or not: the worker need not sleep out its second.
    if (FWorker) FWorker->Wake();
    if (FFilesLeft > 0) --FFilesLeft;
    FView.ShowFilesLeft(FFilesLeft);
    return ok;
}

void TRecoveryRun::ReleaseWorker() {
    if (!FWorker) return;
    for (int32_t i = 0; i < FInput.ArchiveNames.Count(); ++i)
        if (FStatus[static_cast<size_t>(i)] == rsNotProcessed)
            FStatus[static_cast<size_t>(i)] = FWorker->StatusByName(FInput.ArchiveNames[i]);
    if (FWorker->FRestoredElsewhere) FRestoredElsewhere = true;
    FWorker = nullptr;
}

void TRecoveryRun::UpdateProfile() {
    FView.Trace("Updating the profile...");
    FSync->Synchronize(TStringList());
    FSync->SaveLocalProfile();
}

bool TRecoveryRun::ArchivesPending() const {
    // Only a version tag can be work for the worker; a stray file must not
    // keep the session waiting.
    TSearchRec rec;
    if (FindFirst(ArchivesFolder() + "\\*.*", faAnyFile, rec) != 0) return false;
    bool pending = false;
    do {
        if (rec.Name == "." || rec.Name == ".." || (rec.Attr & faDirectory)) continue;
        pending = IsVersionTag(rec.Name);
    } while (!pending && FindNext(rec) == 0);
    FindClose(rec);
    return pending;
}

int32_t TRecoveryRun::ServerIndexOf(const String& name) const {
    const auto it = FServerIndex.find(AnsiUpperCase(name));
    return it == FServerIndex.end() ? -1 : it->second;
}

bool TRecoveryRun::IsOnServer(const String& name) const { return ServerIndexOf(name) >= 0; }

double TRecoveryRun::ListedSizeKB(const String& name) const {
    const int32_t at = ServerIndexOf(name);
    double bytes = 0;
    if (at >= 0 && at < FSync->FServerSizes.Count()) TryStrToFloat(FSync->FServerSizes[at], bytes);
    const double kb = bytes / 1024.0;
    return kb < 1.0 ? 1.01 : kb;
}



void TRecoveryRun::WriteSummary() {
    TSummaryInput in;
    in.Kind = TSessionKind::Recovery;
    in.RestoredElsewhere = FRestoredElsewhere;
    in.ProfileName = FInput.ProfileName;
    in.ProductName = FInput.Settings->ProductName;
    in.ProgramFolder = ProgramFolder();
    in.CompletedAt = SummaryCompletedAt();
    in.DialFailed = FConnection->FDialFailed;
    in.ConnectFailed = FConnection->FConnectFailed;
    in.LogonRefused = FConnection->FLogonRefused;
    in.Aborted = FConnection->FAborted;
    in.SaveFailed = FSync->FSaveFailed;
    for (int32_t i = 0; i < FInput.RestorePaths.Count(); ++i) in.Paths.push_back(FInput.RestorePaths[i]);
    in.Statuses = FStatus;
    const String folder = ProgramFolder();
    FErrorOccurred = WriteSessionSummary(in, [folder](const String& line) { AppendLogLine(folder, line); });
}
