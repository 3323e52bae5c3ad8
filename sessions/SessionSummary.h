// Per-file status codes of the sessions and the summary block every session
// appends to backup.log.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/SysUtils.h"

enum BackupFileStatus : int32_t {
    bsOk = 0,
    bsNotProcessed = 1,
    bsUnknownError = 2,
    bsFileInUse = 4,
    bsCompressionFailed = 8,
    bsEncryptionFailed = 16,
    bsNoDiskSpace = 32,
    // The name holds characters the ANSI code page lacks, in which names are kept: the
    // file can neither be opened by that name nor restored under it.
    bsNameNotStorable = 64,
    bsUploadFailed = 128,
    // The file is 2 GiB or more, and the archive format holds no item of that size.
    bsTooLargeForArchive = 256,
};

enum RecoveryFileStatus : int32_t {
    rsOk = 0,
    rsNotProcessed = 1,
    rsUnknownError = 2,
    rsNotOnServer = 3,
    rsDecompressionFailed = 8,
    rsDecryptionFailed = 9,
    rsNoDiskSpace = 16,
    rsDownloadFailed = 18,
    // The version's path could lead outside the folder it is restored to: refused.
    rsPathRefused = 32,
    // The folder the version goes to could not be made (a file of its name, no rights).
    rsFolderNotMade = 64,
};

enum class TSessionKind { Backup, Recovery, CDRecovery };

// What a session made of the profile's copies on the server (the profile copy and the filter
// list), when it had a connection to try.
enum class TServerCopyOutcome {
    NotTried,           // no connection, or no server step this session
    Updated,            // both put in place whole
    NotUpdated,         // the profile copy (and so the filter list) is as it was
    FiltersNotUpdated,  // the profile copy went, the filter list is as it was
    DamagedMended,      // found damaged: kept aside, the merged copy in its place
    DamagedNotMended,   // found damaged, and still in place
};

// The reason line of a failed file; "" for a status without one.
String BackupReasonLine(int32_t status);
String RecoveryReasonLine(int32_t status);

// The CD recovery's word for a version's status, as people read it: "Not
// Processed", "Success", "File Size Error", "Decryption Error" or
// "Decompression Error" (also for a refused path and a folder that could not be made, which
// its log tells apart); "" for a code the CD recovery never gives.
String CDStatusText(int32_t status);

// What a session window hands to the summary writer.
struct TSummaryInput {
    TSessionKind Kind = TSessionKind::Backup;
    bool Automatic = false;           // backup: the automatic header
    String ProfileName;               // CD recovery: the text of its profile box
    String ProductName;
    String ProgramFolder;             // without trailing backslash
    String CompletedAt;               // DateTimeToStr of CorrectedNow, read once
    bool DialFailed = false;
    bool ConnectFailed = false;
    bool LogonRefused = false;
    bool Aborted = false;
    bool CutShort = false;            // by the end of the Windows session (Aborted too)
    bool SaveFailed = false;
    bool RestoredElsewhere = false;   // recovery only
    TServerCopyOutcome ServerCopy = TServerCopyOutcome::NotTried;
    String ServerCopyKeptAs;          // DamagedMended: the name the damaged copy is kept under
    std::vector<String> Paths;        // one per file of the session, in order
    std::vector<int32_t> Statuses;    // same index; a CD recovery's are RecoveryFileStatus codes too
};

using TLogLine = std::function<void(const String& text)>;

// Lines 1 to 7 of the block: two empty lines, the rule, the header, the
// completion time, the rule and "Summary:".
void WriteSummaryHead(TSessionKind kind, bool automatic, const String& profileName, const String& completedAt,
                      const TLogLine& logLine);

// The failed file i: its path, then its reason line when its status has one.
void LogFailure(const TSummaryInput& in, size_t i, const TLogLine& logLine);

// The warning line on the server's copies; "" when there is nothing to say.
String ServerCopyWarning(TServerCopyOutcome outcome, const String& keptAs);

// The whole block; returns FErrorOccurred (an error or warning line was
// written or a failed file was listed). The CD recovery has no such result
// and its abort warning sets nothing.
bool WriteSessionSummary(const TSummaryInput& in, const TLogLine& logLine);

// DateTimeToStr(CorrectedNow()): the completion text of a block.
String SummaryCompletedAt();
