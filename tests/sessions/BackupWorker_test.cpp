#include <gtest/gtest.h>

#include <cstring>

#include "engine/cipher/QbProc.h"
#include "engine/zip/AzZipKit.h"
#include "platform/Classes.h"
#include "platform/SyncObjs.h"
#include "sessions/ArchiveKey.h"
#include "sessions/CEThread.h"
#include "sessions/DiskSpace.h"
#include "tests/support/TempDir.h"

namespace {
const char* const Tag0 = "200305170904070";
const char* const Tag1 = "200305170904071";

String Folder(const TempDir& dir) { return ExcludeTrailingBackslash(dir.Path()); }

// Runs one worker to its end over (source, tag) pairs and returns it.
std::unique_ptr<TCEThread> RunWorker(const TempDir& dir, const std::vector<std::pair<String, String>>& files,
                                     int32_t level, int32_t reserveKB = 0) {
    TStringList in, out;
    for (const auto& f : files) {
        in.Add(f.first);
        out.Add(f.second);
    }
    auto w = std::make_unique<TCEThread>(true, &in, &out, Folder(dir), "temp", "Dtmp.zip", level, "pass word",
                                         reserveKB);
    w->Start();
    w->WaitFor();
    return w;
}

// A zip archive at zipPath holding the files given, as the kit stores them.
void MakeZip(const String& zipPath, const std::vector<String>& files) {
    TAzZipKit kit(nullptr);
    kit.SetFileName(zipPath);
    for (const String& f : files) kit.AddFiles(f, 0);
    kit.Save();
    kit.SetFileName("");
}

// Another program reading the file, sharing reading and writing but not its
// deletion, as a virus scanner or an indexer may.
std::unique_ptr<TFileStream> Reader(const String& path) {
    return std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
}

String Plain(const String& archive, int32_t level, const TempDir& dir) {
    if (level == 0) return ReadWholeFile(archive);
    uint8_t key[ArchiveKeySize];
    EXPECT_TRUE(MakeArchiveKey(level, "pass word", key));
    const String plain = dir / "plain.zip";
    QBCEncryptFile(archive, plain, key, 1, false);
    return ReadWholeFile(plain);
}
}  // namespace

TEST(BackupWorker, EachLevelQueuesOneZipUnderTheTagAndLeavesNoWorkingFiles) {
    for (int32_t level : {0, 1, 2}) {
        TempDir dir;
        const String a = dir.Write("a.txt", "hello hello hello hello\r\n");
        const String b = dir.Write("empty.bin", "");
        auto w = RunWorker(dir, {{a, Tag0}, {b, Tag1}}, level);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(w->StatusOf(i), bsOk) << "level " << level << " file " << i;
            const String plain = Plain(w->OutputPath(i), level, dir);
            ASSERT_GE(plain.size(), 22u) << level;
            EXPECT_EQ(plain.substr(0, 4), String("PK\x03\x04", 4)) << level;
        }
        if (level > 0) {
            EXPECT_NE(ReadWholeFile(w->OutputPath(0)).substr(0, 4), String("PK\x03\x04", 4));
        }
        EXPECT_FALSE(FileExists(w->TempZipPath()));
        EXPECT_FALSE(FileExists(w->TempCipherPath()));
    }
}

TEST(BackupWorker, FailuresBecomeTheFilesStatusAndLeaveNothingInTheQueue) {
    struct Case {
        const char* what;
        int32_t level;
        int32_t expected;
    } cases[] = {
        {"missing source", 2, bsFileInUse},
        {"name outside the code page, as the search gives it", 2, bsNameNotStorable},
        {"source held open", 2, bsFileInUse},
        {"unknown level", 7, bsEncryptionFailed},
        {"stale temporary zip held open", 2, bsCompressionFailed},
        {"no room on the drive", 2, bsNoDiskSpace},
        {"file larger than the room left", 2, bsNoDiskSpace},
        {"queue name taken by a folder", 1, bsEncryptionFailed},
        {"file of 2 GiB", 0, bsTooLargeForArchive},
    };
    for (const Case& c : cases) {
        TempDir dir;
        String src = dir.Write("f.dat", String(5000, 'x'));
        std::unique_ptr<TFileStream> holder;
        int32_t reserve = 0;
        const String what = c.what;
        if (what == "missing source") FileDelete(src);
        if (what == "name outside the code page, as the search gives it") src = dir / "??.dat";
        if (what == "source held open") holder = std::make_unique<TFileStream>(src, fmOpenRead | fmShareExclusive);
        if (what == "stale temporary zip held open") {
            dir.Write("Dtmp.zip", "old archive");
            holder = std::make_unique<TFileStream>(dir / "Dtmp.zip", fmOpenRead | fmShareExclusive);
        }
        if (what == "no room on the drive") reserve = INT32_MAX;
        if (what == "file larger than the room left") {
            // 50 MB against 25 MB left above the reserve: wide margins, as others write to the drive too.
            TFileStream big(src, fmOpenReadWrite | fmShareExclusive);
            big.SetSize(50 * 1024 * 1024);
            reserve = static_cast<int32_t>(DriveFreeKB(dir.Path()) - 25000);
        }
        if (what == "queue name taken by a folder") {
            CreateDir(dir / "temp");
            CreateDir(dir / (String("temp\\") + Tag0));
        }
        if (what == "file of 2 GiB") {
            TFileStream big(src, fmOpenReadWrite | fmShareExclusive);
            big.SetSize(MaxBackupFileSize);
        }
        auto w = RunWorker(dir, {{src, Tag0}}, c.level, reserve);
        EXPECT_EQ(w->StatusOf(0), c.expected) << c.what;
        EXPECT_FALSE(FileExists(w->OutputPath(0))) << c.what;
        EXPECT_FALSE(FileExists(w->TempCipherPath())) << c.what;
        holder.reset();
        if (what != "stale temporary zip held open") {
            EXPECT_FALSE(FileExists(w->TempZipPath())) << c.what;
        }
    }
}

// The kit opens a held Dtmp.zip it cannot delete and would add to it. The
// file then fails; nothing is queued and the leftover is not written to.
// Either check alone (the leftover, the one item) catches an older archive
// of the same file; only the first catches an empty one.
TEST(BackupWorker, ALeftoverArchiveThatCannotBeDeletedFailsTheFile) {
    for (const char* what : {"an empty file", "an older archive of the same file"}) {
        TempDir dir;
        const String src = dir.Write("f.dat", String(5000, 'n'));
        const String stale = dir / "Dtmp.zip";
        if (String(what) == "an empty file") {
            dir.Write("Dtmp.zip", "");   // left by a run ended right after creating it
        } else {
            dir.Write("f.dat", "the old content");
            MakeZip(stale, {src});
            dir.Write("f.dat", String(5000, 'n'));
        }
        const String before = ReadWholeFile(stale);
        auto holder = Reader(stale);
        auto w = RunWorker(dir, {{src, Tag0}}, 2);
        EXPECT_EQ(w->StatusOf(0), bsCompressionFailed) << what;
        EXPECT_FALSE(FileExists(w->OutputPath(0))) << what;
        holder.reset();
        EXPECT_EQ(ReadWholeFile(stale), before) << what;
    }
}

// After AddFiles the archive holds exactly the one file, or it is not this
// version: an archive already holding entries is refused as it stands.
TEST(BackupWorker, CompressingIntoAnArchiveWithEntriesFails) {
    for (const char* what : {"another file", "the same file"}) {
        TempDir dir;
        const String src = dir.Write("f.dat", "new content");
        const String other = dir.Write("other.dat", "other content");
        const String zip = dir / "x.zip";
        MakeZip(zip, {String(what) == "another file" ? other : src});
        const String before = ReadWholeFile(zip);
        TStringList none;
        TCEThread w(true, &none, &none, Folder(dir), "temp", "Dtmp.zip", 2, "pw", 0);
        EXPECT_FALSE(w.CompressFile(src, zip)) << what;
        EXPECT_EQ(ReadWholeFile(zip), before) << what;
    }
}

TEST(BackupWorker, TerminateEndsTheWaitForSpaceAndLeavesTheRestNotProcessed) {
    TempDir dir;
    const String a = dir.Write("a.txt", "abc");
    const String b = dir.Write("b.txt", "def");
    CreateDir(dir / "temp");
    dir.Write("temp\\200001010000000", String(20 * 1024, 'q'));   // an upload still queued
    TStringList in, out;
    in.Add(a);
    in.Add(b);
    out.Add(Tag0);
    out.Add(Tag1);
    TCEThread w(true, &in, &out, Folder(dir), "temp", "Dtmp.zip", 2, "pw", INT32_MAX);
    w.Start();
    WaitWithMessages(nullptr, 1500);
    EXPECT_FALSE(w.Finished());    // still waiting for the window to drain the queue
    w.Terminate();
    w.WaitFor();
    EXPECT_EQ(w.StatusOf(0), bsNotProcessed);
    EXPECT_EQ(w.StatusOf(1), bsNotProcessed);
}

TEST(BackupWorker, EmptyListCreatesTheQueueAndEnds) {
    TempDir dir;
    auto w = RunWorker(dir, {}, 2);
    EXPECT_TRUE(DirectoryExists(dir / "temp"));
    EXPECT_EQ(w->FileCount(), 0);
    EXPECT_EQ(w->StatusOf(0), bsNotProcessed);
}
