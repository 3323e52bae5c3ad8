// Where the sessions keep their files below the program folder, and the
// server paths of a profile's copies: named here once.
#pragma once
#include "platform/SysUtils.h"

namespace layout {
constexpr const char* QueueFolderName = "temp";        // upload queue, working copies
constexpr const char* ArchivesFolderName = "Archives";  // download queue of a recovery
constexpr const char* RecoveredFolderName = "Recovered Files";
constexpr const char* BackupZipName = "Dtmp.zip";       // in the program folder itself
constexpr const char* BackupCipherName = "Dtmp.enc";    // enciphered there, then moved into the queue
constexpr const char* RecoveryZipName = "Rtmp.zip";     // in the queue folder
constexpr const char* ServerProfileCopyName = "sProfName.bup";
constexpr const char* ServerFiltersCopyName = "sFiltName.list";
constexpr const char* ProfileExtension = ".bup";
constexpr const char* FilterListName = "filt.list";
}  // namespace layout

class TProgramFolderLayout {
public:
    // The program folder with or without its trailing backslash.
    explicit TProgramFolderLayout(const String& programFolder) : FRoot(ExcludeTrailingBackslash(programFolder)) {}

    const String& Root() const { return FRoot; }   // without a trailing backslash
    String QueueFolder() const { return In(layout::QueueFolderName); }
    String ArchivesFolder() const { return In(layout::ArchivesFolderName); }
    String RecoveredFolder() const { return In(layout::RecoveredFolderName); }
    String BackupZip() const { return In(layout::BackupZipName); }
    String BackupCipher() const { return In(layout::BackupCipherName); }
    String RecoveryZip() const { return QueueFolder() + "\\" + layout::RecoveryZipName; }
    String ServerProfileCopy() const { return QueueFolder() + "\\" + layout::ServerProfileCopyName; }
    String ServerFiltersCopy() const { return QueueFolder() + "\\" + layout::ServerFiltersCopyName; }
    String ProfileFile(const String& profile) const { return In(profile + layout::ProfileExtension); }

    // Server paths, relative to the log-on folder, "\" between folder and file.
    static String RemoteProfileCopy(const String& profile) {
        return profile + "\\" + profile + layout::ProfileExtension;
    }
    static String RemoteFilterList(const String& profile) { return profile + "\\" + layout::FilterListName; }
    static String RemoteArchive(const String& profile, const String& tag) { return profile + "\\" + tag; }

private:
    String In(const String& name) const { return FRoot + "\\" + name; }
    String FRoot;
};
