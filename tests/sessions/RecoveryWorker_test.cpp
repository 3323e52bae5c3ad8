#include <gtest/gtest.h>

#include "engine/zip/AzZipKit.h"
#include "model/Gvariables.h"
#include "model/backup.h"
#include "platform/Classes.h"
#include "platform/FileSearch.h"
#include "platform/SyncObjs.h"
#include "sessions/CEThread.h"
#include "sessions/RCEThreadUnit.h"
#include "tests/support/TempDir.h"

namespace {
const char* const Tag = "200305170904070";

String Folder(const TempDir& dir) { return ExcludeTrailingBackslash(dir.Path()); }

// The archive the backup worker makes of source at level, copied to target.
void MakeArchive(const TempDir& dir, const String& source, int32_t level, const String& key, const String& target) {
    TStringList in, out;
    in.Add(source);
    out.Add(Tag);
    TCEThread w(true, &in, &out, Folder(dir), "bk", "Dtmp.zip", level, key, 0);
    w.Start();
    w.WaitFor();
    ASSERT_EQ(w.StatusOf(0), bsOk);
    ASSERT_TRUE(RenameFile(w.OutputPath(0), target));
}

// Runs a recovery worker until the Archives folder is empty, then stops it.
int32_t Recover(const TempDir& dir, int32_t level, const String& key, const String& restorePath,
                const String& alt = "", bool* elsewhere = nullptr, bool zipHeldElsewhere = false) {
    TStringList paths, names;
    paths.Add(restorePath);
    names.Add(Tag);
    TRCEThread w(true, "Rtmp.zip", level, key, 50, Folder(dir), alt, true, &paths, &names);
    w.Start();
    for (int i = 0; i < 200 && FileExists(dir / (String("Archives\\") + Tag)); ++i) WaitWithMessages(nullptr, 50);
    WaitWithMessages(nullptr, 200);
    w.Terminate();
    w.WaitFor();
    if (elsewhere) *elsewhere = w.FRestoredElsewhere;
    if (!zipHeldElsewhere) {
        EXPECT_FALSE(FileExists(w.TempZipPath()));
    }
    return w.StatusByName(Tag);
}

struct Dirs {
    TempDir dir;
    String home, src, queued;
    Dirs() {
        CreateDir(dir / "Archives");
        CreateDir(dir / "temp");
        CreateDir(dir / "home");
        home = dir / "home";
        src = dir.Write("orig.txt", "the original content\r\n" + String(3000, 'z'));
        queued = dir / (String("Archives\\") + Tag);
    }
};
}  // namespace

TEST(RecoveryWorker, RestoresEachLevelIntoTheOwnFolderReplacingTheFile) {
    for (int32_t level : {0, 1, 2}) {
        Dirs d;
        MakeArchive(d.dir, d.src, level, "k", d.queued);
        const String target = d.home + "\\orig.txt";
        d.dir.Write("home\\orig.txt", "older");
        bool elsewhere = true;
        EXPECT_EQ(Recover(d.dir, level, "k", target, "", &elsewhere), rsOk) << level;
        EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(d.src)) << level;
        EXPECT_EQ(FileAge(target), FileAge(d.src)) << level;
        EXPECT_FALSE(elsewhere);
        EXPECT_FALSE(FileExists(d.queued)) << level;
    }
}

TEST(RecoveryWorker, DamagedArchivesFailAndLeaveTheExistingFile) {
    struct Case {
        const char* what;
        int32_t expectedA, expectedB;   // either is right: which layer notices first
    } cases[] = {
        {"wrong password", rsDecryptionFailed, rsDecompressionFailed},
        {"flipped byte", rsDecryptionFailed, rsDecompressionFailed},
        {"truncated", rsDecryptionFailed, rsDecompressionFailed},
        {"two entries", rsDecompressionFailed, rsDecompressionFailed},
        {"empty archive", rsDecompressionFailed, rsDecompressionFailed},
        {"not a zip at level 0", rsDecryptionFailed, rsDecompressionFailed},
    };
    for (const Case& c : cases) {
        Dirs d;
        const String what = c.what;
        int32_t level = 2;
        if (what == "two entries" || what == "empty archive" || what == "not a zip at level 0") level = 0;
        if (what == "two entries" || what == "empty archive") {
            TAzZipKit kit(nullptr);
            kit.SetFileName(d.queued);
            if (what == "two entries") {
                kit.AddFiles(d.src, 0);
                kit.AddFiles(d.dir.Write("second.txt", "2"), 0);
            }
            kit.Save();
            kit.SetFileName("");
        } else if (what == "not a zip at level 0") {
            d.dir.Write(String("Archives\\") + Tag, "this is no archive at all");
        } else {
            MakeArchive(d.dir, d.src, 2, "right", d.queued);
            String bytes = ReadWholeFile(d.queued);
            if (what == "flipped byte") bytes[bytes.size() / 2] ^= 0x55;
            if (what == "truncated") bytes.resize(bytes.size() - 40);
            TFileStream f(d.queued, fmCreate);
            f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        const String target = d.dir.Write("home\\orig.txt", "the file already there");
        const int32_t got = Recover(d.dir, level, what == "wrong password" ? "wrong" : "right", target);
        EXPECT_TRUE(got == c.expectedA || got == c.expectedB) << c.what << " gave " << got;
        EXPECT_EQ(ReadWholeFile(target), "the file already there") << c.what;
        EXPECT_FALSE(FileExists(d.queued)) << c.what;
        EXPECT_FALSE(FileExists(d.home + "\\" + TRCEThread::StagingName("orig.txt"))) << c.what;
    }
}

// Every move and rename is checked: one that fails is the file's failure,
// and never restores something else, nor reports a file that is not there.
TEST(RecoveryWorker, AMoveOrRenameThatFailsIsTheFilesFailure) {
    struct Case {
        const char* what;
        int32_t level;
        bool alternate;
        int32_t expected;
    } cases[] = {
        // A stale Rtmp.zip another program reads (sharing all but its
        // deletion) holds an older archive of the file: the level-0 move
        // into its place fails, and that archive must not be restored.
        {"level-0 move onto a held leftover", 0, false, rsDecryptionFailed},
        {"restored name taken by a folder", 1, true, rsDecompressionFailed},
        {"file in its own folder held by a reader", 1, false, rsDecompressionFailed},
    };
    for (const Case& c : cases) {
        Dirs d;
        const String what = c.what;
        const String alt = c.alternate ? d.dir / "alt" : String();
        const String target = d.home + "\\orig.txt";
        const String placed = c.alternate ? alt + target.substr(2) : target;
        std::unique_ptr<TFileStream> reader;
        if (what == "level-0 move onto a held leftover") {
            const String old = d.dir.Write("older.txt", "an older version");
            MakeArchive(d.dir, old, 0, "k", d.dir / "temp\\Rtmp.zip");
            reader = std::make_unique<TFileStream>(d.dir / "temp\\Rtmp.zip", fmOpenRead | fmShareDenyNone);
        }
        MakeArchive(d.dir, d.src, c.level, "k", d.queued);
        if (what == "restored name taken by a folder") ForceFolderPath(placed);
        if (what != "restored name taken by a folder") d.dir.Write("home\\orig.txt", "the file already there");
        if (what == "file in its own folder held by a reader")
            reader = std::make_unique<TFileStream>(target, fmOpenRead | fmShareDenyNone);

        EXPECT_EQ(Recover(d.dir, c.level, "k", target, alt, nullptr, reader != nullptr), c.expected) << c.what;
        reader.reset();
        EXPECT_FALSE(FileExists(d.queued)) << c.what;
        if (what == "restored name taken by a folder") {
            EXPECT_TRUE(DirectoryExists(placed)) << c.what;
        } else {
            EXPECT_EQ(ReadWholeFile(target), "the file already there") << c.what;
        }
        EXPECT_FALSE(FileExists(ExtractFilePath(placed) + TRCEThread::StagingName("orig.txt"))) << c.what;
    }
}

// Whatever the restored name meets in its own folder, the complete file ends
// up there with its date and attributes, and nothing of the staging is left.
TEST(RecoveryWorker, PlacesTheFileOverWhateverIsThere) {
    struct Case {
        const char* what;
        bool existing, existingReadOnly, sourceReadOnly, leftover;
    } cases[] = {
        {"a new file", false, false, false, false},
        {"over a file", true, false, false, false},
        {"over a read-only file", true, true, false, false},
        {"a read-only file over a file", true, false, true, false},
        {"a read-only new file", false, false, true, false},
        {"past a read-only leftover of a crashed run", true, false, false, true},
    };
    for (const Case& c : cases) {
        Dirs d;
        const String target = d.home + "\\orig.txt";
        if (c.sourceReadOnly) FileSetAttr(d.src, faReadOnly);
        MakeArchive(d.dir, d.src, 2, "k", d.queued);
        if (c.existing) d.dir.Write("home\\orig.txt", "the older copy");
        if (c.existingReadOnly) FileSetAttr(target, faReadOnly);
        if (c.leftover) {
            const String left = d.dir.Write(String("home\\") + TRCEThread::StagingName("orig.txt"), "half");
            FileSetAttr(left, faReadOnly | faHidden);
        }
        EXPECT_EQ(Recover(d.dir, 2, "k", target), rsOk) << c.what;
        EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(d.src)) << c.what;
        EXPECT_EQ(FileAge(target), FileAge(d.src)) << c.what;
        EXPECT_EQ(FileGetAttr(target) & faReadOnly, c.sourceReadOnly ? faReadOnly : 0) << c.what;
        TStringList left;
        TSearchRec rec;
        if (FindFirst(d.home + "\\*", faAnyFile, rec) == 0) {
            do
                if (!(rec.Attr & faDirectory)) left.Add(rec.Name);
            while (FindNext(rec) == 0);
            FindClose(rec);
        }
        EXPECT_EQ(left.Count(), 1) << c.what;
        EXPECT_EQ(left.Count() ? left[0] : String(), "orig.txt") << c.what;
    }
}

TEST(RecoveryWorker, AlternateAndFallbackFolders) {
    Dirs d;
    const String alt = d.dir / "alt";
    // Alternate folder: path less drive below it, older copies numbered.
    const String restore = d.home + "\\sub\\orig.txt";
    const String below = alt + restore.substr(2);
    for (int n = 0; n < 3; ++n) {
        MakeArchive(d.dir, d.src, 1, "k", d.queued);
        EXPECT_EQ(Recover(d.dir, 1, "k", restore, alt), rsOk);
    }
    const String folder = ExtractFilePath(below);
    EXPECT_EQ(ReadWholeFile(below), ReadWholeFile(d.src));
    EXPECT_TRUE(FileExists(folder + "orig.000"));
    EXPECT_TRUE(FileExists(folder + "orig.001"));
    EXPECT_FALSE(FileExists(folder + "orig.002"));
    // A drive that does not answer: below the program's Recovered Files.
    MakeArchive(d.dir, d.src, 1, "k", d.queued);
    bool elsewhere = false;
    EXPECT_EQ(Recover(d.dir, 1, "k", "Y:\\Docs\\Letters\\a.txt", "", &elsewhere), rsOk);
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(ReadWholeFile(d.dir / "Recovered Files\\Docs\\Letters\\a.txt"), ReadWholeFile(d.src));
}

TEST(RecoveryWorker, RestoreFolderRules) {
    TStringList none;
    TRCEThread alt(true, "Rtmp.zip", 2, "", 10, "C:\\Prog", "D:\\Old", true, &none, &none);
    TRCEThread flat(true, "Rtmp.zip", 2, "", 10, "C:\\Prog", "D:\\Old\\", false, &none, &none);
    TRCEThread gone(true, "Rtmp.zip", 2, "", 10, "C:\\Prog", "", true, &none, &none);
    struct Case {
        TRCEThread* worker;
        const char* path;
        const char* folder;
        bool elsewhere;
    } cases[] = {
        {&alt, "E:\\Docs\\Letters\\a.txt", "D:\\Old\\Docs\\Letters", false},
        {&alt, "E:\\a.txt", "D:\\Old", false},
        {&flat, "E:\\Docs\\Letters\\a.txt", "D:\\Old", false},
        {&gone, "Y:\\Docs\\README", "C:\\Prog\\Recovered Files\\Docs", true},
        {&gone, "Y:\\a.txt", "C:\\Prog\\Recovered Files", true},
    };
    for (const Case& c : cases) {
        bool elsewhere = !c.elsewhere;
        EXPECT_EQ(c.worker->RestoreFolder(c.path, elsewhere), c.folder) << c.path;
        EXPECT_EQ(elsewhere, c.elsewhere) << c.path;
    }
}

TEST(RecoveryWorker, OlderCopyNames) {
    TempDir dir;
    struct Case {
        const char* existing;
        const char* expected;
    } cases[] = {{"report.doc", "report.000"}, {"README", "README.000"}};
    for (const Case& c : cases) {
        dir.Write(c.existing, "x");
        EXPECT_TRUE(TRCEThread::KeepOlderCopy(dir.Path(), c.existing));
        EXPECT_TRUE(FileExists(dir / c.expected)) << c.existing;
        EXPECT_FALSE(FileExists(dir / c.existing));
    }
    dir.Write("report.doc", "y");
    EXPECT_TRUE(TRCEThread::KeepOlderCopy(dir.Path(), "report.doc"));
    EXPECT_TRUE(FileExists(dir / "report.001"));
}

TEST(RecoveryWorker, StrayFilesNeverHoldTheQueueAndAHeldArchiveIsLeftAlone) {
    Dirs d;
    d.dir.Write("Archives\\notes.txt", "stray");
    d.dir.Write("Archives\\200305170904079", "a tag nobody chose");
    MakeArchive(d.dir, d.src, 2, "k", d.queued);
    std::unique_ptr<TFileStream> download = std::make_unique<TFileStream>(d.queued, fmOpenRead | fmShareDenyNone);
    TStringList paths, names;
    paths.Add(d.home + "\\orig.txt");
    names.Add(Tag);
    TRCEThread w(true, "Rtmp.zip", 2, "k", 50, Folder(d.dir), "", true, &paths, &names);
    w.Start();
    WaitWithMessages(nullptr, 1500);
    EXPECT_FALSE(FileExists(d.dir / "Archives\\notes.txt"));
    EXPECT_FALSE(FileExists(d.dir / "Archives\\200305170904079"));
    EXPECT_TRUE(FileExists(d.queued));     // still being "downloaded": not touched
    w.Terminate();
    w.WaitFor();
    EXPECT_EQ(w.StatusByName(Tag), rsNotProcessed);
    EXPECT_EQ(w.StatusByName("200305170904079"), rsUnknownError);
    download.reset();
    EXPECT_TRUE(FileExists(d.queued));
    EXPECT_FALSE(FileExists(d.home + "\\orig.txt"));
}

// Restore paths come from a profile copy other machines write. Those that
// would lead outside the restore folder never pass the model's merge, and
// the worker refuses them should one reach it.
TEST(RecoveryWorker, RestorePathsNeverLeaveTheRestoreFolder) {
    const char* const unsafe[] = {"E:\\Docs\\..\\..\\escape.txt", "E:\\Docs\\CON", "\\\\host\\share\\x.txt",
                                  "Docs\\relative.txt", "E:\\Docs\\a:stream", "E:\\Docs\\a\r\nforged log line"};
    CBuProfile local, server;
    int32_t n = 0;
    for (const char* path : unsafe) {
        CBuFile f(path, 1, 1);
        f.SetVersion("2003051709040" + IntToStr(10 + n++));
        server.GetHistory().AddCopy(f, false);
    }
    CBuFile good("E:\\Docs\\fine.txt", 1, 1);
    good.SetVersion(Tag);
    server.GetHistory().AddCopy(good, false);
    local.SyncHistory(server, true);
    ASSERT_EQ(local.GetHistory().GetCount(), 1);
    EXPECT_EQ(local.GetHistory().GetAt(0)->GetPath(), "E:\\Docs\\fine.txt");

    for (const char* path : unsafe) {
        Dirs d;
        MakeArchive(d.dir, d.src, 1, "k", d.queued);
        const String alt = d.dir / "alt\\inner";
        EXPECT_EQ(Recover(d.dir, 1, "k", path, alt), rsPathRefused) << path;
        EXPECT_FALSE(FileExists(d.queued)) << path;
        // Nothing was written anywhere below the test folder but the queue's work.
        EXPECT_FALSE(FileExists(d.dir / "escape.txt")) << path;
        EXPECT_FALSE(FileExists(d.dir / "alt\\escape.txt")) << path;
        EXPECT_FALSE(DirectoryExists(alt)) << path;
        // The refusal names the path on one line, its control characters made harmless.
        String named = path;
        for (char& c : named)
            if (c == '\r' || c == '\n') c = '?';
        EXPECT_NE(ReadWholeFile(d.dir / "backup.log").find("refused the restore path \"" + named + "\""), String::npos)
            << path;
    }
}
