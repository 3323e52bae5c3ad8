// Run by ChangedFiles_test.py, which prepares a drive that does not answer, a
// tree with a link back to its root and a tree of names outside the code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/backup.h"
#include "platform/DateUtils.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/TempDir.h"

namespace {

using Strings = std::vector<String>;

using driver::Env;

CBuFilt* Filter(const String& name, const Strings& masks) {
    CBuFilt* f = new CBuFilt(name);
    for (const String& m : masks) f->GetMaskList().Add(m);
    return f;
}

// Paths below root, in list order.
Strings Rel(const CBuFileList& l, const String& root) {
    Strings s;
    for (int32_t i = 0; i < l.GetCount(); ++i) s.push_back(l.GetAt(i)->GetPath().substr(root.size()));
    return s;
}

Strings Sorted(Strings s) {
    std::sort(s.begin(), s.end());
    return s;
}

Strings Names(const TStringList& l) {
    Strings s;
    for (int32_t i = 0; i < l.Count(); ++i) s.push_back(l[i]);
    return s;
}

const int32_t kDay1 = static_cast<int32_t>((23u << 25) | (5u << 21) | (17u << 16) | (9u << 11));
const int32_t kDay2 = kDay1 + (1 << 16);

void Touch(const String& path, const String& bytes, int32_t dosTime) {
    {
        TFileStream f(path, fmCreate);
        f.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    ASSERT_TRUE(FileSetDate(path, dosTime));
}

TDateTime FixedClock() { return EncodeDate(2003, 5, 17) + EncodeTime(9, 4, 7, 0); }

class ChangedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Dir.Path();
        for (const char* d : {"Data", "Data\\Sub", "Data\\Sub\\Deep", "Other"}) ASSERT_TRUE(CreateDir(Root + d));
        for (const char* f : {"Data\\a.txt", "Data\\b.doc", "Data\\Sub\\c.txt", "Data\\Sub\\Deep\\d.txt", "Other\\e.txt"})
            Touch(Root + f, "12345", kDay1);
        Master.Add(Filter("Txt", {"*.txt"}));
        Master.Add(Filter("All", {"*.*"}));
        Master.Add(Filter("Doc", {"*.doc"}));
        Prof.GetDirs().AddPath(Root + "Data", true)->AddFilterName("Txt");
        Prof.GetDirs().AddPath(Root + "Data\\Sub", false)->AddFilterName("All");
        Prof.GetDirs().AddPath(Root + "Other", false);
        Prof.GetFiles().Add(Root + "Other\\e.txt");
        Prof.GetFiles().Add(Root + "Data\\a.txt");
        SetClock(FixedClock);
    }
    void TearDown() override { SetClock(nullptr); }

    Strings Run(bool onlyChanged) {
        L1.Clear(); L2.Clear(); L3.Clear(); L4.Clear();
        return Rel(Prof.BuildChangedList(onlyChanged, Master, L1, L2, L3, L4), Root);
    }
    void RecordAll() {
        CBuFileList& c = Prof.GetChangedFiles();
        for (int32_t i = 0; i < c.GetCount(); ++i) Prof.AddToHistory(*c.GetAt(i));
    }

    TempDir Dir;
    String Root;
    CBuFiltList Master;
    CBuProfile Prof;
    TStringList L1, L2, L3, L4;
};

}  // namespace

TEST_F(ChangedFiles, FoldersFromLastToFirstThenSingleFilesEachFileOnce) {
    // Other has no filter: nothing. Data\Sub alone, then Data's tree meets
    // c.txt again; the single files a.txt and e.txt: e.txt only.
    EXPECT_EQ(Run(true), (Strings{"Data\\Sub\\c.txt", "Data\\a.txt", "Data\\Sub\\Deep\\d.txt", "Other\\e.txt"}));
    CBuFileList& c = Prof.GetChangedFiles();
    EXPECT_EQ(c.GetAt(0)->GetTime(), kDay1);
    EXPECT_EQ(c.GetAt(0)->GetSize(), 5);
    EXPECT_EQ(c.GetAt(0)->GetVersion(), "200305170904070");
    EXPECT_EQ(c.GetAt(3)->GetVersion(), "200305170904073");
    EXPECT_TRUE(L1.Count() + L2.Count() + L3.Count() + L4.Count() == 0);
    // Data without recursion: its own *.txt only.
    Prof.GetDirs().Find(Root + "Data")->SetRecurse(false);
    EXPECT_EQ(Run(true), (Strings{"Data\\Sub\\c.txt", "Data\\a.txt", "Other\\e.txt"}));
    Prof.GetDirs().Find(Root + "Data")->AddFilterName("Doc");
    EXPECT_EQ(Sorted(Run(true)), Sorted({"Data\\Sub\\c.txt", "Data\\a.txt", "Data\\b.doc", "Other\\e.txt"}));
}

TEST_F(ChangedFiles, AgainstTheHistory) {
    Run(true);
    RecordAll();
    EXPECT_EQ(Run(true), Strings{});                       // nothing changed: no entry, no tag
    EXPECT_EQ(Run(false).size(), 4u);                      // without the flag: everything

    Touch(Root + "Data\\a.txt", "12345", kDay2);           // time changed
    Touch(Root + "Data\\Sub\\c.txt", "123456", kDay1);     // size changed
    Touch(Root + "Data\\new.txt", "1", kDay1);             // new
    EXPECT_EQ(Sorted(Run(true)), Sorted({"Data\\Sub\\c.txt", "Data\\a.txt", "Data\\new.txt"}));
    RecordAll();
    // Back to an old version: it is in the history, so unchanged.
    Touch(Root + "Data\\a.txt", "12345", kDay1);
    EXPECT_EQ(Run(true), Strings{});
    // The run's tags never repeat the history's, whatever the clock says.
    Touch(Root + "Data\\a.txt", "1234567", kDay1);
    Run(true);
    ASSERT_EQ(Prof.GetChangedFiles().GetCount(), 1);
    EXPECT_EQ(Prof.GetChangedFiles().GetAt(0)->GetVersion(), "200305170904090");
}

TEST_F(ChangedFiles, MissingFoldersAndFilesGoToTheirLists) {
    Prof.GetDirs().AddPath(Root + "NoSuchDir", true)->AddFilterName("All");
    Prof.GetFiles().Add(Root + "missing.txt");
    Prof.GetFiles().Add(Root + "Data");   // a folder is not a single file
    String gone = Env("QV_GONE_DRIVE");
    if (!gone.empty()) {
        Prof.GetDirs().AddPath(gone + "\\Gone", true);
        Prof.GetFiles().Add(gone + "\\gone.txt");
    }
    Run(true);
    EXPECT_EQ(Names(L3), Strings{Root + "NoSuchDir"});
    EXPECT_EQ(Names(L4), (Strings{Root + "Data", Root + "missing.txt"}));
    if (gone.empty()) {
        ADD_FAILURE() << "no drive letter was free for the vanished drive";
    } else {
        EXPECT_EQ(Names(L1), Strings{gone + "\\Gone"});
        EXPECT_EQ(Names(L2), Strings{gone + "\\gone.txt"});
    }
    // The lists are appended to, never cleared; the summary passes one list as all four.
    TStringList all;
    Prof.BuildChangedList(false, Master, all, all, all, all);
    EXPECT_EQ(all.Count(), gone.empty() ? 3 : 5);
}

TEST_F(ChangedFiles, InclusionTestOfTheEditor) {
    CBuDir* data = Prof.GetDirs().Find(Root + "Data");
    CBuDir* sub = Prof.GetDirs().Find(Root + "Data\\Sub");
    EXPECT_TRUE(data->Includes(Master, Root + "Data\\Sub\\Deep\\d.txt"));
    EXPECT_FALSE(data->Includes(Master, Root + "Data\\b.doc"));
    EXPECT_FALSE(sub->Includes(Master, Root + "Data\\Sub\\Deep\\d.txt"));   // no recursion
    EXPECT_TRUE(sub->Includes(Master, Root + "Data\\Sub\\c.txt"));
    EXPECT_FALSE(sub->Includes(Master, Root + "Data\\Sub\\C.TXT.bak"));
    CBuDir prefix(Root + "Dat", true);
    prefix.AddFilterName("All");
    EXPECT_FALSE(prefix.Includes(Master, Root + "Data\\a.txt"));   // Dat is not Data
    EXPECT_TRUE(Prof.GetDirs().Includes(Master, Root + "Data\\Sub\\c.txt"));
    EXPECT_FALSE(Prof.GetDirs().Includes(Master, Root + "Other\\e.txt"));   // no filter
    CBuMask m("*.TXT");
    EXPECT_TRUE(m.Matches(Root + "Data\\a.txt"));   // the search's own wildcard rules
    EXPECT_FALSE(CBuMask("*.txt").Matches(Root + "Data\\A.txt"));   // the name compares exactly
}

TEST_F(ChangedFiles, HiddenAndSystemEntriesAreListed) {
    ASSERT_TRUE(FileSetAttr(Root + "Data\\a.txt", 0x02 | 0x04));
    ASSERT_TRUE(FileSetAttr(Root + "Data\\Sub", 0x10 | 0x02));
    EXPECT_EQ(Run(true), (Strings{"Data\\Sub\\c.txt", "Data\\a.txt", "Data\\Sub\\Deep\\d.txt", "Other\\e.txt"}));
}

TEST(FolderWalk, ALinkBackToTheWalkIsNotEnteredAgain) {
    String tree = Env("QV_LOOP_TREE");
    if (tree.empty()) GTEST_SKIP() << "run by ChangedFiles_test.py";
    CBuMaskList masks;
    masks.Add("*.*");
    CBuFileList files;
    files.AddFolder(masks, true, tree, true);
    EXPECT_EQ(Sorted(Rel(files, tree)), Sorted({"\\f.txt", "\\sub\\g.txt", "\\link2\\g.txt"}));
}

// A character the code page lacks stands as "?", never as a look-alike that names another file;
// a folder of such a name cannot be entered and is listed itself. Through both searches: the
// folder's own listing ("*.*") and a mask of its own. Two names with the same mark are two
// files, each listed once however many searches find them.
TEST(FolderWalk, NamesOutsideTheCodePageAreMarkedNotAliased) {
    String tree = Env("QV_WIDE_TREE");
    if (tree.empty()) GTEST_SKIP() << "run by ChangedFiles_test.py";
    CBuMaskList masks;
    masks.Add("*.txt");
    masks.Add("*.*");
    CBuFileList files;
    files.AddFolder(masks, true, tree, true);
    EXPECT_EQ(Sorted(Rel(files, tree)),
              Sorted({"\\a.txt", "\\caf\xe9.txt", "\\?.txt", "\\?.txt", "\\???.txt", "\\??"}));
    const CBuFile* a = files.Find(tree + "\\a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSize(), 6);   // its own size, not its look-alike's
}
