// The backup session's worker: compresses each new or changed file into a zip
// archive of its own, enciphers it and leaves it in the upload queue folder
// under its version tag, recording a BackupFileStatus per file.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Classes.h"
#include "platform/SyncObjs.h"
#include "platform/Threads.h"
#include "sessions/FileStatus.h"
#include "model/ProgramFolderLayout.h"

class TAzZipKit;

// Files of 2^31 bytes or more cannot go into the archive format used here.
constexpr int64_t MaxBackupFileSize = int64_t(1) << 31;

class TCEThread : public TThread {
public:
    // Created suspended: Start() runs it. The two lists must have the same count.
    TCEThread(bool CreateSuspended, const TStringList* pInFiles, const TStringList* pOutFiles,
              const String& DataFolder, const String& TempName, const String& ZipName, int32_t Level,
              const String& Password, int32_t ReserveKB);
    ~TCEThread() override;

    int32_t FileCount() const { return FInFiles.Count(); }
    int32_t StatusOf(int32_t i) const;          // read once the thread has ended
    String SourcePath(int32_t i) const { return FInFiles[i]; }
    String OutputPath(int32_t i) const { return TempFolder() + "\\" + FOutFiles[i]; }
    String DataFolder() const { return FDataFolder; }
    String TempFolder() const { return FDataFolder + "\\" + FTempName; }
    String TempZipPath() const { return FDataFolder + "\\" + FZipName; }
    // The enciphered archive is written here, outside the queue, and moved in
    // whole once complete: the window can never take a partial one.
    String TempCipherPath() const { return TProgramFolderLayout(FDataFolder).BackupCipher(); }
    int32_t ReserveKB() const { return FReserveKB; }

    BackupFileStatus ProcessFile(const String& source, const String& output);
    bool CompressFile(const String& source, const String& zipPath);
    bool EncryptFile(const String& zipPath, const String& output);
    bool DeleteTempZip();                        // true when no temporary zip is left

    static bool CanOpenExclusive(const String& path);
    void Pause(uint32_t ms);
    // Ends every sleep at once, from now on; the window calls it together with
    // Terminate, so that an aborted session does not wait out a second.
    void Wake() { FEvent.SetEvent(); }
    // Signalled each time a file is done with (its archive queued, or failed),
    // so that the window need not look into the queue on a timer.
    void SetArchiveQueuedSignal(TEvent* signal) { FArchiveQueued = signal; }

protected:
    void Execute() override;

private:
    String FTempName;
    String FDataFolder;
    String FZipName;
    String FPassword;
    int32_t FLevel;
    int32_t FReserveKB;
    TStringList FInFiles;
    TStringList FOutFiles;
    std::vector<int32_t> FStatus;
    std::unique_ptr<TAzZipKit> FZipKit;
    TEvent FEvent{true, false};                  // the sleep; set only by Wake
    TEvent* FArchiveQueued = nullptr;
};
