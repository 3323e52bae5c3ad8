/*
 * Turns one session's per-file statuses and connection flags into the summary block for
 * backup.log, sending every line through the caller's logLine callback rather than writing a file
 * itself. WriteSessionSummary drives the block. It writes the head through WriteSummaryHead, one
 * status line chosen by precedence, then any server-copy warning. After that come the success
 * count, the failed files through LogFailure and the succeeded files. Its result is true once any
 * error or warning line was written or any file failed.
 */
#include "sessions/SessionSummary.h"

#include <set>

#include "model/Gvariables.h"
#include "model/ProgramFolderLayout.h"
#include "platform/DateUtils.h"

namespace {

const String kRule51(51, '=');
const String kRule18(18, '-');
const char* const kAborted = "-- Process aborted.";
const char* const kNoSpace = "-- File too large for space available on hard drive.";
const char* const kDecryption = "-- File decryption failed (password may be incorrect).";
const char* const kDecompression = "-- File decompression failed.";
const char* const kCutShort = "Warning!  Process cut short by the end of the Windows session.";
const char* const kAbortedByUser = "Warning!  Process aborted by user.";

// A file whose index has no status counts as failed: with 3 paths and 2 statuses, file 2 lands
// under the "not" list.
bool Succeeded(const TSummaryInput& in, size_t i) { return i < in.Statuses.size() && in.Statuses[i] == 0; }

// The count comes from Paths, so surplus statuses are ignored.
size_t FileCount(const TSummaryInput& in) { return in.Paths.size(); }

}  // namespace

// Only the listed codes have a reason line; any other value, bsOk included, gives "", and
// LogFailure then writes the path alone.
String BackupReasonLine(int32_t status) {
    switch (status) {
        case bsNotProcessed: return kAborted;
        case bsUnknownError: return "-- Unknown error.";
        case bsFileInUse: return "-- File inaccessable - possibly in use.";
        case bsCompressionFailed: return "-- File compression failed.";
        case bsEncryptionFailed: return "-- File encryption failed.";
        case bsNoDiskSpace: return kNoSpace;
        case bsNameNotStorable: return "-- Name cannot be stored (characters outside the system's code page).";
        case bsUploadFailed: return "-- File not able to be uploaded.";
        case bsTooLargeForArchive: return "-- File too large for the archive format (2 GiB or more).";
        default: return "";
    }
}

String RecoveryReasonLine(int32_t status) {
    switch (status) {
        case rsNotProcessed: return kAborted;
        case rsUnknownError: return "-- Unknown error.";
        case rsNotOnServer: return "-- File not on server - refer to your CDROM archives.";
        case rsDecompressionFailed: return kDecompression;
        case rsDecryptionFailed: return kDecryption;
        case rsNoDiskSpace: return kNoSpace;
        case rsDownloadFailed: return "-- File not able to be downloaded.";
        case rsPathRefused: return "-- Path refused (it could lead outside the folder it is restored to).";
        case rsFolderNotMade: return "-- Folder to restore to could not be created.";
        default: return "";
    }
}

// rsUnknownError, rsNotOnServer and rsDownloadFailed fall to the default and give "".
String CDStatusText(int32_t status) {
    switch (status) {
        case rsNotProcessed: return "Not Processed";
        case rsOk: return "Success";
        case rsNoDiskSpace: return "File Size Error";
        case rsDecryptionFailed: return "Decryption Error";
        case rsDecompressionFailed:
        case rsPathRefused:
        case rsFolderNotMade: return "Decompression Error";
        default: return "";
    }
}

// NotTried and Updated give "", which the summary takes as no warning line and no error.
String ServerCopyWarning(TServerCopyOutcome outcome, const String& keptAs) {
    switch (outcome) {
        case TServerCopyOutcome::NotUpdated:
            return "Warning!  The server copy of the profile could not be updated.";
        case TServerCopyOutcome::FiltersNotUpdated:
            return "Warning!  The server copy of the filter list could not be updated.";
        case TServerCopyOutcome::DamagedMended:
            return "Warning!  The server copy of the profile was damaged: it is kept as \"" + keptAs +
                   "\" and a mended copy took its place.";
        case TServerCopyOutcome::DamagedNotMended:
            return "Warning!  The server copy of the profile is damaged and could not be mended.";
        default: return "";
    }
}

void WriteSummaryHead(TSessionKind kind, bool automatic, const String& profileName, const String& completedAt,
                      const TLogLine& logLine) {
    logLine("");
    logLine("");
    logLine(kRule51);
    switch (kind) {
        case TSessionKind::Backup:
            // Only a backup's header tells automatic from manual; the recovery headers ignore the
            // flag.
            logLine((automatic ? "Automatic Backup session for the profile:    "
                               : "Manual Backup session for the profile:    ") +
                    profileName);
            break;
        case TSessionKind::Recovery:
            logLine("Recovery session for the profile:    " + profileName + ",");
            break;
        case TSessionKind::CDRecovery:
            logLine("Recovery from CDROM for the profile:    " + profileName + ",");
            break;
    }
    logLine("(Completed at " + completedAt + ".)");
    logLine(kRule51);
    logLine("Summary:");
}

// An index past Paths writes nothing; a path without a status is written with no reason line.
void LogFailure(const TSummaryInput& in, size_t i, const TLogLine& logLine) {
    if (i >= in.Paths.size()) return;
    logLine(in.Paths[i]);
    if (i >= in.Statuses.size()) return;
    // The CD recovery's codes are a recovery's, with the same reason lines.
    const String reason =
        in.Kind == TSessionKind::Backup ? BackupReasonLine(in.Statuses[i]) : RecoveryReasonLine(in.Statuses[i]);
    if (!reason.empty()) logLine(reason);
}

// The CD recovery's status codes are decoded with the recovery's reason lines, since only Backup
// picks the backup table.
bool WriteSessionSummary(const TSummaryInput& in, const TLogLine& logLine) {
    const bool backup = in.Kind == TSessionKind::Backup;
    bool error = false;
    WriteSummaryHead(in.Kind, in.Automatic, in.ProfileName, in.CompletedAt, logLine);

    // Only the first true flag in this chain gets a line. For example, DialFailed with Aborted
    // writes the dial error alone. A CD recovery skips the connection cases, and its cut-short or
    // abort warning leaves error false.
    if (in.Kind == TSessionKind::CDRecovery) {
        if (in.CutShort)
            logLine(kCutShort);
        else if (in.Aborted)
            logLine(kAbortedByUser);
    } else if (in.DialFailed) {
        logLine("Error:  Could not establish a dial-up modem connection.");
        error = true;
    } else if (in.ConnectFailed) {
        logLine(backup ? "Error:  Could not connect to " + in.ProductName + "."
                       : "Error:  Could not connect to " + in.ProductName + " server.");
        // The refusal line follows only a connection failure; LogonRefused alone writes nothing.
        if (in.LogonRefused) logLine("The account was being accessed from another machine.");
        error = true;
    } else if (in.CutShort) {
        logLine(kCutShort);
        error = true;
    } else if (in.Aborted) {
        logLine(kAbortedByUser);
        error = true;
    } else if (in.SaveFailed) {
        logLine("Error:  Could not save updated profile information.");
        error = true;
    } else if (in.Kind == TSessionKind::Recovery && in.RestoredElsewhere) {
        logLine("Warning:  One or more of your files was not restored to the ");
        logLine("          requested location, as that hard drive was inaccessable. ");
        logLine("          Your files were restored to this alternate directory:");
        logLine("          " + TProgramFolderLayout(in.ProgramFolder).RecoveredFolder());
    }
    // A line of its own, whatever the line above: the files sent are backed up all the same,
    // but the record another computer would rebuild them from is not what it should be.
    const String serverCopy = ServerCopyWarning(in.ServerCopy, in.ServerCopyKeptAs);
    // Any server-copy warning sets error even when every file succeeded.
    if (!serverCopy.empty()) {
        logLine(serverCopy);
        error = true;
    }

    size_t good = 0;
    for (size_t i = 0; i < FileCount(in); ++i)
        if (Succeeded(in, i)) ++good;
    // For example, 5 paths with statuses 0, 0, 4, 0, 1 give "  3 out of 5 new/changed files were
    // successfully backed up."
    logLine("  " + std::to_string(good) + " out of " + std::to_string(FileCount(in)) +
            (backup ? " new/changed files were successfully backed up."
                    : " new/changed files were successfully recovered."));
    logLine(kRule18);
    logLine(backup ? "Files Not Backed Up:" : "Files Not Recovered:");
    logLine("");
    // Every failed file sets error, including one whose status has no reason line.
    for (size_t i = 0; i < FileCount(in); ++i) {
        if (Succeeded(in, i)) continue;
        LogFailure(in, i, logLine);
        error = true;
    }
    logLine(kRule18);
    logLine(backup ? "Files Backed Up:" : "Files Recovered:");
    logLine("");
    // Several recovered versions of one path are one file there, the others beside it under
    // numbered names: the path is listed once.
    std::set<String> listed;
    // A backup lists each succeeded path as it comes. A recovery lists a repeated path only at its
    // first success. For example, recovery paths A, A, B all succeeded list A and B, while the
    // count above still says 3 out of 3.
    for (size_t i = 0; i < FileCount(in); ++i)
        if (Succeeded(in, i) && (backup || listed.insert(in.Paths[i]).second)) logLine(in.Paths[i]);
    // Only the backup block ends with a closing rule.
    if (backup) logLine(kRule18);
    return error;
}

// Each call reads the corrected clock anew; the block's head uses the single value stored in
// CompletedAt.
String SummaryCompletedAt() { return DateTimeToStr(CorrectedNow()); }
