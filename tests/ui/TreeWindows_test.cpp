// What the three tree windows show, node by node (order, images, expand buttons, the expanded
// and the selected node) and what goes with the chosen node (file states, filter checks,
// version checks), over the Wine drive that TreeWindows_test.py makes: folders that the search
// reports in no particular order, folders both chosen and filtered, folders that are gone, and
// several versions of a file in several folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

#include "model/DialogHelpers.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/FilterLists.h"
#include "tests/support/GuiSteps.h"
#include "tests/ui/DialogDriver.h"
#include "ui/ProfileEditDlg.h"
#include "ui/RecoveryDlg.h"
#include "ui/SummaryDlg.h"

namespace {

using dialogdriver::NodeAt;

// One line per node in tree order: its path below the drive, its image and selected image,
// "+" when expanded, ">" when it shows an expand button, "*" when selected.
std::vector<String> Lines(TTreeView* tree, const String& drive) {
    std::vector<String> lines;
    for (TTreeNode* n = tree->GetFirstNode(); n; n = n->GetNext()) {
        String path;
        for (const TTreeNode* k = n; k; k = k->Parent()) path = k->Text() + (path.empty() ? "" : "\\" + path);
        if (path.compare(0, drive.size(), drive) == 0) path = "F" + path.substr(drive.size() - 1);
        String line = path + " " + IntToStr(n->ImageIndex()) + "/" + IntToStr(n->SelectedIndex());
        if (n->Expanded()) line += " +";
        if (n->HasChildren()) line += " >";
        if (n->Selected()) line += " *";
        lines.push_back(line);
    }
    return lines;
}

// Lines one below the other, for a readable difference.
String Joined(const std::vector<String>& lines) {
    String all;
    for (const String& l : lines) all += l + "\n";
    return all;
}

// The list's lines as caption and state (or check).
std::vector<String> Items(TListView* list, bool checks) {
    std::vector<String> items;
    for (int i = 0; i < list->Count(); ++i) {
        TListItem* item = list->Item(i);
        items.push_back(item->Caption() + " " + (checks ? String(item->Checked() ? "[x]" : "[ ]")
                                                        : IntToStr(item->StateIndex())));
    }
    return items;
}

std::vector<String> Checks(TCheckListBox* list) {
    std::vector<String> checks;
    for (int i = 0; i < list->Count(); ++i) checks.push_back(list->Item(i) + (list->Checked(i) ? " [x]" : " [ ]"));
    return checks;
}

using dialogdriver::ClickNode;
using guitest::RunActions;

void Key(TControl* c, WORD key) { guitest::PostKey(c->Handle(), key); }

class TreeWindows : public testing::Test {
protected:
    void SetUp() override {
        if (driver::Env("QV_FIXTURE_DRIVE").empty()) GTEST_SKIP() << "run by TreeWindows_test.py";
        guitest::StartWatchdog(300);
        F = driver::Env("QV_FIXTURE_DRIVE") + ":";
        SetCurrentDirectoryA((F + "\\").c_str());
        testfilters::AddFilter(Master, "Text", {"*.txt"});
        testfilters::AddFilter(Master, "Docs", {"*.doc"});
    }
    String P(const char* rel) const { return F + rel; }

    String F;
    CBuFiltList Master;
    guitest::BoxRecorder Recorder;
};

TEST_F(TreeWindows, EditorFolderTree) {
    CBuProfile opener;
    opener.GetFiles().Add(P("\\root.txt"));
    opener.GetFiles().Add(P("\\Tree\\b\\x.txt"));
    opener.GetFiles().Add(P("\\Tree\\c\\y.doc"));  // c is chosen and filtered
    opener.GetDirs().AddPath(P("\\Tree\\c"), true)->AddFilterName("Text");
    opener.GetDirs().AddPath(P("\\Tree\\Many\\f07"), false)->AddFilterName("Docs");
    TProfEditDlg* dlg = CreateForm<TProfEditDlg>(nullptr);
    dlg->SetProfile(&opener, &Master, true);
    std::vector<String> shown, expanded, again, inC, filtersOfC, many;
    RunActions({
        [&] {
            shown = Lines(dlg->mDirTreeView, F);
            ClickNode(NodeAt(dlg->mDirTreeView, P("\\Tree")));
        },
        [&] {
            dlg->mDirTreeView->SetFocus();
            Key(dlg->mDirTreeView, VK_RIGHT);  // expands Tree
        },
        [&] {
            expanded = Lines(dlg->mDirTreeView, F);
            Key(dlg->mDirTreeView, VK_LEFT);  // collapses it
        },
        [&] {
            // A folder comes, another goes while the folder is shut: at the next expansion the
            // new one joins in its place and the gone one stays until it is expanded itself.
            CreateDirectoryA(P("\\Tree\\aa").c_str(), nullptr);
            RemoveDirectoryA(P("\\Tree\\a1").c_str());
            Key(dlg->mDirTreeView, VK_RIGHT);
        },
        [&] {
            again = Lines(dlg->mDirTreeView, F);
            ClickNode(NodeAt(dlg->mDirTreeView, P("\\Tree\\c")));
        },
        [&] {
            inC = Items(dlg->mFileListView, false);
            filtersOfC = Checks(dlg->mFiltListBox);
            ClickNode(NodeAt(dlg->mDirTreeView, P("\\Tree\\Many")));
        },
        [&] { Key(dlg->mDirTreeView, VK_RIGHT); },
        [&] {
            for (const String& line : Lines(dlg->mDirTreeView, F))
                if (line.compare(0, 10, "F:\\Tree\\Ma") == 0) many.push_back(line);
            Key(dlg->mDirTreeView, VK_ESCAPE);
        },
    });
    ASSERT_EQ(dlg->ShowModal(), mrCancel);
    RemoveDirectoryA(P("\\Tree\\aa").c_str());
    CreateDirectoryA(P("\\Tree\\a1").c_str(), nullptr);

    EXPECT_EQ(shown, (std::vector<String>{"F: 2/3 + > *", "F:\\Other 0/1", "F:\\Tree 0/1 >"}));
    const std::vector<String> tree = {"F: 2/3 + >",    "F:\\Other 0/1",  "F:\\Tree 0/1 + > *", "F:\\Tree\\A 0/1",
                                      "F:\\Tree\\a1 0/1", "F:\\Tree\\b 2/3", "F:\\Tree\\B2 0/1",  "F:\\Tree\\c 4/5 >",
                                      "F:\\Tree\\Many 0/1 >"};
    EXPECT_EQ(expanded, tree);
    EXPECT_EQ(again, (std::vector<String>{"F: 2/3 + >", "F:\\Other 0/1", "F:\\Tree 0/1 + > *", "F:\\Tree\\A 0/1",
                                          "F:\\Tree\\a1 0/1", "F:\\Tree\\aa 0/1", "F:\\Tree\\b 2/3",
                                          "F:\\Tree\\B2 0/1", "F:\\Tree\\c 4/5 >", "F:\\Tree\\Many 0/1 >"}));
    EXPECT_EQ(inC, (std::vector<String>{"y.doc 0"}));
    EXPECT_EQ(filtersOfC, (std::vector<String>{"Docs [ ]", "Text [x]"}));
    ASSERT_EQ(many.size(), 41u);
    EXPECT_EQ(many[0], "F:\\Tree\\Many 0/1 + > *");
    for (int i = 0; i < 40; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "F:\\Tree\\Many\\f%02d %s", i, i == 7 ? "4/5" : "0/1");
        EXPECT_EQ(many[static_cast<size_t>(i) + 1], line) << "in name order";
    }
    EXPECT_TRUE(Recorder.Shown.empty());
    SetMessageHook([](const TMessageRequest&) { return static_cast<int32_t>(mrOk); });  // the goodbye
    dlg->Free();
    SetMessageHook(nullptr);
}

TEST_F(TreeWindows, SummaryTree) {
    CBuProfile profile;
    // Folders in no order, more than the tree shows at once, among them some that are gone and
    // one whose files are also chosen.
    for (int i = 0; i < 40; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "\\Tree\\Many\\f%02d", i * 17 % 40);
        profile.GetDirs().AddPath(P(path), false)->AddFilterName("Text");
    }
    profile.GetDirs().AddPath(P("\\Tree\\gone"), true)->AddFilterName("Text");
    profile.GetDirs().AddPath(P("\\Lost\\deeper"), true)->AddFilterName("Docs");
    // The last one shown lies above what the ones before it scrolled to.
    profile.GetDirs().AddPath(P("\\Tree\\c"), true)->AddFilterName("Text");
    profile.GetFiles().Add(P("\\Tree\\c\\y.doc"));
    profile.GetFiles().Add(P("\\Tree\\b\\x.txt"));
    profile.GetFiles().Add(P("\\Tree\\missing\\lost.txt"));
    profile.GetFiles().Add(P("\\Other\\w.txt"));
    profile.RebuildFilters(Master);
    TSummaryDlg* dlg = CreateForm<TSummaryDlg>(nullptr);
    dlg->SetProfile(&profile, Master);
    std::vector<String> shown, files, inC, inSub;
    String top;
    dlg->OnShow = [&](TObject* s) {
        dlg->FormShow(s);
        dialogdriver::Script(dlg, {[&] {
                                       shown = Lines(dlg->TreeView1, F);
                                       files = Items(dlg->ListView1, false);
                                       top = GetNodePath(dlg->TreeView1->TopItem());
                                       dlg->TreeView1->SetSelected(NodeAt(dlg->TreeView1, P("\\Tree\\c")));
                                       inC = Items(dlg->ListView1, false);
                                       dlg->TreeView1->SetSelected(NodeAt(dlg->TreeView1, P("\\Tree\\c\\sub")));
                                       inSub = Items(dlg->ListView1, false);
                                   },
                                   [&] { dialogdriver::Key(VK_RETURN); }});
    };
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    // Nodes in the order of their first mention: the files found (the backup's walk meets the
    // folder entries from the last to the first), the folder entries, the missing entries.
    // A folder holding a chosen file, or a missing entry, is chosen; a folder entry is filtered,
    // which wins over chosen; what does not exist is missing, which wins over both.
    std::vector<String> expected = {"F: 0/1 + >", "F:\\Tree 2/3 + >", "F:\\Tree\\c 4/5 > *",
                                    "F:\\Tree\\c\\sub 2/3", "F:\\Tree\\Many 0/1 + >"};
    for (int i = 39; i >= 0; --i) {
        char line[64];
        std::snprintf(line, sizeof line, "F:\\Tree\\Many\\f%02d 4/5", i * 17 % 40);
        expected.push_back(line);
    }
    for (const char* line : {"F:\\Tree\\b 2/3", "F:\\Tree\\gone 6/7", "F:\\Tree\\missing 6/7", "F:\\Other 2/3",
                             "F:\\Lost 6/7 + >", "F:\\Lost\\deeper 6/7"})
        expected.push_back(line);
    EXPECT_EQ(Joined(shown), Joined(expected));
    // Each folder entry was scrolled into view in turn: the last one is at the top.
    EXPECT_EQ(top, P("\\Tree\\c"));
    EXPECT_EQ(files, (std::vector<String>{"y.doc 0"}));
    EXPECT_EQ(inC, (std::vector<String>{"y.doc 0"}));
    EXPECT_EQ(inSub, (std::vector<String>{"z.txt 1"}));
    EXPECT_TRUE(Recorder.Shown.empty());
    dlg->Free();
}

// The summary's folder entries are scrolled into view one after the other: where the tree ends
// up (its top node, its sideways scroll) after rows of new folders, each the last row in its
// turn, and after an entry above them, on their page, in a folder still shut, or too wide.
TEST_F(TreeWindows, SummaryScrollsWhereEveryEntryTakesIt) {
    auto numbered = [](const char* stem, int from, int to) {
        std::vector<String> paths;
        for (int i = from; i < to; ++i) {
            char path[96];
            std::snprintf(path, sizeof path, "%s%02d", stem, i);
            paths.push_back(path);
        }
        return paths;
    };
    auto plus = [](std::vector<String> a, const std::vector<String>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<String> forty = numbered("\\Deep\\d", 0, 40);
    const struct {
        const char* name;
        std::vector<String> entries;
        const char* top;
        int sideways;
    } cases[] = {
        {"forty new folders", forty, "F:\\Deep\\d23", 0},
        {"then one of them again", plus(forty, {"\\Deep\\d05"}), "F:\\Deep\\d24", 0},
        {"after one with files", plus({"\\Tree\\b"}, forty), "F:\\Deep\\d23", 0},
        {"then the one with files, above them", plus(forty, {"\\Tree\\b"}), "F:\\Tree\\b", 0},
        {"then one on their page", plus(forty, {"\\Deep\\d35"}), "F:\\Deep\\d23", 0},
        {"then one in a folder still shut", plus(forty, {"\\Later\\x"}), "F:\\Deep\\d25", 0},
        {"two rows in two folders", plus(numbered("\\Deep\\d", 0, 20), numbered("\\Deeper\\e", 0, 20)),
         "F:\\Deeper\\e03", 0},
        {"folders wider than the tree",
         numbered("\\Deep\\a folder whose name is long enough to be wider than the tree itself ", 0, 40),
         "F:\\Deep\\a folder whose name is long enough to be wider than the tree itself 24", 73},
        {"forty found folders", numbered("\\Tree\\Many\\f", 0, 40), "F:\\Tree\\Many\\f39", 0},
        {"forty found folders, then new ones",
         plus(numbered("\\Tree\\Many\\f", 0, 40), numbered("\\Deep\\d", 0, 20)), "F:\\Deep\\d03", 0},
        {"new folders, then found ones", plus(numbered("\\Deep\\d", 0, 20), numbered("\\Tree\\Many\\f", 0, 40)),
         "F:\\Tree\\Many\\f39", 0},
        {"wide folders, then a narrow one",
         plus(plus({"\\Deep\\a"},
                   numbered("\\Deep\\a\\a folder whose name is long enough to be wider than the tree ", 0, 40)),
              {"\\Deep\\b"}),
         "F:\\Deep\\a\\a folder whose name is long enough to be wider than the tree 25", 73},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBuProfile profile;
        for (const String& entry : c.entries) profile.GetDirs().AddPath(P(entry.c_str()), false)->AddFilterName("Text");
        profile.RebuildFilters(Master);
        TSummaryDlg* dlg = CreateForm<TSummaryDlg>(nullptr);
        dlg->SetProfile(&profile, Master);
        String top, selected;
        int sideways = -1;
        dlg->OnShow = [&](TObject* s) {
            dlg->FormShow(s);
            dialogdriver::Script(dlg, {[&] {
                                           top = GetNodePath(dlg->TreeView1->TopItem());
                                           selected = GetNodePath(dlg->TreeView1->Selected());
                                           sideways = GetScrollPos(dlg->TreeView1->Handle(), SB_HORZ);
                                       },
                                       [&] { dialogdriver::Key(VK_RETURN); }});
        };
        EXPECT_EQ(dlg->ShowModal(), mrOk);
        EXPECT_EQ(selected, top) << "the top node is selected";
        if (top.compare(0, F.size(), F) == 0) top = "F:" + top.substr(F.size());
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(sideways, c.sideways);
        dlg->Free();
    }
    EXPECT_TRUE(Recorder.Shown.empty());
}

TEST_F(TreeWindows, FileSelectorTree) {
    CBuFileList history;
    const struct {
        const char* path;
        int32_t time;
        const char* tag;
    } rows[] = {
        {"\\Tree\\c\\y.doc", 100, "202601021200000"},  {"\\Tree\\b\\x.txt", 100, "202601021200001"},
        {"\\Tree\\c\\sub\\z.txt", 100, "202601021200002"}, {"\\Other\\w.txt", 100, "202601021200003"},
        {"\\Tree\\b\\x.txt", 200, "202601031200000"},  {"\\Tree\\c\\y.doc", 200, "202601031200001"},
        {"\\Tree\\A\\n.txt", 100, "202601031200002"},  {"\\Tree\\b\\x.txt", 300, "202601041200000"},
        {"\\Tree\\c\\sub\\z.txt", 300, "202601041200001"},
    };
    for (const auto& r : rows) {
        auto* e = new CBuFile(P(r.path), r.time, 10);
        e->SetVersion(r.tag);
        history.Add(e, false);
    }
    auto* other = new CBuFile("Q:\\Elsewhere\\v.txt", 100, 10);
    other->SetVersion("202601051200000");
    history.Add(other, false);
    TRecoveryDlg* dlg = CreateForm<TRecoveryDlg>(nullptr);
    dlg->SetSource(&history, "Work");
    std::vector<String> shown, ofX, ofXChosen, ofY;
    auto select = [&](const char* rel) { dlg->TreeView1->SetSelected(NodeAt(dlg->TreeView1, P(rel))); };
    RunActions({
        [&] {
            shown = Lines(dlg->TreeView1, F);
            select("\\Tree\\b\\x.txt");
            ofX = Items(dlg->ListView1, true);
            select("\\Tree");
            guitest::Click(dlg->PickAllButton);  // the newest version of every file below Tree
        },
        [&] {
            select("\\Tree\\b\\x.txt");
            ofXChosen = Items(dlg->ListView1, true);
            select("\\Tree\\c\\y.doc");
            ofY = Items(dlg->ListView1, true);
            Key(dlg->TreeView1, VK_ESCAPE);
        },
    });
    EXPECT_EQ(dlg->ShowModal(), mrCancel);
    // Drives, folders and files in the order of their first appearance in the history, each
    // file once, the first drive expanded.
    EXPECT_EQ(Joined(shown),
              Joined({"F: 0/1 + >", "F:\\Tree 0/1 >", "F:\\Tree\\c 0/1 >", "F:\\Tree\\c\\y.doc 6/7",
                      "F:\\Tree\\c\\sub 0/1 >", "F:\\Tree\\c\\sub\\z.txt 6/7", "F:\\Tree\\b 0/1 >",
                      "F:\\Tree\\b\\x.txt 6/7", "F:\\Tree\\A 0/1 >", "F:\\Tree\\A\\n.txt 6/7", "F:\\Other 0/1 >",
                      "F:\\Other\\w.txt 6/7", "Q: 0/1 >", "Q:\\Elsewhere 0/1 >", "Q:\\Elsewhere\\v.txt 6/7"}));
    const String v1 = "2026 Jan 02 12:00 PM", v2 = "2026 Jan 03 12:00 PM", v3 = "2026 Jan 04 12:00 PM";
    EXPECT_EQ(ofX, (std::vector<String>{v1 + " [ ]", v2 + " [ ]", v3 + " [ ]"}));
    EXPECT_EQ(ofXChosen, (std::vector<String>{v1 + " [ ]", v2 + " [ ]", v3 + " [x]"}));
    EXPECT_EQ(ofY, (std::vector<String>{v1 + " [ ]", v2 + " [x]"}));
    EXPECT_TRUE(Recorder.Shown.empty());
    dlg->Free();
}

}  // namespace
