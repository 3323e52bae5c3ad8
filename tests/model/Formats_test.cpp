// Run by Formats_test.py, which writes the fixtures into QV_FIX and reads what
// these tests write into QV_OUT.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/backup.h"

namespace {
String Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? String(v) : String();
}
#define NEED_FIXTURES()                                           \
    if (Env("QV_FIX").empty()) GTEST_SKIP() << "run by Formats_test.py"
}  // namespace

TEST(Formats, DefaultsAndEmptyEncodingsAreWritten) {
    NEED_FIXTURES();
    String out = Env("QV_OUT");
    CBuFiltList filters;
    filters.LoadMasterList();   // no filt.list beside the test program: the default
    ASSERT_EQ(filters.GetCount(), 1);
    EXPECT_TRUE(SaveObjectToFile(out + "default_filt.list", filters));
    CBuMaskList masks;
    masks.LoadMasterList();
    EXPECT_TRUE(SaveObjectToFile(out + "default_mask.list", masks));
    CBuMaskList empty;
    EXPECT_TRUE(SaveObjectToFile(out + "empty_masks.list", empty));
    CBuDir dir;
    EXPECT_TRUE(SaveObjectToFile(out + "empty_dir.bin", dir));
}

TEST(Formats, FilterAndMaskListsReadAndWriteBack) {
    NEED_FIXTURES();
    CBuFiltList filters;
    ASSERT_TRUE(LoadObjectFromFile(Env("QV_FIX") + "filters.list", filters));
    ASSERT_EQ(filters.GetCount(), 3);
    EXPECT_EQ(filters.GetAt(0)->GetName(), "Docs");
    EXPECT_EQ(filters.GetAt(0)->GetMaskList().ToText(), "*.doc; *.txt; ");
    EXPECT_EQ(filters.GetAt(1)->GetMaskList().ToText(), "*.jpg; ");
    EXPECT_EQ(filters.GetAt(2)->GetMaskList().GetAt(0)->GetMask(), "a");   // ends at the zero byte
    EXPECT_TRUE(SaveObjectToFile(Env("QV_OUT") + "filters_out.list", filters));

    CBuMaskList masks;
    ASSERT_TRUE(LoadObjectFromFile(Env("QV_FIX") + "masks.list", masks));
    EXPECT_EQ(masks.ToText(), "*.*; *.DOC; *.doc; ");
    EXPECT_TRUE(SaveObjectToFile(Env("QV_OUT") + "masks_out.list", masks));
}

TEST(Formats, FileAndFolderListsReadAndWriteBack) {
    NEED_FIXTURES();
    CBuFileList hist;
    ASSERT_TRUE(LoadObjectFromFile(Env("QV_FIX") + "history.lst", hist));
    ASSERT_EQ(hist.GetCount(), 3);
    EXPECT_EQ(hist.GetAt(0)->GetPath(), "C:\\Data\\a.txt");
    EXPECT_EQ(hist.GetAt(0)->GetSize(), 1234);
    EXPECT_EQ(hist.GetAt(0)->GetTime(), static_cast<int32_t>((23u << 25) | (5u << 21) | (17u << 16) | (9u << 11) | (4u << 5) | 3u));
    EXPECT_EQ(hist.GetAt(0)->GetVersion(), "200305170904070");
    EXPECT_LT(hist.GetAt(1)->GetTime(), 0);
    EXPECT_EQ(hist.GetAt(1)->GetSize(), -1);
    EXPECT_EQ(hist.GetAt(2)->GetSize(), 0x7FFFFFFF);
    EXPECT_EQ(hist.IndexOf("C:\\Data\\a.txt"), 0);
    EXPECT_TRUE(SaveObjectToFile(Env("QV_OUT") + "history_out.lst", hist));

    CBuDirList dirs;
    ASSERT_TRUE(LoadObjectFromFile(Env("QV_FIX") + "dirs.lst", dirs));
    ASSERT_EQ(dirs.GetCount(), 3);
    EXPECT_TRUE(dirs.GetAt(0)->GetRecurse());
    EXPECT_TRUE(dirs.GetAt(0)->HasFilter("PICS"));
    EXPECT_TRUE(dirs.GetAt(1)->GetRecurse());   // any non-zero byte
    EXPECT_EQ(dirs.GetAt(2)->GetFilterCount(), 2);
    EXPECT_TRUE(SaveObjectToFile(Env("QV_OUT") + "dirs_out.lst", dirs));
}

TEST(Formats, ProfilesOfTheThreeFormatsLoadAndFormat102IsWritten) {
    NEED_FIXTURES();
    String fix = Env("QV_FIX");
    CBuProfile p;
    p.GetFilters().AddCopy(CBuFilt("Kept"));
    ASSERT_TRUE(p.LoadFromFile(fix + "p100.bup"));
    EXPECT_EQ(p.GetDescription(), "");
    EXPECT_EQ(p.GetFilters().GetCount(), 1);   // format 100 leaves the filter copies alone
    EXPECT_EQ(p.GetHistory().GetCount(), 1);
    EXPECT_EQ(p.GetHistory().GetAt(0)->GetVersion(), "200305170904070");
    ASSERT_EQ(p.GetDirs().GetCount(), 1);
    EXPECT_TRUE(p.GetDirs().GetAt(0)->GetRecurse());
    EXPECT_EQ(p.GetDirs().GetAt(0)->GetFilterName(0), "Docs");
    EXPECT_EQ(p.GetFiles()[0], "C:\\x.txt");

    p.SetDescription("stale");
    ASSERT_TRUE(p.LoadFromFile(fix + "p101.bup"));
    EXPECT_EQ(p.GetDescription(), "Weekly");
    EXPECT_EQ(p.GetFilters().GetCount(), 1);
    EXPECT_EQ(p.GetHistory().GetCount(), 0);
    EXPECT_EQ(p.GetDirs().GetCount(), 0);
    EXPECT_EQ(p.GetFiles().Count(), 2);

    CBuProfile q;
    ASSERT_TRUE(q.LoadFromFile(fix + "p102.bup"));
    EXPECT_EQ(q.GetDescription(), "Full");
    ASSERT_EQ(q.GetFilters().GetCount(), 2);
    EXPECT_EQ(q.GetFilters().GetAt(1)->GetMaskList().ToText(), "*.jpg; ");
    EXPECT_EQ(q.GetHistory().GetCount(), 3);
    EXPECT_EQ(q.GetDirs().GetCount(), 2);
    EXPECT_FALSE(q.GetDirs().GetAt(1)->GetRecurse());

    // Written back: the 101 profile with a folder list and a history entry more,
    // its filter copies rebuilt from a master that lacks "Docs"' namesake "Gone".
    p.GetHistory().Clear();
    p.AddToHistory(*q.GetHistory().GetAt(0));
    CBuFile added("C:\\New\\n.txt", static_cast<int32_t>((30u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 3u), 77);
    added.SetVersion("201001020304050");
    p.AddToHistory(added);
    p.GetDirs().AddPath("C:\\Data", true)->AddFilterName("Docs");
    CBuDir* pics = p.GetDirs().AddPath("C:\\Pictures", false);
    pics->AddFilterName("Pics");
    pics->AddFilterName("Gone");
    CBuFiltList master;
    CBuFilt* f = new CBuFilt("Pics");
    f->GetMaskList().Add("*.jpg");
    f->GetMaskList().Add("*.png");
    master.Add(f);
    master.Add(new CBuFilt("Other"));
    EXPECT_TRUE(p.SaveToFile(Env("QV_OUT") + "p_out.bup", master));
}
