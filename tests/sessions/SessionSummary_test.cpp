// The summary blocks as they land in backup.log, byte for byte (CR LF).
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>

#include "model/ProgramFolderLayout.h"
#include "sessions/SessionSummary.h"

namespace {

// The folder is named per process, so parallel runs do not share it. An existing folder is reused,
// with any old backup.log removed.
std::string TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string dir = std::string(base) + "qvsummary" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    DeleteFileA((dir + "\\backup.log").c_str());
    return dir;
}

std::string ReadAll(const std::string& path) {
    // Binary mode keeps the CR LF pairs intact, so the comparison covers every byte.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every block opens with two empty lines and then the rule line.
const std::string kHead = "\r\n\r\n===================================================\r\n";
const std::string kTail = "===================================================\r\nSummary:\r\n";

// A fixed completion time keeps each expected block constant.
TSummaryInput Base(TSessionKind kind, const std::string& folder) {
    TSummaryInput in;
    in.Kind = kind;
    in.ProfileName = "Work";
    in.ProductName = "Quorvel";
    in.ProgramFolder = folder;
    in.CompletedAt = "05/01/2020 12:00:00";
    return in;
}

// Each case fixes the whole block and the returned error flag. Recovery headers put a comma after
// the profile name, and recovery blocks have no rule line after their file list. The flag is false
// only where no file failed and no error or warning line is written; the note on files restored
// elsewhere does not count.
TEST(SessionSummary, BlocksByteForByte) {
    const std::string folder = TempFolder();
    struct Case {
        const char* what;
        TSummaryInput in;
        bool error;
        std::string want;
    };
    std::vector<Case> cases;

    {
        TSummaryInput in = Base(TSessionKind::Backup, folder);
        in.Paths = {"C:\\a.doc", "C:\\b.doc", "C:\\c.doc"};
        in.Statuses = {bsOk, bsUploadFailed, bsOk};
        // For the statuses {ok, upload failed, ok}, the count is 2 out of 3. The failed path comes
        // with its reason line, and the others follow in input order.
        cases.push_back({"backup with one upload failure", in, true,
                         kHead + "Manual Backup session for the profile:    Work\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "  2 out of 3 new/changed files were successfully backed up.\r\n"
                             "------------------\r\nFiles Not Backed Up:\r\n\r\n"
                             "C:\\b.doc\r\n-- File not able to be uploaded.\r\n"
                             "------------------\r\nFiles Backed Up:\r\n\r\n"
                             "C:\\a.doc\r\nC:\\c.doc\r\n------------------\r\n"});
    }
    {
        TSummaryInput in = Base(TSessionKind::Backup, folder);
        in.Automatic = true;
        // A refused log-on gives two error lines. Aborted adds no warning here, and each
        // unprocessed file is listed with "Process aborted.".
        in.ConnectFailed = in.LogonRefused = in.Aborted = true;
        in.Paths = {"C:\\a.doc", "D:\\x\\b.xls"};
        in.Statuses = {bsNotProcessed, bsNotProcessed};
        cases.push_back({"refused log-on (141)", in, true,
                         kHead + "Automatic Backup session for the profile:    Work\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Error:  Could not connect to Quorvel.\r\n"
                             "The account was being accessed from another machine.\r\n"
                             "  0 out of 2 new/changed files were successfully backed up.\r\n"
                             "------------------\r\nFiles Not Backed Up:\r\n\r\n"
                             "C:\\a.doc\r\n-- Process aborted.\r\nD:\\x\\b.xls\r\n-- Process aborted.\r\n"
                             "------------------\r\nFiles Backed Up:\r\n\r\n------------------\r\n"});
    }
    {
        // The end of the Windows session cut an automatic run short after one upload.
        TSummaryInput in = Base(TSessionKind::Backup, folder);
        in.Automatic = true;
        // CutShort replaces the user-abort warning with the end-of-session wording.
        in.Aborted = in.CutShort = true;
        in.Paths = {"C:\\a.doc", "C:\\b.doc"};
        in.Statuses = {bsOk, bsNotProcessed};
        cases.push_back({"backup cut short by the end of the Windows session", in, true,
                         kHead + "Automatic Backup session for the profile:    Work\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Warning!  Process cut short by the end of the Windows session.\r\n"
                             "  1 out of 2 new/changed files were successfully backed up.\r\n"
                             "------------------\r\nFiles Not Backed Up:\r\n\r\n"
                             "C:\\b.doc\r\n-- Process aborted.\r\n"
                             "------------------\r\nFiles Backed Up:\r\n\r\n"
                             "C:\\a.doc\r\n------------------\r\n"});
    }
    {
        TSummaryInput in = Base(TSessionKind::Recovery, folder);
        in.RestoredElsewhere = true;
        // The note names this ProgramFolder plus "Recovered Files". The log itself still goes to
        // the temp folder, because the writer below uses folder.
        in.ProgramFolder = "C:\\Program Files\\Quorvel";
        in.Paths = {"E:\\p.txt", "C:\\q.txt"};
        in.Statuses = {rsOk, rsOk};
        cases.push_back({"recovery into the fallback folder", in, false,
                         kHead + "Recovery session for the profile:    Work,\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Warning:  One or more of your files was not restored to the \r\n"
                             "          requested location, as that hard drive was inaccessable. \r\n"
                             "          Your files were restored to this alternate directory:\r\n"
                             "          C:\\Program Files\\Quorvel\\Recovered Files\r\n"
                             "  2 out of 2 new/changed files were successfully recovered.\r\n"
                             "------------------\r\nFiles Not Recovered:\r\n\r\n"
                             "------------------\r\nFiles Recovered:\r\n\r\nE:\\p.txt\r\nC:\\q.txt\r\n"});
    }
    {
        TSummaryInput in = Base(TSessionKind::Recovery, folder);
        in.RestoredElsewhere = true;
        in.SaveFailed = true;
        in.Paths = {"E:\\p.txt", "E:\\r.txt", "E:\\s.txt"};
        // A status with no reason line lists only its path, as with E:\s.txt below. SaveFailed's
        // error line replaces the restored-elsewhere note.
        in.Statuses = {rsOk, rsNotOnServer, 77};
        cases.push_back({"recovery: save error wins over the note", in, true,
                         kHead + "Recovery session for the profile:    Work,\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Error:  Could not save updated profile information.\r\n"
                             "  1 out of 3 new/changed files were successfully recovered.\r\n"
                             "------------------\r\nFiles Not Recovered:\r\n\r\n"
                             "E:\\r.txt\r\n-- File not on server - refer to your CDROM archives.\r\n"
                             "E:\\s.txt\r\n"
                             "------------------\r\nFiles Recovered:\r\n\r\nE:\\p.txt\r\n"});
    }
    {
        TSummaryInput in = Base(TSessionKind::Backup, folder);
        // Zero files still give the full list headers, with 0 out of 0, and no error.
        cases.push_back({"zero files", in, false,
                         kHead + "Manual Backup session for the profile:    Work\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "  0 out of 0 new/changed files were successfully backed up.\r\n"
                             "------------------\r\nFiles Not Backed Up:\r\n\r\n"
                             "------------------\r\nFiles Backed Up:\r\n\r\n------------------\r\n"});
    }
    {
        TSummaryInput in = Base(TSessionKind::CDRecovery, folder);
        // A CD run prints the profile name exactly as given, with its extension.
        in.ProfileName = "Home.bup";
        in.Aborted = true;
        in.Paths = {"C:\\1.txt", "C:\\2.txt", "C:\\3.txt"};
        in.Statuses = {rsOk, rsDecryptionFailed, rsNotProcessed};
        cases.push_back({"aborted CD run", in, true,
                         kHead + "Recovery from CDROM for the profile:    Home.bup,\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Warning!  Process aborted by user.\r\n"
                             "  1 out of 3 new/changed files were successfully recovered.\r\n"
                             "------------------\r\nFiles Not Recovered:\r\n\r\n"
                             "C:\\2.txt\r\n-- File decryption failed (password may be incorrect).\r\n"
                             "C:\\3.txt\r\n-- Process aborted.\r\n"
                             "------------------\r\nFiles Recovered:\r\n\r\nC:\\1.txt\r\n"});
    }
    {
        // The end of the Windows session cut a CD run short after its first version.
        TSummaryInput in = Base(TSessionKind::CDRecovery, folder);
        in.Aborted = in.CutShort = true;
        in.Paths = {"C:\\1.txt", "C:\\2.txt"};
        in.Statuses = {rsOk, rsNotProcessed};
        cases.push_back({"CD run cut short by the end of the Windows session", in, true,
                         kHead + "Recovery from CDROM for the profile:    Work,\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Warning!  Process cut short by the end of the Windows session.\r\n"
                             "  1 out of 2 new/changed files were successfully recovered.\r\n"
                             "------------------\r\nFiles Not Recovered:\r\n\r\n"
                             "C:\\2.txt\r\n-- Process aborted.\r\n"
                             "------------------\r\nFiles Recovered:\r\n\r\nC:\\1.txt\r\n"});
    }
    {
        // Every code a CD run gives, each failed one with the reason line of its status text.
        TSummaryInput in = Base(TSessionKind::CDRecovery, folder);
        // Failed files are listed in input order, each with its own reason, whatever the status.
        in.Paths = {"E:\\1.txt", "E:\\2.txt", "E:\\3.txt", "E:\\4.txt", "E:\\5.txt"};
        in.Statuses = {rsNoDiskSpace, rsOk, rsDecompressionFailed, rsDecryptionFailed, rsNotProcessed};
        cases.push_back({"CD run of every status", in, true,
                         kHead + "Recovery from CDROM for the profile:    Work,\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "  1 out of 5 new/changed files were successfully recovered.\r\n"
                             "------------------\r\nFiles Not Recovered:\r\n\r\n"
                             "E:\\1.txt\r\n-- File too large for space available on hard drive.\r\n"
                             "E:\\3.txt\r\n-- File decompression failed.\r\n"
                             "E:\\4.txt\r\n-- File decryption failed (password may be incorrect).\r\n"
                             "E:\\5.txt\r\n-- Process aborted.\r\n"
                             "------------------\r\nFiles Recovered:\r\n\r\nE:\\2.txt\r\n"});
    }
    {
        // Dial-up failure comes first; an abort warning is not added.
        TSummaryInput in = Base(TSessionKind::Recovery, folder);
        // The dial-failure line stands alone: ConnectFailed and Aborted add nothing to it.
        in.DialFailed = in.ConnectFailed = in.Aborted = true;
        cases.push_back({"dial-up failure", in, true,
                         kHead + "Recovery session for the profile:    Work,\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Error:  Could not establish a dial-up modem connection.\r\n"
                             "  0 out of 0 new/changed files were successfully recovered.\r\n"
                             "------------------\r\nFiles Not Recovered:\r\n\r\n"
                             "------------------\r\nFiles Recovered:\r\n\r\n"});
    }
    {
        TSummaryInput in = Base(TSessionKind::Recovery, folder);
        // The connect error for recovery is worded differently from the backup refusal case.
        in.ConnectFailed = true;
        cases.push_back({"recovery connect error", in, true,
                         kHead + "Recovery session for the profile:    Work,\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Error:  Could not connect to Quorvel server.\r\n"
                             "  0 out of 0 new/changed files were successfully recovered.\r\n"
                             "------------------\r\nFiles Not Recovered:\r\n\r\n"
                             "------------------\r\nFiles Recovered:\r\n\r\n"});
    }
    {
        // The files sent count as backed up; the server copy's line comes after the line of
        // the run itself, before the count.
        TSummaryInput in = Base(TSessionKind::Backup, folder);
        in.Aborted = true;
        // The order is the abort warning, then the server-copy line with the kept name in quotes,
        // then the count.
        in.ServerCopy = TServerCopyOutcome::DamagedMended;
        in.ServerCopyKeptAs = "Work.bup.damaged-20200501120000";
        in.Paths = {"C:\\a.doc", "C:\\b.doc"};
        in.Statuses = {bsOk, bsNotProcessed};
        cases.push_back({"aborted backup that mended the server copy", in, true,
                         kHead + "Manual Backup session for the profile:    Work\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Warning!  Process aborted by user.\r\n"
                             "Warning!  The server copy of the profile was damaged: it is kept as "
                             "\"Work.bup.damaged-20200501120000\" and a mended copy took its place.\r\n"
                             "  1 out of 2 new/changed files were successfully backed up.\r\n"
                             "------------------\r\nFiles Not Backed Up:\r\n\r\n"
                             "C:\\b.doc\r\n-- Process aborted.\r\n"
                             "------------------\r\nFiles Backed Up:\r\n\r\n"
                             "C:\\a.doc\r\n------------------\r\n"});
    }
    {
        TSummaryInput in = Base(TSessionKind::Backup, folder);
        in.ServerCopy = TServerCopyOutcome::NotUpdated;
        in.Paths = {"C:\\a.doc"};
        in.Statuses = {bsOk};
        cases.push_back({"backup whose server copy was not updated", in, true,
                         kHead + "Manual Backup session for the profile:    Work\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Warning!  The server copy of the profile could not be updated.\r\n"
                             "  1 out of 1 new/changed files were successfully backed up.\r\n"
                             "------------------\r\nFiles Not Backed Up:\r\n\r\n"
                             "------------------\r\nFiles Backed Up:\r\n\r\n"
                             "C:\\a.doc\r\n------------------\r\n"});
        // push_back copied the first case, so changing in here affects only the second case.
        // Updated adds no line, and the error flag is false.
        in.ServerCopy = TServerCopyOutcome::Updated;
        cases.push_back({"backup whose server copy was updated", in, false,
                         kHead + "Manual Backup session for the profile:    Work\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "  1 out of 1 new/changed files were successfully backed up.\r\n"
                             "------------------\r\nFiles Not Backed Up:\r\n\r\n"
                             "------------------\r\nFiles Backed Up:\r\n\r\n"
                             "C:\\a.doc\r\n------------------\r\n"});
    }
    {
        // After the note on files restored elsewhere, which stays as it is.
        TSummaryInput in = Base(TSessionKind::Recovery, folder);
        in.RestoredElsewhere = true;
        // Here ProgramFolder is the temp folder, so the note names it. The filter-list warning
        // follows the note.
        in.ServerCopy = TServerCopyOutcome::FiltersNotUpdated;
        in.Paths = {"C:\\a.doc"};
        in.Statuses = {rsOk};
        cases.push_back({"recovery elsewhere, filter list not updated", in, true,
                         kHead + "Recovery session for the profile:    Work,\r\n"
                                 "(Completed at 05/01/2020 12:00:00.)\r\n" +
                             kTail +
                             "Warning:  One or more of your files was not restored to the \r\n"
                             "          requested location, as that hard drive was inaccessable. \r\n"
                             "          Your files were restored to this alternate directory:\r\n"
                             "          " + folder + "\\Recovered Files\r\n"
                             "Warning!  The server copy of the filter list could not be updated.\r\n"
                             "  1 out of 1 new/changed files were successfully recovered.\r\n"
                             "------------------\r\nFiles Not Recovered:\r\n\r\n"
                             "------------------\r\nFiles Recovered:\r\n\r\nC:\\a.doc\r\n"});
    }

    const std::string log = folder + "\\backup.log";
    for (const Case& c : cases) {
        // AppendLogLine appends, so the log is removed before each case to keep the blocks of
        // earlier cases out.
        DeleteFileA(log.c_str());
        const bool error = WriteSessionSummary(c.in, [&](const String& s) { AppendLogLine(folder, s); });
        EXPECT_EQ(ReadAll(log), c.want) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    DeleteFileA(log.c_str());
    // This removal does nothing if any other file is left in the folder.
    RemoveDirectoryA(folder.c_str());
}

// NotTried and Updated give no line. The kept name appears only in the DamagedMended line.
TEST(SessionSummary, ServerCopyWarnings) {
    const struct {
        TServerCopyOutcome outcome;
        const char* line;
    } cases[] = {
        {TServerCopyOutcome::NotTried, ""},
        {TServerCopyOutcome::Updated, ""},
        {TServerCopyOutcome::NotUpdated, "Warning!  The server copy of the profile could not be updated."},
        {TServerCopyOutcome::FiltersNotUpdated, "Warning!  The server copy of the filter list could not be updated."},
        {TServerCopyOutcome::DamagedMended,
         "Warning!  The server copy of the profile was damaged: it is kept as \"P.bup.damaged-1\" and a mended "
         "copy took its place."},
        {TServerCopyOutcome::DamagedNotMended,
         "Warning!  The server copy of the profile is damaged and could not be mended."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerCopyWarning(c.outcome, "P.bup.damaged-1"), c.line) << static_cast<int>(c.outcome);
}

// A code has one meaning for backup and another for recovery, so both functions are checked on
// each code. For example, 16 is an encryption failure in backup and a disk-space failure in
// recovery. Codes 0 and 512 give no line in either.
TEST(SessionSummary, ReasonLinesForEveryCode) {
    struct Case {
        int32_t code;
        const char* backup;
        const char* recovery;
    } cases[] = {
        {0, "", ""},
        {1, "-- Process aborted.", "-- Process aborted."},
        {2, "-- Unknown error.", "-- Unknown error."},
        {3, "", "-- File not on server - refer to your CDROM archives."},
        {4, "-- File inaccessable - possibly in use.", ""},
        {8, "-- File compression failed.", "-- File decompression failed."},
        {9, "", "-- File decryption failed (password may be incorrect)."},
        {16, "-- File encryption failed.", "-- File too large for space available on hard drive."},
        {18, "", "-- File not able to be downloaded."},
        {32, "-- File too large for space available on hard drive.",
         "-- Path refused (it could lead outside the folder it is restored to)."},
        {128, "-- File not able to be uploaded.", ""},
        {64, "-- Name cannot be stored (characters outside the system's code page).",
         "-- Folder to restore to could not be created."},
        {256, "-- File too large for the archive format (2 GiB or more).", ""},
        {512, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackupReasonLine(c.code), c.backup) << c.code;
        EXPECT_EQ(RecoveryReasonLine(c.code), c.recovery) << c.code;
    }
}

// The CD recovery's words exist only for its own five codes; a refused path and a folder that
// cannot be made are among its decompression errors.
TEST(SessionSummary, CDStatusTexts) {
    // Only the CD run's five codes have words of their own. A refused path and a folder that could
    // not be made both read as a decompression error, and the other codes give empty text.
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {rsNotProcessed, "Not Processed"},       {rsOk, "Success"},
        {rsNoDiskSpace, "File Size Error"},      {rsDecryptionFailed, "Decryption Error"},
        {rsDecompressionFailed, "Decompression Error"}, {rsUnknownError, ""},
        {rsNotOnServer, ""},                     {rsDownloadFailed, ""},
        {rsPathRefused, "Decompression Error"},  {rsFolderNotMade, "Decompression Error"},
    };
    for (const Case& c : cases) EXPECT_EQ(CDStatusText(c.code), c.text) << c.code;
}

TEST(SessionSummary, LineToAnUnwritableFolderIsLost) {
    // The test passes as long as no exception escapes; the line simply is not written.
    AppendLogLine("Z:\\no\\such\\folder\\anywhere", "lost");  // must not raise
    SUCCEED();
}

}  // namespace
