#include "sessions/RCEThreadUnit.h"

#include <windows.h>

#include "engine/cipher/QbProc.h"
#include "engine/zip/AzZipKit.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/Zvnutils.h"
#include "model/backup.h"
#include "platform/FileSearch.h"
#include "sessions/ArchiveKey.h"
#include "sessions/VersionTag.h"

TRCEThread::TRCEThread(bool CreateSuspended, const String& ZipName, int32_t Level, const String& Password,
                       int32_t WaitMs, const String& DataFolder, const String& AltFolder, bool KeepFolders,
                       const TStringList* RestorePaths, const TStringList* ArchiveNames)
    : FZipName(ZipName), FPassword(Password), FDataFolder(DataFolder), FAltFolder(AltFolder),
      FKeepFolders(KeepFolders), FLevel(Level), FWaitMs(WaitMs) {
    FRestorePaths.Assign(*RestorePaths);
    FArchiveNames.Assign(*ArchiveNames);
    FStatus.assign(static_cast<size_t>(FArchiveNames.Count()), rsNotProcessed);
    for (int32_t i = 0; i < FArchiveNames.Count(); ++i) FIndexByName.emplace(AnsiUpperCase(FArchiveNames[i]), i);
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
    CloseArchive();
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

void TRCEThread::SetStatus(const String& name, int32_t status) {
    const int32_t i = IndexOfName(name);
    if (i >= 0) FStatus[static_cast<size_t>(i)] = status;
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
    FileDelete(TempZipPath());
    RecoveryFileStatus status = rsDecryptionFailed;
    if (DecryptArchive(source, TempZipPath())) status = ExtractArchive(name);
    FileDelete(source);
    FileDelete(TempZipPath());
    return status;
}

bool TRCEThread::DecryptArchive(const String& source, const String& target) {
    try {
        if (FLevel == 0) return RenameFile(source, target);
        uint8_t key[ArchiveKeySize];
        if (!MakeArchiveKey(FLevel, FPassword, key)) return true;
        QBCEncryptFile(source, target, key, 1, false);
        return true;
    } catch (const std::exception&) {
        FileDelete(target);
        return false;
    }
}

String TRCEThread::RestorePath(const String& name) const {
    const int32_t i = IndexOfName(name);
    return (i < 0 || i >= FRestorePaths.Count()) ? String() : FRestorePaths[i];
}

String TRCEThread::RestoreFolder(const String& path, bool& elsewhere) const {
    elsewhere = false;
    const String home = ExtractFileDir(path);      // "E:\" stays for a root file
    const String drive = home.substr(0, 2);
    if (FAltFolder.empty() && IsDriveReady(drive)) return home;
    String base = FAltFolder;
    if (base.empty()) {
        base = TProgramFolderLayout(FDataFolder).RecoveredFolder();
        elsewhere = true;
    }
    if (!FKeepFolders) return ExcludeTrailingBackslash(base);
    return ExcludeTrailingBackslash(ExcludeTrailingBackslash(base) + home.substr(2));
}

void TRCEThread::CloseArchive() {
    try {
        FZipKit->SetFileName("");
    } catch (const std::exception&) {
    }
}

RecoveryFileStatus TRCEThread::ExtractArchive(const String& name) {
    const String path = RestorePath(name);
    // The path comes from a profile copy that other machines write: it must
    // never lead outside the restore folder.
    if (!IsSafeProfilePath(path)) {
        WriteLogLine("Recovery: refused the restore path of \"" + name + "\".");
        return rsDecompressionFailed;
    }
    const String fileName = ExtractFileName(path);
    if (fileName.empty()) return rsDecompressionFailed;
    if (!FileExists(TempZipPath())) return rsDecryptionFailed;   // never let the kit create an empty one

    try {
        FZipKit->SetFileName(TempZipPath());
    } catch (const std::exception&) {
        CloseArchive();
        return rsDecryptionFailed;
    }
    // A version is exactly one file; an empty or larger archive is not ours.
    if (FZipKit->GetCount() != 1) {
        CloseArchive();
        return rsDecompressionFailed;
    }

    bool elsewhere = false;
    const String folder = RestoreFolder(path, elsewhere);
    if (!ForceFolderPath(folder)) {
        CloseArchive();
        return rsDecompressionFailed;
    }
    const String target = IncludeTrailingBackslash(folder) + fileName;
    const String staged = IncludeTrailingBackslash(folder) + StagingName(fileName);
    FileSetAttr(staged, 0);
    FileDelete(staged);

    bool itemFailed = false;
    FZipKit->OnProcessItemFailure = [&itemFailed](auto&&...) { itemFailed = true; };
    bool extracted = false;
    try {
        FZipKit->SetBaseDirectory(folder);
        FZipKit->ExtractAt(0, StagingName(fileName));
        extracted = !itemFailed && FileExists(staged);
    } catch (const std::exception&) {
        extracted = false;
    }
    FZipKit->OnProcessItemFailure = nullptr;
    CloseArchive();

    if (!extracted) {
        FileSetAttr(staged, 0);
        FileDelete(staged);
        return rsDecompressionFailed;
    }
    bool placed;
    if (FAltFolder.empty() && !elsewhere) {
        // The file's own folder: the restored copy replaces the file there.
        const int32_t attr = FileGetAttr(target);
        if (attr >= 0 && (attr & faReadOnly)) FileSetAttr(target, attr & ~faReadOnly);
        placed = MoveFileExA(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!placed && attr >= 0) FileSetAttr(target, attr);
    } else {
        if (FileExists(target) && !KeepOlderCopy(IncludeTrailingBackslash(folder), fileName)) {
            placed = false;
        } else {
            placed = RenameFile(staged, target);
        }
    }
    if (!placed) {
        FileSetAttr(staged, 0);
        FileDelete(staged);
        return rsDecompressionFailed;
    }
    if (elsewhere) FRestoredElsewhere = true;
    return rsOk;
}

bool TRCEThread::KeepOlderCopy(const String& folder, const String& fileName) {
    const String ext = ExtractFileExt(fileName);
    const String stem = fileName.substr(0, fileName.size() - ext.size());
    const String current = folder + stem + ext;
    for (int32_t n = 0; n <= 999; ++n) {
        const String candidate = folder + stem + Format(".%03d", n);
        if (!FileExists(candidate) && !DirectoryExists(candidate)) return RenameFile(current, candidate);
    }
    // All thousand names taken: the restore fails rather than destroying a copy.
    return false;
}
