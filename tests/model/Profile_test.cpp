#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/Miscunit.h"
#include "model/backup.h"
#include "platform/DateUtils.h"
#include "tests/support/TempDir.h"

namespace {

using Strings = std::vector<String>;

Strings Names(const TStringList& l) {
    Strings s;
    for (int32_t i = 0; i < l.Count(); ++i) s.push_back(l[i]);
    return s;
}

void SetList(TStringList& l, const Strings& s) {
    l.Clear();
    for (const String& x : s) l.Add(x);
}

// A history as "path@tag" texts.
struct H { String path, tag; };
void SetHistory(CBuFileList& l, const std::vector<H>& hs) {
    l.Clear();
    for (const H& h : hs) {
        CBuFile f(h.path, 1, 1);
        f.SetVersion(h.tag);
        l.AddCopy(f, false);
    }
}
Strings Dump(const CBuFileList& l) {
    Strings s;
    for (int32_t i = 0; i < l.GetCount(); ++i) s.push_back(l.GetAt(i)->GetPath() + "@" + l.GetAt(i)->GetVersion());
    return s;
}

String DirsText(CBuDirList& l) {
    String s;
    for (int32_t i = 0; i < l.GetCount(); ++i) {
        CBuDir* d = l.GetAt(i);
        s += d->GetPath() + (d->GetRecurse() ? "+" : "") + "[";
        for (int32_t j = 0; j < d->GetFilterCount(); ++j) s += d->GetFilterName(j) + ",";
        s += "] ";
    }
    return s;
}

void SaveProfile(CBuProfile& p, const String& path) {
    CBuFiltList master;
    CFile ar(path);
    ASSERT_TRUE(ar.OpenForWrite());
    p.Save(ar, master);
}

}  // namespace

TEST(Profile, VersionTextsAreCheckedBeforeAnythingElse) {
    struct { const char* text; int format; bool convertError; } rows[] = {
        {"CBuProfile102", 102, false}, {"CBuProfile100", 100, false}, {"CBuProfile1029", 102, false},
        {"CBuProfile103", 103, false}, {"CBuProfile099", 99, false}, {"cBuProfile102", 0, false},
        {"CBUProfile102", 0, false}, {"XBuProfile102", 0, false}, {"", 0, false}, {"CBuProf", 0, false},
        {"CBuProfileabc", 0, true}, {"CBuProfile", 0, true}, {"CBuProfile1x2", 0, true},
    };
    TempDir dir;
    for (const auto& r : rows) {
        if (r.convertError) EXPECT_THROW(CBuProfile::ParseFormatVersion(r.text), EConvertError) << r.text;
        else EXPECT_EQ(CBuProfile::ParseFormatVersion(r.text), r.format) << r.text;
        // As a file: the version text, then an otherwise valid format-100 body.
        String t = r.text;
        String bytes = String(1, char(t.size())) + String(3, '\0') + t;
        if (r.format >= 101) bytes += String(4, '\0');   // empty description
        if (r.format == 102) bytes += String(1, '\0');   // no filters
        bytes += String(1, '\0') + String(1, '\0') + String(4, '\0');
        CBuProfile p;
        CFile ar(dir.Write("p.bup", bytes));
        ASSERT_TRUE(ar.OpenForRead());
        bool valid = r.format >= 100 && r.format <= 102 && !r.convertError;
        if (valid) {
            EXPECT_NO_THROW(p.Load(ar)) << r.text;
        } else if (r.convertError) {
            EXPECT_THROW(p.Load(ar), EConvertError) << r.text;
        } else {
            try {
                p.Load(ar);
                ADD_FAILURE() << r.text;
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Not a valid profile") << r.text;
            }
        }
        EXPECT_EQ(p.IsIncomplete(), !valid) << r.text;
    }
}

TEST(Profile, ATruncatedFileFailsAndIsNeverSavedOverAGoodOne) {
    TempDir dir;
    CBuProfile p;
    p.SetDescription("desc");
    p.GetDirs().AddPath("C:\\Data", true)->AddFilterName("All");
    p.GetFiles().Add("C:\\x.txt");
    CBuFile f("C:\\Data\\a", 5, 6);
    f.SetVersion("200301010000000");
    p.AddToHistory(f);
    String good = dir / "good.bup";
    SaveProfile(p, good);
    String bytes = ReadWholeFile(good);
    ASSERT_GT(bytes.size(), 40u);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        String path = dir.Write("cut.bup", bytes.substr(0, cut));
        CBuProfile q;
        EXPECT_FALSE(q.LoadFromFile(path)) << cut;
        EXPECT_TRUE(q.IsIncomplete()) << cut;
        // Whatever was read, it does not replace the good file.
        EXPECT_FALSE(q.SaveToFile(good, CBuFiltList())) << cut;
        CFile ar(good);
        ASSERT_TRUE(ar.OpenForWrite());
        EXPECT_THROW(q.Save(ar, CBuFiltList()), Exception);
    }
    EXPECT_EQ(ReadWholeFile(good), bytes);
    CBuProfile q;
    EXPECT_FALSE(q.LoadFromFile(dir / "missing.bup"));
    q.Clear();
    EXPECT_FALSE(q.IsIncomplete());
    ASSERT_TRUE(q.LoadFromFile(good));
    EXPECT_FALSE(q.IsIncomplete());
    EXPECT_EQ(q.GetDescription(), "desc");
    EXPECT_TRUE(q.SaveToFile(good, CBuFiltList()));
}

TEST(Profile, SaveRebuildsTheFilterCopiesFromTheMaster) {
    CBuFiltList master;
    for (const char* n : {"A", "B", "C"}) {
        CBuFilt* f = new CBuFilt(n);
        f->GetMaskList().Add(String("*.") + n);
        master.Add(f);
    }
    CBuProfile p;
    CBuDir* d1 = p.GetDirs().AddPath("C:\\one", false);
    d1->AddFilterName("B");
    d1->AddFilterName("A");
    CBuDir* d2 = p.GetDirs().AddPath("C:\\two", false);
    d2->AddFilterName("B");
    d2->AddFilterName("missing");
    p.RebuildFilters(master);
    // One copy per named filter, ordered by the last mention.
    ASSERT_EQ(p.GetFilters().GetCount(), 2);
    EXPECT_EQ(p.GetFilters().GetAt(0)->GetName(), "A");
    EXPECT_EQ(p.GetFilters().GetAt(1)->GetName(), "B");
    p.RebuildFilters(p.GetFilters());   // its own copies as the master: harmless
    EXPECT_EQ(p.GetFilters().GetCount(), 2);
}

TEST(Profile, VersionTagsTextsAndReadBack) {
    CBuFileList run;
    for (int i = 0; i < 11; ++i) run.AddCopy(CBuFile("C:\\f" + IntToStr(i), 0, 0), false);
    TDateTime at = EncodeDate(2003, 5, 17) + EncodeTime(9, 4, 7, 999);
    run.StampVersionsAt(at, nullptr);
    EXPECT_EQ(run.GetAt(0)->GetVersion(), "200305170904070");
    EXPECT_EQ(run.GetAt(1)->GetVersion(), "200305170904071");
    EXPECT_EQ(run.GetAt(10)->GetVersion(), "2003051709040710");
    EXPECT_DOUBLE_EQ(VersionToDateTime(run.GetAt(10)->GetVersion()), EncodeDate(2003, 5, 17) + EncodeTime(9, 4, 7, 0));
    EXPECT_EQ(VersionToText("200305171504070"), "2003 May 17 03:04 PM");
    EXPECT_EQ(VersionToText("200301010004000"), "2003 Jan 01 12:04 AM");
    for (const char* bad : {"2003051709040", "20030517090a07", "20031317090407", "20030230090407", "20030517240407",
                            "20030517096007", "", "x"})
        EXPECT_THROW(VersionToDateTime(bad), EConvertError) << bad;
}

TEST(Profile, TagsOfARunNeverRepeatOneOfTheHistory) {
    TDateTime at = EncodeDate(2010, 10, 31) + EncodeTime(2, 30, 0, 0);
    struct { Strings history; size_t run; const char* firstTag; } rows[] = {
        {{}, 3, "201010310230000"},
        {{"201010310229590", "201010310230010"}, 3, "201010310230000"},   // no clash
        {{"201010310230002"}, 3, "201010310230010"},                       // index 2 clashes
        {{"201010310230002"}, 2, "201010310230000"},                       // a shorter run does not
        {{"201010310230000", "201010310230011", "201010310230020"}, 2, "201010310230030"},
        {{"2010103102300010"}, 11, "201010310230010"},                     // the eleventh file's tag
    };
    for (const auto& r : rows) {
        CBuFileList history, run;
        for (const String& t : r.history) {
            CBuFile f("C:\\old", 0, 0);
            f.SetVersion(t);
            history.AddCopy(f, false);
        }
        for (size_t i = 0; i < r.run; ++i) run.AddCopy(CBuFile("C:\\n" + IntToStr(int64_t(i)), 0, 0), false);
        run.StampVersionsAt(at, &history);
        EXPECT_EQ(run.GetAt(0)->GetVersion(), r.firstTag);
        for (int32_t i = 0; i < run.GetCount(); ++i) EXPECT_EQ(history.IndexOfVersion(run.GetAt(i)->GetVersion()), -1);
    }
}

TEST(Profile, SyncHistoryOneWayAndTwoWay) {
    struct {
        const char* what;
        std::vector<H> ours, theirs;
        bool twoWay;
        Strings oursAfter, theirsAfter;
    } rows[] = {
        {"one-way: theirs gains every version it lacks",
         {{"C:\\a", "1"}, {"C:\\a", "2"}, {"C:\\b", "3"}}, {{"C:\\a", "1"}, {"C:\\c", "9"}}, false,
         {"C:\\a@1", "C:\\a@2", "C:\\b@3"}, {"C:\\a@1", "C:\\c@9", "C:\\a@2", "C:\\b@3"}},
        {"two-way: only versions of paths we do not know come in",
         {{"C:\\a", "1"}}, {{"C:\\a", "5"}, {"C:\\c", "9"}, {"C:\\c", "8"}}, true,
         {"C:\\a@1", "C:\\c@9"}, {"C:\\a@5", "C:\\c@9", "C:\\c@8", "C:\\a@1"}},
        {"unsafe paths stay out, both ways",
         {{"C:\\a\\..\\..\\x", "1"}, {"C:\\ok", "2"}}, {{"\\\\srv\\s\\f", "7"}, {"C:\\con", "6"}, {"C:\\a\x01", "5"}}, true,
         {"C:\\a\\..\\..\\x@1", "C:\\ok@2"}, {"\\\\srv\\s\\f@7", "C:\\con@6", "C:\\a\x01@5", "C:\\ok@2"}},
    };
    for (const auto& r : rows) {
        CBuProfile ours, theirs;
        SetHistory(ours.GetHistory(), r.ours);
        SetHistory(theirs.GetHistory(), r.theirs);
        ours.SyncHistory(theirs, r.twoWay);
        EXPECT_EQ(Dump(ours.GetHistory()), r.oursAfter) << r.what;
        EXPECT_EQ(Dump(theirs.GetHistory()), r.theirsAfter) << r.what;
    }
    CBuProfile self;
    SetHistory(self.GetHistory(), {{"C:\\a", "1"}});
    self.SyncHistory(self, true);
    EXPECT_EQ(Dump(self.GetHistory()), Strings{"C:\\a@1"});
}

TEST(Profile, PruneHistoryKeepsListedTagsIgnoringCase) {
    CBuProfile p;
    SetHistory(p.GetHistory(), {{"C:\\a", "20030101000000a"}, {"C:\\b", "2"}, {"C:\\a", "3"}, {"C:\\c", "4"}});
    TStringList listing;
    SetList(listing, {"20030101000000A", "4", "x"});
    p.PruneHistory(listing);
    EXPECT_EQ(Dump(p.GetHistory()), (Strings{"C:\\a@20030101000000a", "C:\\c@4"}));
    EXPECT_EQ(p.GetHistory().IndexOf("C:\\c"), 1);
}

TEST(Profile, SyncSelectionOneWayAndTwoWay) {
    struct {
        const char* what;
        Strings ourFiles, theirFiles;
        bool twoWay;
        Strings ourFilesAfter, theirFilesAfter;
        const char* ourDirsAfter;
        const char* theirDirsAfter;
    } rows[] = {
        {"one-way", {"C:\\x.txt", "C:\\Y.txt"}, {"c:\\y.TXT", "C:\\z.txt"}, false,
         {"C:\\x.txt", "C:\\Y.txt"}, {"c:\\y.TXT", "C:\\z.txt", "C:\\x.txt"},
         "C:\\A+[f,] C:\\B[g,] ", "C:\\A+[F,] C:\\C[h,] C:\\B[g,] "},
        {"two-way", {"C:\\x.txt"}, {"C:\\z.txt", "CON", "C:\\d\\.\\e", "D:\\nul.txt"}, true,
         {"C:\\x.txt", "C:\\z.txt"}, {"C:\\z.txt", "CON", "C:\\d\\.\\e", "D:\\nul.txt", "C:\\x.txt"},
         "C:\\A+[f,] C:\\B[g,] C:\\C[h,] ", "C:\\A+[F,] C:\\C[h,] C:\\B[g,] "},
    };
    const String logPath = GetProgramFolder() + "backup.log";
    for (const auto& r : rows) {
        const size_t logBefore = ReadWholeFile(logPath).size();
        CBuProfile ours, theirs;
        SetList(ours.GetFiles(), r.ourFiles);
        SetList(theirs.GetFiles(), r.theirFiles);
        ours.GetDirs().AddPath("C:\\A", true)->AddFilterName("f");
        ours.GetDirs().AddPath("C:\\B", false)->AddFilterName("g");
        theirs.GetDirs().AddPath("C:\\A", false)->AddFilterName("F");
        theirs.GetDirs().AddPath("C:\\C", false)->AddFilterName("h");
        theirs.GetDirs().AddPath("C:\\..\\evil", true);
        ours.SyncSelection(theirs, r.twoWay);
        EXPECT_EQ(Names(ours.GetFiles()), r.ourFilesAfter) << r.what;
        EXPECT_EQ(Names(theirs.GetFiles()), r.theirFilesAfter) << r.what;
        EXPECT_EQ(DirsText(ours.GetDirs()), r.ourDirsAfter) << r.what;
        // Every path refused on its way is named in the log.
        const String logged = ReadWholeFile(logPath).substr(logBefore);
        if (r.twoWay) {
            for (const char* refused : {"C:\\..\\evil", "CON", "C:\\d\\.\\e", "D:\\nul.txt"})
                EXPECT_NE(logged.find(String("Internal Error : Path left out of the profile merge: ") + refused + "\r\n"),
                          String::npos) << refused;
        }
        // Their own unsafe entry stays theirs; it only never travels.
        theirs.GetDirs().Remove("C:\\..\\evil");
        EXPECT_EQ(DirsText(theirs.GetDirs()), r.theirDirsAfter) << r.what;
    }
}

TEST(Profile, SafeProfilePaths) {
    struct { const char* path; bool safe; } rows[] = {
        {"C:\\Data\\a.txt", true}, {"d:\\x", true}, {"C:", true}, {"C:\\a b\\c.d.e", true},
        {"C:\\", false}, {"C:x", false}, {"\\\\srv\\share\\x", false}, {"\\\\?\\C:\\x", false},
        {"C:\\a\\..\\b", false}, {"C:\\.\\b", false}, {"C:\\a\\\\b", false}, {"C:\\a\\", false},
        {"C:\\CON", false}, {"C:\\x\\nul.txt", false}, {"C:\\com1", false}, {"C:\\LPT9.log", false},
        {"C:\\console", true}, {"C:\\com10", true}, {"C:\\a\tb", false}, {"C:\\a:stream", false},
        {"C:\\com\xb2", false}, {"C:\\x\\LPT\xb9.txt", false},
        {"C:\\a/b", false}, {"C:\\a*", false}, {"1:\\x", false}, {"", false}, {"relative\\x", false},
    };
    for (const auto& r : rows) EXPECT_EQ(IsSafeProfilePath(r.path), r.safe) << r.path;
}

TEST(Profile, CopySelectionAndSingleFileTests) {
    CBuProfile a, b;
    b.GetDirs().AddPath("C:\\B", true);
    b.GetFiles().Add("D:\\x.txt");
    b.GetFilters().AddCopy(CBuFilt("F"));
    a.SetDescription("keep");
    a.GetFiles().Add("C:\\gone.txt");
    SetHistory(a.GetHistory(), {{"C:\\a", "1"}});
    a.CopySelectionFrom(b);
    EXPECT_EQ(DirsText(a.GetDirs()), "C:\\B+[] ");
    EXPECT_EQ(Names(a.GetFiles()), Strings{"D:\\x.txt"});
    EXPECT_EQ(a.GetFilters().GetCount(), 1);
    EXPECT_EQ(a.GetDescription(), "keep");
    EXPECT_EQ(a.GetHistory().GetCount(), 1);
    a.CopySelectionFrom(a);
    EXPECT_EQ(Names(a.GetFiles()), Strings{"D:\\x.txt"});
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_TRUE(a.HasFileInDriveRoot("D:"));
    a.GetFiles().Clear();
    a.GetFiles().Add("D:\\Sub\\x.txt");
    EXPECT_FALSE(a.HasFileInDriveRoot("D:"));
    EXPECT_TRUE(a.HasFileInFolder("D:\\Sub"));
    EXPECT_FALSE(a.HasFileInFolder("D:\\Su"));
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetDescription(), "");
}

// The look-up by folder is made from the single files once and made again after any change.
TEST(Profile, FolderLookUpFollowsEveryChangeOfTheSingleFiles) {
    const struct {
        const char* what;
        std::function<void(TStringList&)> change;
        const char* folder;
        bool holds;
    } cases[] = {
        {"added", [](TStringList& f) { f.Add("D:\\New\\n.txt"); }, "D:\\New", true},
        {"inserted", [](TStringList& f) { f.Insert(0, "D:\\New\\n.txt"); }, "D:\\New", true},
        {"deleted", [](TStringList& f) { f.Delete(0); }, "D:\\A", false},
        {"replaced", [](TStringList& f) { f.Put(1, "D:\\New\\n.txt"); }, "D:\\B", false},
        {"emptied", [](TStringList& f) { f.Clear(); }, "D:\\A", false},
        {"assigned", [](TStringList& f) {
             TStringList other;
             other.Add("D:\\New\\n.txt");
             f = other;
         }, "D:\\New", true},
        {"taken over", [](TStringList& f) {
             TStringList other;
             other.Add("D:\\New\\n.txt");
             f.Assign(other);
         }, "D:\\A", false},
        {"read", [](TStringList& f) { f.SetText("D:\\New\\n.txt\r\n"); }, "D:\\New", true},
    };
    for (const auto& c : cases) {
        CBuProfile p;
        p.GetFiles().Add("D:\\A\\1.txt");
        p.GetFiles().Add("D:\\B\\2.txt");
        ASSERT_TRUE(p.HasFileInFolder("D:\\A")) << c.what;
        ASSERT_FALSE(p.HasFileInFolder("D:\\New")) << c.what;
        c.change(p.GetFiles());
        EXPECT_EQ(p.HasFileInFolder(c.folder), c.holds) << c.what;
    }
}

TEST(Folders, SynchronizeAddAndMergeRules) {
    CBuDir a("C:\\A", false), b("C:\\A", true);
    a.AddFilterName("x");
    b.AddFilterName("X");
    b.AddFilterName("y");
    a.Synchronize(b, true);   // only the other had Recurse: both have it now
    EXPECT_TRUE(a.GetRecurse());
    EXPECT_TRUE(b.GetRecurse());
    EXPECT_EQ(Names(a.GetFilterNames()), (Strings{"x", "y"}));
    CBuDir c("C:\\C", false);
    try {
        a.Synchronize(c, false);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Directories to be synchronized have to have the same name");
    }
    CBuDir one("C:\\A", false);
    one.Synchronize(a, false);   // one-way never clears a flag or removes a name
    EXPECT_TRUE(a.GetRecurse());

    CBuDirList l;
    l.AddPath("C:\\A", false);
    l.AddPath("C:\\B", false);
    l.AddPath("C:\\A", true);
    EXPECT_EQ(DirsText(l), "C:\\B[] C:\\A+[] ");
    l.Add(l.GetAt(0));   // its own element: moved, not deleted
    EXPECT_EQ(DirsText(l), "C:\\A+[] C:\\B[] ");
    l.CopyFrom(l);
    EXPECT_EQ(l.GetCount(), 2);
    EXPECT_FALSE(l.RemoveAt(-1));
    EXPECT_THROW(l.RemoveAt(5), EListError);

    TStringList first, second;
    SetList(first, {"a", "b"});
    SetList(second, {"B", "c"});
    MergeStringLists(first, second, true);
    EXPECT_EQ(Names(first), (Strings{"a", "b", "c"}));
    EXPECT_EQ(Names(second), (Strings{"B", "c", "a"}));
}
