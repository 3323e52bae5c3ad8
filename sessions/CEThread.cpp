#include "sessions/CEThread.h"
#include "sessions/DiskSpace.h"

#include "engine/cipher/QbProc.h"
#include "engine/zip/AzZipKit.h"
#include "model/Assertion.h"
#include "model/Zvnutils.h"
#include "platform/FileSearch.h"
#include "sessions/ArchiveKey.h"

namespace {
String ShortText(const String& s) { return s.substr(0, 255); }
}  // namespace

TCEThread::TCEThread(bool CreateSuspended, const TStringList* pInFiles, const TStringList* pOutFiles,
                     const String& DataFolder, const String& TempName, const String& ZipName, int32_t Level,
                     const String& Password, int32_t ReserveKB)
    : FTempName(TempName), FDataFolder(DataFolder), FZipName(ZipName), FPassword(Password), FLevel(Level),
      FReserveKB(ReserveKB) {
    QV_REQUIRE(pInFiles->Count() == pOutFiles->Count());
    FInFiles.Assign(*pInFiles);
    FOutFiles.Assign(*pOutFiles);
    FStatus.assign(static_cast<size_t>(FInFiles.Count()), bsNotProcessed);
    FZipKit = std::make_unique<TAzZipKit>(nullptr);
    FZipKit->SetDeflationOption(doMaximum);
    FZipKit->SetStoreOptions(TAzStoreOptions());
    if (!CreateSuspended) Start();
}

TCEThread::~TCEThread() {
    // The thread must be gone before the members it uses.
    if (!Finished()) {
        Terminate();
        Start();   // a thread never started skips its body once terminated
        WaitFor();
    }
}

int32_t TCEThread::StatusOf(int32_t i) const {
    if (i < 0 || i >= static_cast<int32_t>(FStatus.size())) return bsNotProcessed;
    return FStatus[static_cast<size_t>(i)];
}

void TCEThread::Execute() {
    try {
        CreateDir(TempFolder());
        for (int32_t i = 0; i < FileCount(); ++i) {
            if (Terminated()) break;
            FStatus[static_cast<size_t>(i)] = ProcessFile(SourcePath(i), OutputPath(i));
            if (FArchiveQueued) FArchiveQueued->SetEvent();
        }
        Pause(1000);
    } catch (const std::exception&) {
        // The worker's catch-all: a file it did not reach keeps its status "not processed",
        // which the summary reports; only an empty queue folder is removed.
        RemoveDir(TempFolder());
    }
}

BackupFileStatus TCEThread::ProcessFile(const String& source, const String& output) {
    // The search marks a name it could not give in the code page; opening it would fail as
    // a file in use, which it is not.
    if (NameOutsideCodePage(source)) return bsNameNotStorable;
    BackupFileStatus result = bsOk;
    try {
        // A leftover that cannot be removed would have this file added to an
        // old archive, whose content would then be uploaded as a new version.
        if (!DeleteTempZip()) return bsCompressionFailed;
        if (!CanOpenExclusive(source)) return bsFileInUse;
        const int64_t bytes = FileSize64(source);
        if (bytes >= MaxBackupFileSize) {
            result = bsTooLargeForArchive;
        } else {
            // The size the directory reports, read once: a directory search
            // for it again costs more than the attribute query under Wine.
            const double size = bytes < 0 ? 0 : static_cast<double>(bytes) / 1024.0;
            bool roomy = false;
            while (!roomy) {
                if (DriveFreeKB(TempFolder()) - FReserveKB >= size) {
                    roomy = true;
                } else if (FolderSizeKB(TempFolder()) >= 10) {
                    Pause(1000);
                    if (Terminated()) break;
                } else {
                    break;
                }
            }
            if (!roomy)
                result = Terminated() ? bsNotProcessed : bsNoDiskSpace;
            else if (!CompressFile(source, TempZipPath()))
                result = bsCompressionFailed;
            else if (!EncryptFile(TempZipPath(), output))
                result = bsEncryptionFailed;
        }
    } catch (const std::exception&) {
        result = bsUnknownError;
    }
    DeleteTempZip();
    return result;
}

bool TCEThread::CompressFile(const String& source, const String& zipPath) {
    bool itemFailed = false;
    FZipKit->OnProcessItemFailure = [&itemFailed](auto&&...) { itemFailed = true; };
    bool ok = false;
    try {
        FZipKit->SetFileName(zipPath);
        FZipKit->AddFiles(source, 0);
        // Exactly the one file, or the archive is not this version.
        ok = !itemFailed && FZipKit->GetCount() == 1;
        if (ok) FZipKit->Save();
        // Closing saves what is pending: a refused archive stays as it was.
        else FZipKit->OnConfirmSave = [](TObject*, bool& confirm) { confirm = false; };
    } catch (const std::exception&) {
        ok = false;
    }
    FZipKit->SetFileName("");   // closing raises nothing: the kit drops a save that fails as it closes
    FZipKit->OnProcessItemFailure = nullptr;
    FZipKit->OnConfirmSave = nullptr;
    return ok;
}

bool TCEThread::EncryptFile(const String& zipPath, const String& output) {
    try {
        if (FLevel == 0) {
            // The move's result is not examined: a file that did not arrive
            // in the queue is never uploaded and ends as an upload failure.
            RenameFile(ShortText(zipPath), ShortText(output));
            return true;
        }
        uint8_t key[ArchiveKeySize];
        if (!MakeArchiveKey(FLevel, FPassword, key)) return false;
        const String staging = TempCipherPath();
        FileDelete(staging);
        bool ok = false;
        try {
            QBCEncryptFile(ShortText(zipPath), ShortText(staging), key, 1, true);
            ok = RenameFile(staging, ShortText(output));
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            FileDelete(staging);
            FileDelete(output);
        }
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

bool TCEThread::DeleteTempZip() {
    FileDelete(TempZipPath());
    return !FileExists(TempZipPath());
}

bool TCEThread::CanOpenExclusive(const String& path) { return IsFileFree(path); }

void TCEThread::Pause(uint32_t ms) { FEvent.WaitFor(ms); }
