// Bringing back the one file of a per-version archive: deciphering it, the
// folder it goes to, and putting it in place without ever losing the copy
// already there. The recovery worker and the CD recovery both use it.
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

class TAzZipKit;

// What meets a restored file whose name is already taken in its folder.
enum class TExistingCopy {
    Replace,     // the restored file replaces it
    KeepOlder,   // it is first renamed to the first free .000 to .999
};

enum class TRestoreResult {
    Restored,
    NotAnArchive,   // no zip archive to open: what a wrong password gives
    Failed,         // the folder, the entry or the placing failed; nothing was changed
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
