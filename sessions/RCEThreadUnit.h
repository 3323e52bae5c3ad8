// The recovery session's worker: takes each archive the window has finished
// downloading into the Archives queue folder, deciphers it, extracts its one
// file into the file's restore folder, deletes the archive and records a
// RecoveryFileStatus for the archive's name.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/Classes.h"
#include "platform/SyncObjs.h"
#include "platform/Threads.h"
#include "sessions/ArchiveRestore.h"
#include "sessions/FileStatus.h"
#include "model/ProgramFolderLayout.h"

class TAzZipKit;

class TRCEThread : public TThread {
public:
    TRCEThread(bool CreateSuspended, const String& ZipName, int32_t Level, const String& Password, int32_t WaitMs,
               const String& DataFolder, const String& AltFolder, bool KeepFolders,
               const TStringList* RestorePaths, const TStringList* ArchiveNames);
    ~TRCEThread() override;

    int32_t StatusByName(const String& name) const;   // rsUnknownError for a name not in the list
    // True for a chosen archive the worker has not yet done with; the window asks while the
    // worker runs. A stray file is never the worker's to do.
    bool StillToDo(const String& name) const;
    // Ends the worker's current sleep at once; the window calls it when a
    // download has closed and when it asks the worker to stop. Without it a
    // sleep still ends after at most FWaitMs (or 1000 ms for a held archive).
    void Wake() { FEvent.SetEvent(); }
    // Signalled each time the worker is done with an archive; set before Start.
    void SetArchiveDoneSignal(TEvent* signal) { FArchiveDone = signal; }
    bool FRestoredElsewhere = false;

    String TempFolder() const { return TProgramFolderLayout(FRules.ProgramFolder).QueueFolder(); }
    String TempZipPath() const { return FRules.WorkZip; }
    String ArchivesFolder() const { return TProgramFolderLayout(FRules.ProgramFolder).ArchivesFolder(); }
    // Extraction goes to this name in the restore folder first; only a
    // complete, checked file replaces what is there.
    static String StagingName(const String& fileName) { return RestoreStagingName(fileName); }

    // The first chosen archive in the queue; other entries are removed on the way.
    bool NextArchive(String& name);
    RecoveryFileStatus ProcessArchive(const String& name);
    String RestorePath(const String& name) const;
    // Folder holding the restored file for a version backed up at path.
    String RestoreFolder(const String& path, bool& elsewhere) const;
    static bool KeepOlderCopy(const String& folder, const String& fileName) {
        return ::KeepOlderCopy(folder, fileName);
    }
    // The archive's final status: the worker is done with it.
    void SetStatus(const String& name, int32_t status);
    void Pause(uint32_t ms);

protected:
    void Execute() override;

private:
    void DropStray(const String& name, const String& why);
    int32_t IndexOfName(const String& name) const;   // the first entry of that name, -1 when none
    bool IsDone(const String& name) const;           // a chosen archive whose status is final

    int32_t FWaitMs;
    TRestoreRules FRules;   // the restore step's rules, made of the constructor's values
    std::vector<int32_t> FStatus;
    std::unique_ptr<std::atomic<bool>[]> FDone;   // per index: its status is final
    THomeVersions FAtHome;          // the versions this session put in their own folders
    TEvent FEvent{false, false};    // the worker's sleep; Wake ends it early
    TEvent* FArchiveDone = nullptr;
    std::unique_ptr<TAzZipKit> FZipKit;
    TStringList FRestorePaths;
    TStringList FArchiveNames;
    std::map<String, int32_t> FIndexByName;   // upper-cased name -> first index, for queues of thousands
    std::set<String> FStrays;       // queue entries already refused, never taken again
};
