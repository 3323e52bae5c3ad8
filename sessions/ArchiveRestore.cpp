#include "sessions/ArchiveRestore.h"

#include <windows.h>

#include "engine/cipher/QbProc.h"
#include "engine/zip/AzUnZPrc.h"
#include "engine/zip/AzZipKit.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/FileSearch.h"
#include "sessions/ArchiveKey.h"
#include "model/ProgramFolderLayout.h"
#include "sessions/SessionSummary.h"
#include "sessions/VersionTag.h"

bool DecipherArchive(int32_t level, const String& password, const String& source, const String& target) {
    try {
        uint8_t key[ArchiveKeySize];
        if (!MakeArchiveKey(level, password, key)) return true;
        QBCEncryptFile(source, target, key, 1, false);
        return true;
    } catch (const std::exception&) {
        FileDelete(target);
        return false;
    }
}

String RestoreFolderFor(const String& path, const String& altFolder, const String& fallback, bool keepFolders,
                        bool& elsewhere) {
    elsewhere = false;
    const String home = ExtractFileDir(path);      // "E:\" stays for a root file
    const String drive = home.substr(0, 2);
    if (altFolder.empty() && IsDriveReady(drive)) return home;
    String base = altFolder;
    if (base.empty()) {
        base = fallback;
        elsewhere = true;
    }
    if (!keepFolders) return ExcludeTrailingBackslash(base);
    return ExcludeTrailingBackslash(ExcludeTrailingBackslash(base) + home.substr(2));
}

String RestoreStagingName(const String& fileName) { return "~" + fileName + ".qvtmp"; }

namespace {
// Closing raises nothing: the kit drops a save that fails as it closes, and nothing was changed here.
void CloseArchive(TAzZipKit& kit) { kit.SetFileName(""); }

void RemoveStaged(const String& staged) {
    FileSetAttr(staged, 0);
    FileDelete(staged);
}

// A leftover of an earlier run is removed; the usual missing one costs a single look.
void RemoveLeftover(const String& staged) {
    if (FileGetAttr(staged) >= 0) RemoveStaged(staged);
}

// The staged data on the disk before it takes the place of a file there, so a
// crash after the rename can never leave the old copy lost and the new one empty.
// A read-only file (as its archive may give it) is opened for writing for
// the moment of the flush.
bool WriteThrough(const String& staged) {
    const int32_t attr = FileGetAttr(staged);
    const bool readOnly = attr >= 0 && (attr & faReadOnly);
    if (readOnly) FileSetAttr(staged, attr & ~faReadOnly);
    const HANDLE h = CreateFileA(staged.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (readOnly) FileSetAttr(staged, attr);
    return flushed;
}
}  // namespace

TRestoreResult RestoreSingleFile(TAzZipKit& kit, const String& zipPath, const String& folder,
                                 const String& fileName, TExistingCopy existing) {
    if (fileName.empty()) return TRestoreResult::Failed;
    if (!FileExists(zipPath)) return TRestoreResult::NotAnArchive;   // never let the kit create an empty one
    try {
        kit.SetBaseDirectory(ExtractFileDir(zipPath));
        kit.SetFileName(zipPath);
    } catch (const std::exception&) {
        CloseArchive(kit);
        return TRestoreResult::NotAnArchive;
    }
    // A version is exactly one file; an empty or larger archive is not ours.
    if (kit.GetCount() != 1) {
        CloseArchive(kit);
        return TRestoreResult::Failed;
    }
    if (!ForceFolderPath(folder)) {
        CloseArchive(kit);
        return TRestoreResult::NoFolder;
    }
    const String target = IncludeTrailingBackslash(folder) + fileName;
    const String staged = IncludeTrailingBackslash(folder) + RestoreStagingName(fileName);
    RemoveLeftover(staged);

    // The staged name is the engine's target itself: no second temporary
    // file and rename of its own beside it.
    bool extracted = false;
    try {
        AzUnzipToFile(kit.GetZipArchive(), kit.GetItem(0), staged);
        extracted = true;
    } catch (const std::exception&) {
        extracted = false;
    }
    CloseArchive(kit);
    if (!extracted) {
        RemoveStaged(staged);
        return TRestoreResult::Failed;
    }

    bool placed;
    if (existing == TExistingCopy::Replace) {
        const int32_t attr = FileGetAttr(target);
        if (attr < 0) {
            placed = MoveFileExA(staged.c_str(), target.c_str(), 0) != 0;
        } else {
            if (attr & faReadOnly) FileSetAttr(target, attr & ~faReadOnly);
            placed = WriteThrough(staged) &&
                     MoveFileExA(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            if (!placed) FileSetAttr(target, attr);
        }
    } else if (existing == TExistingCopy::KeepOlder) {
        placed = (!FileExists(target) || KeepOlderCopy(IncludeTrailingBackslash(folder), fileName)) &&
                 RenameFile(staged, target);
    } else {
        const String beside = FreeOlderCopyName(IncludeTrailingBackslash(folder), fileName);
        placed = !beside.empty() && RenameFile(staged, beside);
    }
    if (!placed) {
        RemoveStaged(staged);
        return TRestoreResult::Failed;
    }
    return TRestoreResult::Restored;
}

String FreeOlderCopyName(const String& folder, const String& fileName) {
    const String ext = ExtractFileExt(fileName);
    const String stem = fileName.substr(0, fileName.size() - ext.size());
    for (int32_t n = 0; n <= 999; ++n) {
        const String candidate = folder + stem + Format(".%03d", n);
        if (!FileExists(candidate) && !DirectoryExists(candidate)) return candidate;
    }
    return String();
}

bool KeepOlderCopy(const String& folder, const String& fileName) {
    const String free = FreeOlderCopyName(folder, fileName);
    // All thousand names taken: the restore fails rather than destroying a copy.
    return !free.empty() && RenameFile(folder + fileName, free);
}

String THomeVersions::TagAt(const String& path) const {
    const auto it = FTagByPath.find(AnsiUpperCase(path));
    return it == FTagByPath.end() ? String() : it->second;
}

void THomeVersions::Put(const String& path, const String& tag) { FTagByPath[AnsiUpperCase(path)] = tag; }

namespace {
// The archive in hand as WorkZip: deciphered, or a plain one moved or copied.
bool DecryptArchive(const TRestoreRules& rules, const String& source) {
    const String& target = rules.WorkZip;
    RemoveStaged(target);   // a crashed run's leftover, read-only when it was a CD's copy
    if (rules.Level != 0) return DecipherArchive(rules.Level, rules.Password, source, target);
    if (rules.Intake == TArchiveIntake::Move) return RenameFile(source, target);
    // The zip kit opens an archive for writing, which a read-only copy refuses.
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) return false;
    const int32_t attr = FileGetAttr(target);
    if (attr >= 0 && (attr & faReadOnly)) FileSetAttr(target, attr & ~faReadOnly);
    return true;
}

RecoveryFileStatus ExtractArchive(TAzZipKit& kit, const TRestoreRules& rules, THomeVersions& atHome,
                                  const String& tag, const String& path, bool& elsewhere) {
    bool fallback = false;
    const String folder = RestoreFolderFor(rules, path, fallback);
    const bool home = rules.AltFolder.empty() && !fallback;
    TExistingCopy existing = (home && rules.OlderCopies == TOlderCopyRule::ReplaceAtHome) ? TExistingCopy::Replace
                                                                                         : TExistingCopy::KeepOlder;
    // The file this run already put at home is another chosen version: never replaced, and only
    // a newer version takes its place.
    const String there = home ? atHome.TagAt(path) : String();
    if (!there.empty()) existing = IsNewerVersion(tag, there) ? TExistingCopy::KeepOlder : TExistingCopy::Beside;
    switch (RestoreSingleFile(kit, rules.WorkZip, folder, ExtractFileName(path), existing)) {
        case TRestoreResult::NotAnArchive:
            return rsDecryptionFailed;
        case TRestoreResult::NoFolder:
            return rsFolderNotMade;
        case TRestoreResult::Failed:
            return rsDecompressionFailed;
        case TRestoreResult::Restored:
            break;
    }
    if (home && existing != TExistingCopy::Beside) atHome.Put(path, tag);
    elsewhere = fallback;
    return rsOk;
}

RecoveryFileStatus RestoreCheckedVersion(TAzZipKit& kit, const TRestoreRules& rules, THomeVersions& atHome,
                                         const String& archiveFolder, const String& tag, const String& path,
                                         bool& elsewhere) {
    // Tag and path come from a profile copy that other machines write: the
    // tag becomes a file name in archiveFolder, the path a folder below the
    // restore folder. Neither may lead anywhere else.
    if (!IsVersionTag(tag)) {
        AppendLogLine(rules.ProgramFolder, "Recovery: refused the version name \"" + Printable(tag) + "\".");
        return rsDecryptionFailed;
    }
    if (!IsSafeProfilePath(path)) {
        AppendLogLine(rules.ProgramFolder,
                      "Recovery: refused the restore path \"" + Printable(path) + "\" of \"" + tag + "\".");
        return rsPathRefused;
    }
    if (!DecryptArchive(rules, IncludeTrailingBackslash(archiveFolder) + tag)) return rsDecryptionFailed;
    return ExtractArchive(kit, rules, atHome, tag, path, elsewhere);
}
}  // namespace

String RestoreFolderFor(const TRestoreRules& rules, const String& path, bool& elsewhere) {
    return RestoreFolderFor(path, rules.AltFolder, TProgramFolderLayout(rules.ProgramFolder).RecoveredFolder(),
                            rules.KeepFolders, elsewhere);
}

RecoveryFileStatus RestoreVersion(TAzZipKit& kit, const TRestoreRules& rules, THomeVersions& atHome,
                                  const String& archiveFolder, const String& tag, const String& path,
                                  bool& elsewhere) {
    elsewhere = false;
    const RecoveryFileStatus status =
        RestoreCheckedVersion(kit, rules, atHome, archiveFolder, tag, path, elsewhere);
    RemoveStaged(rules.WorkZip);   // on every way out, refusals too; the kit has closed it by now
    return status;
}
