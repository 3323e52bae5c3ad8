#include "sessions/RCEThreadUnit.h"

#include "engine/zip/AzZipKit.h"
#include "model/Miscunit.h"
#include "model/Zvnutils.h"
#include "platform/FileSearch.h"
#include "sessions/ArchiveRestore.h"
#include "sessions/VersionTag.h"

TRCEThread::TRCEThread(bool CreateSuspended, const String& ZipName, int32_t Level, const String& Password,
                       int32_t WaitMs, const String& DataFolder, const String& AltFolder, bool KeepFolders,
                       const TStringList* RestorePaths, const TStringList* ArchiveNames)
    : FWaitMs(WaitMs) {
    FRestorePaths.Assign(*RestorePaths);
    FArchiveNames.Assign(*ArchiveNames);
    FStatus.assign(static_cast<size_t>(FArchiveNames.Count()), rsNotProcessed);
    FDone.reset(new std::atomic<bool>[static_cast<size_t>(FArchiveNames.Count())]);
    for (int32_t i = 0; i < FArchiveNames.Count(); ++i) FDone[static_cast<size_t>(i)].store(false);
    for (int32_t i = 0; i < FArchiveNames.Count(); ++i) FIndexByName.emplace(AnsiUpperCase(FArchiveNames[i]), i);
    FRules.ProgramFolder = DataFolder;
    FRules.Level = Level;
    FRules.Password = Password;
    FRules.Intake = TArchiveIntake::Move;
    FRules.WorkZip = TempFolder() + "\\" + ZipName;
    FRules.AltFolder = AltFolder;
    FRules.KeepFolders = KeepFolders;
    FRules.OlderCopies = TOlderCopyRule::ReplaceAtHome;
    FZipKit = std::make_unique<TAzZipKit>(nullptr);
    FileDelete(TempZipPath());
    if (!CreateSuspended) Start();
}

TRCEThread::~TRCEThread() {
    if (!Finished()) {
        Terminate();
        Start();
        WaitFor();
    }
    FZipKit->SetFileName("");   // closing raises nothing; the archive must be shut before it is deleted
    FileDelete(TempZipPath());
}

int32_t TRCEThread::IndexOfName(const String& name) const {
    const auto it = FIndexByName.find(AnsiUpperCase(name));
    return it == FIndexByName.end() ? -1 : it->second;
}

int32_t TRCEThread::StatusByName(const String& name) const {
    const int32_t i = IndexOfName(name);
    return i < 0 ? rsUnknownError : FStatus[static_cast<size_t>(i)];
}

bool TRCEThread::IsDone(const String& name) const {
    const int32_t i = IndexOfName(name);
    return i >= 0 && FDone[static_cast<size_t>(i)].load();
}

bool TRCEThread::StillToDo(const String& name) const {
    // Only a version tag is ever taken from the queue.
    if (!IsVersionTag(name)) return false;
    const int32_t i = IndexOfName(name);
    return i >= 0 && !FDone[static_cast<size_t>(i)].load();
}

void TRCEThread::SetStatus(const String& name, int32_t status) {
    const int32_t i = IndexOfName(name);
    if (i < 0) return;
    FStatus[static_cast<size_t>(i)] = status;
    FDone[static_cast<size_t>(i)].store(true);
}

void TRCEThread::Pause(uint32_t ms) { FEvent.WaitFor(ms); }

void TRCEThread::Execute() {
    while (!Terminated()) {
        String name;
        if (NextArchive(name)) {
            SetStatus(name, ProcessArchive(name));
            if (FArchiveDone) FArchiveDone->SetEvent();
        } else {
            Pause(static_cast<uint32_t>(FWaitMs));
        }
    }
}

bool TRCEThread::NextArchive(String& name) {
    TSearchRec rec;
    if (FindFirst(ArchivesFolder() + "\\*.*", faAnyFile, rec) != 0) return false;
    // A finished archive is taken before one still being downloaded, and the
    // search stops there: the queue may hold a thousand, and reading all of
    // them for each one taken is quadratic. Anything but a chosen version met
    // on the way is removed before it can be waited on.
    bool found = false, free = false;
    do {
        if (rec.Name == "." || rec.Name == ".." || (rec.Attr & faDirectory)) continue;
        if (FStrays.count(rec.Name)) continue;
        // Done with, but still there (its deletion failed): never restored twice.
        if (IsDone(rec.Name)) continue;
        if (!IsVersionTag(rec.Name)) {
            DropStray(rec.Name, "is not a version tag");
        } else if (IndexOfName(rec.Name) < 0) {
            DropStray(rec.Name, "was not chosen for this session");
        } else if (IsFileFree(ArchivesFolder() + "\\" + rec.Name)) {
            name = rec.Name;
            found = free = true;
        } else if (!found) {
            name = rec.Name;   // held: the hand-over wait is for it, unless a finished one follows
            found = true;
        }
    } while (!free && FindNext(rec) == 0);
    FindClose(rec);
    return found;
}

void TRCEThread::DropStray(const String& name, const String& why) {
    // Never let a foreign file hold the queue open: remove it, or at least
    // never look at it again.
    const String path = ArchivesFolder() + "\\" + name;
    FStrays.insert(name);
    if (IsFileFree(path)) FileDelete(path);
    WriteLogLine("Recovery: ignored \"" + name + "\" in the Archives folder: it " + why + ".");
}

RecoveryFileStatus TRCEThread::ProcessArchive(const String& name) {
    const String source = ArchivesFolder() + "\\" + name;
    // The hand-over: the download holds the file open until it is complete.
    while (!IsFileFree(source)) {
        // A failed download removes its partial file: nothing more will come.
        if (!FileExists(source)) return rsDownloadFailed;
        if (Terminated()) return rsNotProcessed;
        Pause(1000);
        if (Terminated()) return rsNotProcessed;
    }
    bool elsewhere = false;
    const RecoveryFileStatus status =
        RestoreVersion(*FZipKit, FRules, FAtHome, ArchivesFolder(), name, RestorePath(name), elsewhere);
    if (elsewhere) FRestoredElsewhere = true;
    FileDelete(source);
    return status;
}

String TRCEThread::RestorePath(const String& name) const {
    const int32_t i = IndexOfName(name);
    return (i < 0 || i >= FRestorePaths.Count()) ? String() : FRestorePaths[i];
}

String TRCEThread::RestoreFolder(const String& path, bool& elsewhere) const {
    return RestoreFolderFor(FRules, path, elsewhere);
}
