// The life cycle the backup and the recovery run share: the program folder's
// layout, the start (once), the connection and server synchronisation, Abort,
// the worker hand-over, waits that serve messages, the summary. What differs
// between the two runs is data (TSessionTraits) and their own RunSession.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Classes.h"
#include "platform/SyncObjs.h"
#include "platform/Threads.h"
#include "sessions/ProfileSync.h"
#include "model/ProgramFolderLayout.h"
#include "sessions/ServerDialogue.h"
#include "sessions/SessionSummary.h"

class GlobalVariables;
class CBuProfile;
class CBuFiltList;
class TNetFTP;
class TNetDial;
class TSessionView;

struct TSessionTraits {
    TDialogueWindow Dialogue;
    TSyncDirection Direction;
    TSessionKind SummaryKind;
    const char* CaptionStart;     // followed by the profile name and "'"
    bool WaitSecondsEndsOnAbort;  // the recovery's closing wait ends when OK is pressed
};

extern const TSessionTraits BackupSessionTraits;
extern const TSessionTraits RecoverySessionTraits;

// What both runs borrow from their caller.
struct TSessionBorrowed {
    GlobalVariables* Settings;
    String ProfileName;
    CBuProfile* Profile;
    CBuFiltList* FilterList;
};

class TSessionRun {
public:
    TSessionRun(const TSessionTraits& traits, const TSessionBorrowed& borrowed, TSessionView& view);
    virtual ~TSessionRun();
    TSessionRun(const TSessionRun&) = delete;
    TSessionRun& operator=(const TSessionRun&) = delete;

    // The start message's handler: runs the session once.
    void StartSession();
    // The Windows session ends, and the process may end as soon as the caller returns: the run
    // ends here as its Abort ends it, with what it sent recorded and a summary that says it was
    // cut short; its own steps, once control returns to them, find that done. False when the
    // run had not started or had already written its summary.
    bool CutShort();
    virtual void AbortButtonClick();
    bool IsAborted() const;
    void WaitSeconds(int32_t n);

    bool FErrorOccurred = false;
    const std::vector<int32_t>& Statuses() const { return FStatus; }
    TNetFTP& FTP() { return *FTP1; }
    TProfileSync& Sync() { return *FSync; }
    TServerDialogue& Connection() { return *FConnection; }
    const TProgramFolderLayout& Folders() const { return FFolders; }

    // Deletes every file of folder (subfolders stay).
    static void DeleteFolderFiles(const String& folder);

protected:
    virtual void RunSession() = 0;
    // The summary block of the run, written once (WriteSummary below).
    virtual void WriteRunSummary() = 0;
    // What the run keeps when it is cut short, before its summary.
    virtual void RecordCutShort() {}
    // The worker's results, copied on the GUI thread once its Execute has
    // returned; ends with ClearWorkerReference.
    virtual void ReleaseWorker() = 0;
    // Cuts a sleep of the worker short after Terminate.
    virtual void WakeWorker() {}

    // Takes the worker and makes ReleaseWorker its termination handler.
    void AdoptWorker(std::unique_ptr<TThread> worker);
    TThread* WorkerReference() const { return FWorker; }
    void ClearWorkerReference() { FWorker = nullptr; }
    TThread& WorkerThread() { return *FWorkerThread; }
    void StopWorker();
    // Until ReleaseWorker has run, then until the thread has ended; frees it.
    void WaitForWorker();

    // Waits for handle (null: just the time) while serving messages; false
    // when it was not signalled. Once the program is ending (WM_QUIT queued)
    // the session is aborted and nothing waits on messages any more.
    bool Wait(void* handle, uint32_t ms);
    void Pump();
    void PauseUnlessAborted(uint32_t ms);
    // Creates the folder when missing and empties it.
    static void PrepareFolder(const String& folder);
    // Fills what both summaries take from the run, writes the block and sets FErrorOccurred;
    // only the first call writes.
    void WriteSummary(TSummaryInput& in, const std::vector<String>& paths);
    // Lets the worker end while nothing else is served: only its calls to this thread run.
    void AwaitWorker(uint32_t ms);

    const TSessionTraits& FTraits;
    TSessionBorrowed FBorrowed;
    TSessionView& FView;
    TProgramFolderLayout FFolders;
    std::unique_ptr<TNetFTP> FTP1;
    std::unique_ptr<TNetDial> NetDial1;
    std::unique_ptr<TServerDialogue> FConnection;
    std::unique_ptr<TProfileSync> FSync;
    std::vector<int32_t> FStatus;
    TEvent FAbortEvent{true, false};
    bool FCutShort = false;

private:
    void QuitSeen();

    TThread* FWorker = nullptr;                 // the reference ReleaseWorker clears
    std::unique_ptr<TThread> FWorkerThread;     // freed once the thread has ended
    bool FStarted = false;
    bool FSummaryWritten = false;
};

// How long a run cut short by the end of the Windows session waits for its worker to stop
// between files, so that the summary has its statuses; Windows waits little longer.
constexpr uint32_t CutShortWorkerWaitMs = 3000;
