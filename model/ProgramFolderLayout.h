// Every file and folder the program keeps in its own folder, and the server
// paths of a profile's copies: named here once, asked by the model, the
// sessions and the main window alike.
#pragma once
#include <vector>

#include "platform/SysUtils.h"

namespace layout {
constexpr const char* ProfileExtension = ".bup";
constexpr const char* SetAsideExtension = ".bu1";       // a profile file that could not be read
constexpr const char* MaskListName = "mask.list";
constexpr const char* FilterListName = "filt.list";      // also the server copy's name
constexpr const char* LogFileName = "backup.log";
constexpr const char* QueueFolderName = "temp";          // upload queue, working copies
constexpr const char* ArchivesFolderName = "Archives";   // download queue of a recovery
constexpr const char* RecoveredFolderName = "Recovered Files";
constexpr const char* BackupZipName = "Dtmp.zip";        // in the program folder itself
constexpr const char* BackupCipherName = "Dtmp.enc";     // enciphered there, then moved into the queue
constexpr const char* RecoveryZipName = "Rtmp.zip";      // in the queue folder
constexpr const char* CDRecoveryZipName = "Dtmp.zip";    // in the queue folder
constexpr const char* ServerProfileCopyName = "sProfName.bup";
constexpr const char* ServerFiltersCopyName = "sFiltName.list";
// Beside a server copy (the profile's or the filter list's), in the profile's server folder.
// None of them ends in ProfileExtension or is a version tag, so nothing takes them for a
// profile or an archive.
constexpr const char* SendingSuffix = ".sending";     // the new copy, until it is whole and put in place
constexpr const char* ReplacedSuffix = ".replaced";   // the old copy, while the new one takes its name
constexpr const char* DamagedMark = ".damaged-";      // a copy found damaged, kept for good, then a time stamp
}  // namespace layout

class TProgramFolderLayout {
public:
    // The program folder with or without its trailing backslash.
    explicit TProgramFolderLayout(const String& programFolder) : FRoot(ExcludeTrailingBackslash(programFolder)) {}

    const String& Root() const { return FRoot; }   // without a trailing backslash
    String ProfileFile(const String& profile) const { return In(profile + layout::ProfileExtension); }
    String SetAsideProfileFile(const String& profile) const { return In(profile + layout::SetAsideExtension); }
    // What finds every profile file of the folder; a match still has to end in ProfileExtension.
    String ProfilePattern() const { return In(String("*") + layout::ProfileExtension); }
    String MaskList() const { return In(layout::MaskListName); }
    String FilterList() const { return In(layout::FilterListName); }
    String LogFile() const { return In(layout::LogFileName); }
    String QueueFolder() const { return In(layout::QueueFolderName); }
    String ArchivesFolder() const { return In(layout::ArchivesFolderName); }
    String RecoveredFolder() const { return In(layout::RecoveredFolderName); }
    String BackupCipher() const { return In(layout::BackupCipherName); }
    String CDRecoveryZip() const { return QueueFolder() + "\\" + layout::CDRecoveryZipName; }
    String ServerProfileCopy() const { return QueueFolder() + "\\" + layout::ServerProfileCopyName; }
    String ServerFiltersCopy() const { return QueueFolder() + "\\" + layout::ServerFiltersCopyName; }

    // Server paths, relative to the log-on folder, "\" between folder and file.
    static String RemoteProfileCopy(const String& profile) {
        return profile + "\\" + profile + layout::ProfileExtension;
    }
    static String RemoteFilterList(const String& profile) { return profile + "\\" + layout::FilterListName; }
    static String RemoteArchive(const String& profile, const String& tag) { return profile + "\\" + tag; }
    // The names a server copy passes through; remote is its own (RemoteProfileCopy,
    // RemoteFilterList). stamp: "yyyymmddhhnnss" of the session that found it damaged.
    static String RemoteSending(const String& remote) { return remote + layout::SendingSuffix; }
    static String RemoteReplaced(const String& remote) { return remote + layout::ReplacedSuffix; }
    // Where a send that did not finish may have left a whole copy, with none in place: in the
    // order to take them up.
    static std::vector<String> RemoteLeftovers(const String& remote) {
        return {RemoteSending(remote), RemoteReplaced(remote)};
    }
    static String RemoteDamaged(const String& remote, const String& stamp) {
        return remote + layout::DamagedMark + stamp;
    }
    // The file name part of a remote path (what a listing of its folder shows).
    static String RemoteName(const String& remote) {
        const size_t slash = remote.rfind('\\');
        return slash == String::npos ? remote : remote.substr(slash + 1);
    }

private:
    String In(const String& name) const { return FRoot + "\\" + name; }
    String FRoot;
};

// Appends text and CR LF to backup.log in the given program folder. The file
// is opened and closed on every call, so a crash loses at most the line in
// hand; a line that cannot be written is lost. The one writer of the log.
void AppendLogLine(const String& programFolder, const String& text);
