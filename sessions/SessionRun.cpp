#include "sessions/SessionRun.h"

#include <windows.h>

#include "model/Gvariables.h"
#include "platform/FileSearch.h"
#include "platform/net/NetDial.h"
#include "platform/net/NetFTP.h"
#include "sessions/SessionView.h"

const TSessionTraits BackupSessionTraits{TDialogueWindow::Backup, sdBackup, TSessionKind::Backup,
                                         "Backing up with Profile '", false};
const TSessionTraits RecoverySessionTraits{TDialogueWindow::Recovery, sdRecovery, TSessionKind::Recovery,
                                           "Recovering files from Profile '", true};

TSessionRun::TSessionRun(const TSessionTraits& traits, const TSessionBorrowed& borrowed, TSessionView& view)
    : FTraits(traits), FBorrowed(borrowed), FView(view), FFolders(borrowed.Settings->ProgramFolder),
      FTP1(std::make_unique<TNetFTP>()), NetDial1(std::make_unique<TNetDial>()) {
    FConnection = std::make_unique<TServerDialogue>(traits.Dialogue, borrowed.Settings, *FTP1, *NetDial1,
                                                    [this](const String& line) { FView.Trace(line); });
    FConnection->FProfileName = borrowed.ProfileName;
    FSync = std::make_unique<TProfileSync>(*FTP1, FFolders.Root(), borrowed.ProfileName, *borrowed.Profile,
                                           *borrowed.FilterList, traits.Direction);
    FTP1->OnDirList = [this](TNetFTP*, const std::string&, const std::string& fileName, bool, int64_t size,
                             double) { FSync->AddListed(fileName, size); };
}

TSessionRun::~TSessionRun() {
    // Only the base's part of Abort: the run's own part is gone with it.
    TSessionRun::AbortButtonClick();
    if (FWorkerThread) {
        FWorkerThread->OnTerminate = nullptr;
        FWorkerThread.reset();
    }
}

bool TSessionRun::IsAborted() const { return FConnection->IsAborted(); }

void TSessionRun::AbortButtonClick() {
    FConnection->Abort();   // the backup's also aborts a transfer in progress
    FAbortEvent.SetEvent();
    StopWorker();
}

void TSessionRun::StartSession() {
    if (FStarted) return;   // the start message is handled once
    FStarted = true;
    FView.ShowCaption(FTraits.CaptionStart + FBorrowed.ProfileName + "'");
    RunSession();
}

bool TSessionRun::CutShort() {
    if (!FStarted || FSummaryWritten) return false;
    FCutShort = true;
    if (!IsAborted()) {
        // A transfer cut off now fails with this, in backup.log too: no one pressed Abort.
        FTP1->AbortText = "Aborted as the Windows session ends";
        AbortButtonClick();
    }
    AwaitWorker(CutShortWorkerWaitMs);
    RecordCutShort();
    WriteRunSummary();
    return true;
}

void TSessionRun::AwaitWorker(uint32_t ms) {
    if (!FWorkerThread) return;
    const ULONGLONG start = GetTickCount64();
    while (FWorker && GetTickCount64() - start < ms) {
        WaitForSingleObject(static_cast<HANDLE>(FWorkerThread->Handle()), 20);
        CheckSynchronize();
    }
}

void TSessionRun::QuitSeen() {
    if (!IsAborted()) AbortButtonClick();
}

bool TSessionRun::Wait(void* handle, uint32_t ms) {
    if (!QuitRequested()) {
        const bool signalled = WaitWithMessages(handle, ms);
        if (signalled || !QuitRequested()) return signalled;
    }
    // The program is ending: a queued WM_QUIT ends every wait that serves
    // messages at once, so the session aborts and waits on the handle alone.
    QuitSeen();
    return handle && WaitForSingleObject(static_cast<HANDLE>(handle), ms) == WAIT_OBJECT_0;
}

void TSessionRun::Pump() {
    if (!PumpPendingMessages()) QuitSeen();
}

void TSessionRun::PauseUnlessAborted(uint32_t ms) {
    if (!IsAborted()) Wait(FAbortEvent.Handle(), ms);
}

void TSessionRun::WaitSeconds(int32_t n) {
    // Measured on the tick count: a clock step neither stretches nor cuts it.
    if (FTraits.WaitSecondsEndsOnAbort && IsAborted()) return;
    if (QuitRequested()) return;   // nobody is left to read the window
    Wait(FTraits.WaitSecondsEndsOnAbort ? FAbortEvent.Handle() : nullptr, static_cast<uint32_t>(n) * 1000u);
}

void TSessionRun::AdoptWorker(std::unique_ptr<TThread> worker) {
    FWorkerThread = std::move(worker);
    FWorker = FWorkerThread.get();
    FWorker->OnTerminate = [this](TObject*) { ReleaseWorker(); };
}

void TSessionRun::StopWorker() {
    if (!FWorker) return;
    FWorker->Terminate();
    WakeWorker();
}

void TSessionRun::WaitForWorker() {
    if (!FWorkerThread) return;
    while (FWorker && !QuitRequested()) {
        Wait(FWorkerThread->Handle(), 1000);
        // Also without a window for the worker's calls (no display), its
        // termination call is served here.
        CheckSynchronize();
    }
    if (FWorker && QuitRequested()) QuitSeen();
    // Serves the worker's termination call while it waits, without spinning.
    FWorkerThread->WaitFor();
    FWorkerThread.reset();
    FWorker = nullptr;
}

void TSessionRun::PrepareFolder(const String& folder) {
    CreateDir(folder);   // an existing folder is fine
    DeleteFolderFiles(folder);
}

void TSessionRun::DeleteFolderFiles(const String& folder) {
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

void TSessionRun::WriteSummary(TSummaryInput& in, const std::vector<String>& paths) {
    if (FSummaryWritten) return;
    FSummaryWritten = true;
    in.CutShort = FCutShort;
    in.Kind = FTraits.SummaryKind;
    in.ProfileName = FBorrowed.ProfileName;
    in.ProductName = FBorrowed.Settings->ProductName;
    in.ProgramFolder = FFolders.Root();
    in.CompletedAt = SummaryCompletedAt();
    in.DialFailed = FConnection->FDialFailed;
    in.ConnectFailed = FConnection->FConnectFailed;
    in.LogonRefused = FConnection->FLogonRefused;
    in.Aborted = FConnection->FAborted;
    in.SaveFailed = FSync->FSaveFailed;
    in.ServerCopy = FSync->Outcome();
    in.ServerCopyKeptAs = FSync->FDamagedKeptAs;
    in.Paths = paths;
    in.Statuses = FStatus;
    const String folder = FFolders.Root();
    FErrorOccurred = WriteSessionSummary(in, [folder](const String& line) { AppendLogLine(folder, line); });
}
