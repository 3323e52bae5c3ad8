#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/backup.h"
#include "tests/support/TempDir.h"

namespace {

using Masks = std::vector<String>;
struct Filt { String name; Masks masks; };
using Filts = std::vector<Filt>;

void Fill(CBuFiltList& list, const Filts& filts) {
    list.Clear();
    for (const Filt& f : filts) {
        CBuFilt* p = new CBuFilt(f.name);
        for (const String& m : f.masks) p->GetMaskList().Add(m);
        list.Add(p);
    }
}

Filts Dump(const CBuFiltList& list) {
    Filts out;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        Filt f{list.GetAt(i)->GetName(), {}};
        const CBuMaskList& m = list.GetAt(i)->GetMaskList();
        for (int32_t j = 0; j < m.GetCount(); ++j) f.masks.push_back(m.GetAt(j)->GetMask());
        out.push_back(f);
    }
    return out;
}

String Show(const Filts& fs) {
    String s;
    for (const Filt& f : fs) {
        s += f.name + "(";
        for (const String& m : f.masks) s += m + " ";
        s += ") ";
    }
    return s;
}

const int32_t kT2044 = static_cast<int32_t>(64u << 25 | 1u << 21 | 1u << 16);   // bit 31 set

}  // namespace

TEST(FileList, AddLookUpAndRemoveFollowTheirRules) {
    CBuFileList l;
    l.Add(new CBuFile("D:\\a", 10, 1), false);
    l.Add(new CBuFile("D:\\b", 10, 2), false);
    l.Add(new CBuFile("D:\\a", 20, 3), true);     // unique: dropped although time and size differ
    EXPECT_EQ(l.GetCount(), 2);
    l.Add(new CBuFile("D:\\a", 20, 3), false);    // without the flag the list grows
    ASSERT_EQ(l.GetCount(), 3);
    l.GetAt(2)->SetVersion("v2");
    EXPECT_EQ(l.IndexOf("D:\\a"), 0);
    EXPECT_EQ(l.IndexOf("d:\\a"), -1);             // exact, case included
    EXPECT_EQ(l.IndexOfVersion("v2"), 2);
    CBuFile same("D:\\a", 20, 3);
    same.SetVersion("other");
    EXPECT_FALSE(same.Differs(*l.GetAt(2)));      // the tag plays no part
    EXPECT_EQ(l.IndexOfSame(same), 2);
    EXPECT_EQ(l.IndexOfSame(CBuFile("D:\\a", 20, 4)), -1);
    EXPECT_EQ(l.GetTotalSize(), 6);

    // Adding an entry the list already holds keeps it alive and in place.
    CBuFile* own = l.GetAt(1);
    l.Add(own, true);
    l.Add(own, false);
    EXPECT_EQ(l.GetCount(), 3);
    EXPECT_EQ(l.GetAt(1)->GetPath(), "D:\\b");

    EXPECT_TRUE(l.Remove("D:\\a"));               // the first of that path
    EXPECT_EQ(l.IndexOf("D:\\a"), 1);
    EXPECT_FALSE(l.Remove("D:\\zz"));
    l.RemoveVersion("v2");
    l.RemoveVersion("v2");
    EXPECT_EQ(l.GetCount(), 1);
    EXPECT_EQ(l.Find("D:\\a"), nullptr);
    EXPECT_THROW(l.GetAt(5), EListError);
    EXPECT_THROW(l.RemoveAt(-1), EListError);
}

TEST(FileList, NewestAndOlderCompareTimesAsSigned) {
    CBuFileList l;
    EXPECT_TRUE(l.IsNewest(CBuFile("D:\\a", 5, 0)));   // empty list
    l.AddCopy(CBuFile("D:\\a", 100, 0), false);
    l.AddCopy(CBuFile("D:\\a", 100, 0), false);
    EXPECT_TRUE(l.IsNewest(*l.GetAt(0)));              // equal times are all newest
    l.AddCopy(CBuFile("D:\\a", kT2044, 0), false);
    EXPECT_TRUE(l.IsNewest(*l.GetAt(0)));              // 2044 compares as negative
    EXPECT_FALSE(l.IsNewest(*l.GetAt(2)));
    EXPECT_TRUE(CBuFile("x", kT2044, 0).IsOlderThan(CBuFile("x", 1, 0)));
}

TEST(FileList, RemoveFolderAndDuplicates) {
    struct { const char* path; bool gone; } rows[] = {
        {"D:\\Data", true}, {"D:\\Data\\a.txt", true}, {"D:\\Data\\Sub\\b.txt", true},
        {"D:\\Database\\c.txt", false}, {"D:\\data\\d.txt", false}, {"D:\\e.txt", false},
    };
    CBuFileList l;
    for (const auto& r : rows) l.AddCopy(CBuFile(r.path, 1, 1), false);
    l.RemoveFolder("D:\\Data");
    std::vector<String> left;
    for (int32_t i = 0; i < l.GetCount(); ++i) left.push_back(l.GetAt(i)->GetPath());
    std::vector<String> want;
    for (const auto& r : rows)
        if (!r.gone) want.push_back(r.path);
    EXPECT_EQ(left, want);

    CBuFileList sel;
    for (int t : {1, 2, 1, 1, 3, 2}) sel.AddCopy(CBuFile("D:\\x", t, 0), false);
    sel.AddCopy(CBuFile("D:\\y", 1, 0), false);
    sel.RemoveDuplicates();
    ASSERT_EQ(sel.GetCount(), 4);
    EXPECT_EQ(sel.GetAt(2)->GetTime(), 3);
    EXPECT_EQ(sel.GetAt(3)->GetPath(), "D:\\y");
}

TEST(FileList, TotalSizeIsSixtyFourBit) {
    CBuFileList l;
    for (int i = 0; i < 3; ++i) l.AddCopy(CBuFile("D:\\big" + IntToStr(i), 0, 0x7FFFFFFF), false);
    EXPECT_EQ(l.GetTotalSize(), 3 * int64_t(0x7FFFFFFF));
}

TEST(MaskList, AddIsExactAndEqualityIsBySetBothWays) {
    CBuMaskList m;
    m.Add("*.doc");
    m.Add("*.doc");
    m.Add("*.DOC");
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m.ToText(), "*.doc; *.DOC; ");
    EXPECT_EQ(CBuMaskList().ToText(), "");
    EXPECT_TRUE(m.Remove("*.DOC"));
    EXPECT_FALSE(m.Remove("*.DOC"));

    struct { Masks a, b; bool equal; } rows[] = {
        {{"a", "b"}, {"b", "a"}, true},
        {{"a"}, {"a", "b"}, false},
        {{"a", "b"}, {"a"}, false},
        {{}, {}, true},
        {{"a", "a"}, {"a", "b"}, false},   // as read from a file holding a mask twice
        {{"a", "b"}, {"a", "a"}, false},
        {{"a", "a"}, {"a"}, true},
    };
    for (const auto& r : rows) {
        CBuFiltList fl;
        Fill(fl, {{"A", {}}, {"B", {}}});
        // Bypass Add's duplicate check the way a file does: through the reader.
        TempDir dir;
        auto load = [&](const Masks& ms, CBuMaskList& into) {
            String bytes;
            for (const String& s : ms) bytes += String("\x01", 1) + String(1, char(s.size())) + String(3, '\0') + s;
            bytes += String(1, '\0');
            ASSERT_TRUE(LoadObjectFromFile(dir.Write("m.list", bytes), into));
        };
        CBuMaskList a, b;
        load(r.a, a);
        load(r.b, b);
        EXPECT_EQ(a.IsEqual(b), r.equal) << a.ToText() << " vs " << b.ToText();
    }
}

TEST(FilterList, AddReplacesAndMovesToTheEnd) {
    CBuFiltList l;
    Fill(l, {{"A", {"1"}}, {"B", {}}, {"C", {}}});
    l.Add(new CBuFilt("A"));
    EXPECT_EQ(Show(Dump(l)), "B() C() A() ");
    CBuFilt* own = l.GetAt(0);
    l.Add(own);   // its own element: moved, not deleted
    EXPECT_EQ(Show(Dump(l)), "C() A() B() ");
    l.CopyFrom(l);
    EXPECT_EQ(l.GetCount(), 3);
    CBuFilt* f = l.FindOrAdd("D");
    EXPECT_EQ(l.IndexOf("D"), 3);
    EXPECT_EQ(l.FindOrAdd("D"), f);
    f->CopyFrom(*f);
    f->GetMaskList().Add("*.x");
    l.GetAt(0)->GetMaskList().Add("*.x");
    l.RemoveMask("*.x");
    EXPECT_EQ(Show(Dump(l)), "C() A() B() D() ");
    EXPECT_THROW(CBuFilt("a").Synchronize(*f, true), Exception);
    try {
        CBuFilt("a").Synchronize(*f, false);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Filters to be synchronized have to have the same name");
    }
}

TEST(FilterList, SynchronizeOneWayAndTwoWay) {
    struct {
        const char* what;
        Filts ours, theirs;
        bool twoWay;
        Filts oursAfter, theirsAfter;
    } rows[] = {
        {"one filter into an empty list", {{"F", {"*.*"}}}, {}, false, {{"F", {"*.*"}}}, {{"F", {"*.*"}}}},
        {"namesakes one-way: theirs gains ours after its own",
         {{"F", {"a", "b"}}}, {{"F", {"b", "c"}}}, false,
         {{"F", {"a", "b"}}}, {{"F", {"b", "c", "a"}}}},
        {"namesakes two-way",
         {{"F", {"a", "b"}}}, {{"F", {"b", "c"}}}, true,
         {{"F", {"a", "b", "c"}}}, {{"F", {"b", "c", "a"}}}},
        {"missing filters one-way go to the end of theirs only",
         {{"A", {"1"}}, {"B", {"2"}}}, {{"C", {"3"}}, {"A", {"4"}}}, false,
         {{"A", {"1"}}, {"B", {"2"}}}, {{"C", {"3"}}, {"A", {"4", "1"}}, {"B", {"2"}}}},
        {"missing filters two-way both ways",
         {{"A", {"1"}}, {"B", {"2"}}}, {{"C", {"3"}}, {"A", {"4"}}}, true,
         {{"A", {"1", "4"}}, {"B", {"2"}}, {"C", {"3"}}}, {{"C", {"3"}}, {"A", {"4", "1"}}, {"B", {"2"}}}},
        {"names differing in case are different filters",
         {{"f", {"a"}}}, {{"F", {"b"}}}, true,
         {{"f", {"a"}}, {"F", {"b"}}}, {{"F", {"b"}}, {"f", {"a"}}}},
    };
    for (const auto& r : rows) {
        CBuFiltList ours, theirs;
        Fill(ours, r.ours);
        Fill(theirs, r.theirs);
        ours.Synchronize(theirs, r.twoWay);
        EXPECT_EQ(Show(Dump(ours)), Show(r.oursAfter)) << r.what;
        EXPECT_EQ(Show(Dump(theirs)), Show(r.theirsAfter)) << r.what;
    }
    CBuFiltList self;
    Fill(self, {{"A", {"1"}}});
    self.Synchronize(self, true);
    EXPECT_EQ(Show(Dump(self)), "A(1 ) ");
}

TEST(FilterList, MasksOfFiltersAndEquality) {
    CBuFiltList l;
    Fill(l, {{"A", {"1", "2"}}, {"B", {"2", "3"}}});
    CBuMaskList all;
    all.AddMasksOfFilters(l);
    EXPECT_EQ(all.ToText(), "1; 2; 3; ");
    CBuFilt copy(*l.GetAt(0));
    EXPECT_TRUE(copy.IsEqual(*l.GetAt(0)));
    copy.GetMaskList().Add("9");
    EXPECT_FALSE(copy.IsEqual(*l.GetAt(0)));
    l.GetAt(0)->Merge(copy);
    EXPECT_EQ(l.GetAt(0)->GetMaskList().ToText(), "1; 2; 9; ");
}

namespace {

// Every key's look-up finds what a scan of the list finds: the first element of that key.
template <class List, class KeyOf>
void ExpectLookUpsAgree(const List& l, const std::vector<String>& keys, KeyOf key, const String& step) {
    for (const String& k : keys) {
        int32_t first = -1;
        for (int32_t i = 0; i < l.GetCount() && first < 0; ++i)
            if (key(*l.GetAt(i)) == k) first = i;
        EXPECT_EQ(l.IndexOf(k), first) << step << ": " << k;
        EXPECT_EQ(l.Find(k), first < 0 ? nullptr : l.GetAt(first)) << step << ": " << k;
    }
}

template <class List, class KeyOf>
String Keys(const List& l, KeyOf key) {
    String s;
    for (int32_t i = 0; i < l.GetCount(); ++i) s += key(*l.GetAt(i)) + " ";
    return s;
}

template <class List>
struct Step {
    const char* what;
    std::function<void(List&)> change;
    const char* after;   // the keys in list order
};

// Makes each change in turn, checking the list's order and its look-ups after each.
template <class List, size_t N, class KeyOf>
void RunSteps(List& l, const Step<List> (&steps)[N], const std::vector<String>& keys, KeyOf key) {
    for (const auto& s : steps) {
        s.change(l);
        EXPECT_EQ(Keys(l, key), s.after) << s.what;
        ExpectLookUpsAgree(l, keys, key, s.what);
    }
}

}  // namespace

// The look-ups follow every change of a list, also of one read with a mask twice, and keep
// telling letter case apart.
TEST(Lists, LookUpsAgreeWithTheListAfterEveryChange) {
    TempDir dir;
    auto read = [&](CBuMaskList& into, const Masks& ms) {
        String bytes;
        for (const String& s : ms) bytes += String("\x01", 1) + String(1, char(s.size())) + String(3, '\0') + s;
        bytes += String(1, '\0');
        ASSERT_TRUE(LoadObjectFromFile(dir.Write("m.list", bytes), into));
    };
    const auto mask = [](const CBuMask& m) { return m.GetMask(); };
    const Step<CBuMaskList> maskSteps[] = {
        {"read with a mask twice", [&](CBuMaskList& l) { read(l, {"a", "b", "a", "A"}); }, "a b a A "},
        {"the first of the pair removed", [](CBuMaskList& l) { EXPECT_TRUE(l.Remove("a")); }, "b a A "},
        {"a mask still held is not added", [](CBuMaskList& l) { l.Add("a"); }, "b a A "},
        {"the second removed", [](CBuMaskList& l) { EXPECT_TRUE(l.Remove("a")); }, "b A "},
        {"added again at the end", [](CBuMaskList& l) { l.Add("a"); }, "b A a "},
        {"read again", [&](CBuMaskList& l) { read(l, {"c"}); }, "c "},
        {"cleared and added", [](CBuMaskList& l) { l.Clear(); l.Add("b"); l.Add("c"); }, "b c "},
    };
    CBuMaskList masks;
    RunSteps(masks, maskSteps, {"a", "A", "b", "c"}, mask);

    const auto name = [](const CBuFilt& f) { return f.GetName(); };
    const Step<CBuFiltList> filterSteps[] = {
        {"filled", [](CBuFiltList& l) { Fill(l, {{"A", {}}, {"B", {}}, {"C", {}}}); }, "A B C "},
        {"replaced", [](CBuFiltList& l) { l.Add(new CBuFilt("A")); }, "B C A "},
        {"removed", [](CBuFiltList& l) { EXPECT_TRUE(l.Remove("B")); }, "C A "},
        {"found or added", [](CBuFiltList& l) { l.FindOrAdd("B"); }, "C A B "},
        {"its own moved", [](CBuFiltList& l) { l.Add(l.GetAt(0)); }, "A B C "},
        {"copied from another", [](CBuFiltList& l) {
             CBuFiltList other;
             Fill(other, {{"a", {}}, {"A", {}}});
             l.CopyFrom(other);
         }, "a A "},
        {"missing ones taken", [](CBuFiltList& l) {
             CBuFiltList other;
             Fill(other, {{"C", {}}, {"a", {}}, {"B", {}}});
             other.AddMissingTo(l);
         }, "a A C B "},
        {"cleared", [](CBuFiltList& l) { l.Clear(); l.FindOrAdd("C"); }, "C "},
    };
    CBuFiltList filters;
    RunSteps(filters, filterSteps, {"A", "a", "B", "C"}, name);

    const auto path = [](const CBuDir& d) { return d.GetPath(); };
    const Step<CBuDirList> dirSteps[] = {
        {"added, one replaced", [](CBuDirList& l) {
             l.AddPath("C:\\A", false);
             l.AddPath("C:\\B", false);
             l.AddPath("c:\\a", false);
             l.AddPath("C:\\A", true);
         }, "C:\\B c:\\a C:\\A "},
        {"removed by path", [](CBuDirList& l) { EXPECT_TRUE(l.Remove("C:\\B")); }, "c:\\a C:\\A "},
        {"removed by place", [](CBuDirList& l) { EXPECT_TRUE(l.RemoveAt(1)); }, "c:\\a "},
        {"missing ones taken", [](CBuDirList& l) {
             CBuDirList other;
             other.AddPath("c:\\a", true);
             other.AddPath("C:\\A", true);
             other.AddMissingTo(l);
         }, "c:\\a C:\\A "},
        {"copied from another", [](CBuDirList& l) {
             CBuDirList other;
             other.AddPath("C:\\B", true);
             l.CopyFrom(other);
         }, "C:\\B "},
        {"cleared", [](CBuDirList& l) { l.Clear(); l.AddPath("C:\\A", false); }, "C:\\A "},
    };
    CBuDirList dirs;
    RunSteps(dirs, dirSteps, {"C:\\A", "c:\\a", "C:\\B"}, path);
}
