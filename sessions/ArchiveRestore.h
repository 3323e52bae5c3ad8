// Bringing back the one file of a per-version archive: deciphering it, the
// folder it goes to, and putting it in place without ever losing the copy
// already there. The recovery worker and the CD recovery both restore each
// version through RestoreVersion; what differs between them is its rules.
#pragma once
#include <cstdint>
#include <map>

#include "platform/SysUtils.h"
#include "sessions/FileStatus.h"

class TAzZipKit;

// How a plain (level 0) archive comes into the working archive's place.
enum class TArchiveIntake {
    Move,   // out of the download queue, which the worker empties anyway
    Copy,   // off a CD, which stays as it is; the copy loses the CD's read-only mark
};

// What meets a file of the restored file's name in its restore folder.
enum class TOlderCopyRule {
    ReplaceAtHome,   // replaced in the file's own folder, kept as an older copy elsewhere
    KeepAlways,      // kept as an older copy in every folder, the file's own one too
};

struct TRestoreRules {
    String ProgramFolder;   // its Recovered Files takes versions of a drive that is gone; its backup.log the refusals
    int32_t Level = 0;      // 0 plain, 1 and 2 enciphered with the key of Password
    String Password;
    TArchiveIntake Intake = TArchiveIntake::Move;
    String WorkZip;         // where the deciphered archive is put
    String AltFolder;       // "" for the folders the versions came from
    bool KeepFolders = true;   // below another folder, keep the file's folders less its drive
    TOlderCopyRule OlderCopies = TOlderCopyRule::ReplaceAtHome;
};

// The folder a version backed up at path goes to under rules (RestoreFolderFor
// with the rules' folders).
String RestoreFolderFor(const TRestoreRules& rules, const String& path, bool& elsewhere);

// Which version of each path one run has put in the path's own folder. Several
// chosen versions of one path end, whatever their order, with the newest at the
// path and each other one beside it under the first free numbered name.
class THomeVersions {
public:
    // The tag of the version the run put at path, "" when none.
    String TagAt(const String& path) const;
    void Put(const String& path, const String& tag);

private:
    std::map<String, String> FTagByPath;   // upper-cased path -> tag: one file for Windows
};

// Restores the version tag, backed up from path, whose archive is
// archiveFolder\tag. A tag that is not a version tag, or a path that could
// lead outside its restore folder, is refused with a line in backup.log and
// leaves every file as it was. elsewhere tells that a restored file went to
// Recovered Files because its drive did not answer. atHome is the run's own
// record of the versions in their own folders. The working archive is
// removed before it returns.
RecoveryFileStatus RestoreVersion(TAzZipKit& kit, const TRestoreRules& rules, THomeVersions& atHome,
                                  const String& archiveFolder, const String& tag, const String& path,
                                  bool& elsewhere);

// What meets a restored file whose name is already taken in its folder.
enum class TExistingCopy {
    Replace,     // the restored file replaces it
    KeepOlder,   // it is first renamed to the first free .000 to .999
    Beside,      // it stays; the restored file takes the first free .000 to .999
};

enum class TRestoreResult {
    Restored,
    NotAnArchive,   // no zip archive to open: what a wrong password gives
    NoFolder,       // the folder could not be made; nothing was changed
    Failed,         // the entry or the placing failed; nothing was changed
};

// Deciphers an enciphered archive (levels 1 and 2) into target; false, with
// no partial target left, when it cannot. Another level does nothing and
// counts as done; level 0 (a plain zip) is the caller's own move or copy.
bool DecipherArchive(int32_t level, const String& password, const String& source, const String& target);

// The folder a version backed up at path goes to: its own folder when no
// alternate folder is given and its drive answers; otherwise below the
// alternate folder, or below fallback (elsewhere set), followed by the
// path's folder less its drive when keepFolders. Never with a trailing
// backslash, except a drive root ("E:\").
String RestoreFolderFor(const String& path, const String& altFolder, const String& fallback, bool keepFolders,
                        bool& elsewhere);

// Opens the deciphered archive zipPath, checks that it holds exactly one
// entry, extracts it into folder (made when missing) under a staging name and
// puts only a complete file in place under fileName. The kit's base folder is
// set to the archive's own folder before it opens, so a folder an earlier
// restore used and that has gone since cannot refuse the archive.
TRestoreResult RestoreSingleFile(TAzZipKit& kit, const String& zipPath, const String& folder,
                                 const String& fileName, TExistingCopy existing);

// The name an entry is extracted to first, beside its target.
String RestoreStagingName(const String& fileName);

// Renames folder + fileName (folder ends with "\") to the first free of
// stem.000 to stem.999; false when it could not (all taken, or the rename failed).
bool KeepOlderCopy(const String& folder, const String& fileName);

// folder + the first free of stem.000 to stem.999 for fileName; "" when all are taken.
String FreeOlderCopyName(const String& folder, const String& fileName);
