// Run by Formats_test.py, which writes the fixtures into QV_FIX and reads what
// these tests write into QV_OUT.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "model/backup.h"
#include "tests/support/DriverEnv.h"

namespace {
using driver::Env;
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
    // Stored sizes are unsigned 32-bit: -1 is a file of 4 GB less one byte.
    EXPECT_EQ(hist.GetTotalSize(), 1234 + int64_t(0xFFFFFFFF) + 0x7FFFFFFF);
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

namespace {

template <class List>
bool EachElementOnce(const List& l) {
    std::set<const void*> seen;
    for (int32_t i = 0; i < l.GetCount(); ++i) seen.insert(l.GetAt(i));
    return seen.size() == static_cast<size_t>(l.GetCount());
}

}  // namespace

// Adding to a list that holds one name twice leaves one entry of that name,
// each object held once (the list frees each once when it goes).
TEST(Formats, ListsReadWithANameTwiceTakeAddsSafely) {
    NEED_FIXTURES();
    struct Case {
        const char* what;
        int32_t pick;    // the element added back; -1: a new one
    } cases[] = {{"the second of the pair", 2}, {"the first of the pair", 0}, {"a new one", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CBuFiltList> filters(new CBuFiltList);
        ASSERT_TRUE(LoadObjectFromFile(Env("QV_FIX") + "dup_filters.list", *filters));
        ASSERT_EQ(filters->GetCount(), 2);   // the two of one name read as one
        CBuFilt* f = c.pick < 0 ? new CBuFilt("Docs") : filters->Find("Docs");
        filters->Add(f);
        EXPECT_EQ(filters->GetCount(), 2);
        EXPECT_TRUE(EachElementOnce(*filters));
        EXPECT_EQ(filters->GetAt(1), f);
        EXPECT_EQ(filters->GetAt(0)->GetName(), "Pics");
        filters.reset();

        std::unique_ptr<CBuDirList> dirs(new CBuDirList);
        ASSERT_TRUE(LoadObjectFromFile(Env("QV_FIX") + "dup_dirs.lst", *dirs));
        ASSERT_EQ(dirs->GetCount(), 3);
        CBuDir* d = c.pick < 0 ? new CBuDir("C:\\Data", true) : dirs->GetAt(c.pick);
        dirs->Add(d);
        EXPECT_EQ(dirs->GetCount(), 2);
        EXPECT_TRUE(EachElementOnce(*dirs));
        EXPECT_EQ(dirs->GetAt(1), d);
        EXPECT_EQ(dirs->GetAt(0)->GetPath(), "C:\\Other");
        dirs.reset();
    }
}

// Filters of one name read from a file are one filter at the first one's place, holding the
// masks of all of them; a name in other letter case is another filter.
TEST(Formats, FiltersOfOneNameAreReadAsOne) {
    NEED_FIXTURES();
    CBuFiltList filters;
    ASSERT_TRUE(LoadObjectFromFile(Env("QV_FIX") + "same_name_filters.list", filters));
    ASSERT_EQ(filters.GetCount(), 3);
    EXPECT_EQ(filters.GetAt(0)->GetName(), "Docs");
    EXPECT_EQ(filters.GetAt(0)->GetMaskList().ToText(), "*.doc; *.txt; ");
    EXPECT_EQ(filters.Find("Docs"), filters.GetAt(0));
    EXPECT_EQ(filters.GetAt(1)->GetName(), "Pics");
    EXPECT_EQ(filters.GetAt(2)->GetName(), "docs");
    EXPECT_EQ(filters.GetAt(2)->GetMaskList().ToText(), "*.rtf; ");
    EXPECT_TRUE(SaveObjectToFile(Env("QV_OUT") + "same_name_out.list", filters));
}

// A folder list read with a folder twice: a copy of it holds what adding each folder in turn
// leaves (the folder once, at its last entry's place), and a look-up finds the remaining entry
// once the first has gone.
TEST(Formats, AFolderListReadWithAFolderTwiceCopiesAndRemovesByItsRules) {
    NEED_FIXTURES();
    CBuDirList dirs, copy;
    ASSERT_TRUE(LoadObjectFromFile(Env("QV_FIX") + "dup_dirs.lst", dirs));
    copy.CopyFrom(dirs);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetAt(0)->GetPath(), "C:\\Other");
    EXPECT_EQ(copy.GetAt(1)->GetPath(), "C:\\Data");
    EXPECT_FALSE(copy.GetAt(1)->GetRecurse());
    EXPECT_EQ(copy.GetAt(1)->GetFilterName(0), "Pics");

    EXPECT_EQ(dirs.Find("C:\\Data"), dirs.GetAt(0));
    EXPECT_TRUE(dirs.RemoveAt(0));
    ASSERT_NE(dirs.Find("C:\\Data"), nullptr);
    EXPECT_EQ(dirs.Find("C:\\Data")->GetFilterName(0), "Pics");
    EXPECT_EQ(dirs.IndexOf("C:\\Data"), 1);
    EXPECT_TRUE(dirs.Remove("C:\\Data"));
    EXPECT_EQ(dirs.Find("C:\\Data"), nullptr);
}
