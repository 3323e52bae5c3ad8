// The version-choice dialog driven through its modal loop: mouse on the label and on the check
// box, Space, "Select All " and "Remove All", and what the selection holds afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "model/backup.h"
#include "tests/ui/DialogDriver.h"
#include "ui/RecoveryDlg.h"

using namespace dialogdriver;

namespace {

// Two versions of x.txt (v1 the newer), one of y.txt below it, one of z.txt in a folder whose
// name only begins like the first, and one entry with a tag that is no date-time.
void FillHistory(CBuFileList& h) {
    struct Row {
        const char* path;
        int32_t time;
        const char* tag;
    } rows[] = {
        {"D:\\Data\\x.txt", 100, "202601021200000"},
        {"D:\\Data\\x.txt", 200, "202601031200001"},
        {"D:\\Data\\sub\\y.txt", 100, "202601041200002"},
        {"D:\\Data2\\z.txt", 100, "202601051200003"},
        {"D:\\Data\\odd.txt", 100, "2026xx"},
    };
    for (const Row& r : rows) {
        auto* f = new CBuFile(r.path, r.time, 10);
        f->SetVersion(r.tag);
        h.Add(f, false);
    }
}

std::set<String> Tags(const CBuFileList& l) {
    std::set<String> out;
    for (int32_t i = 0; i < l.GetCount(); ++i) out.insert(l.GetAt(i)->GetVersion());
    return out;
}

struct Fixture {
    Fixture() {
        FillHistory(history);
        dlg = CreateForm<TRecoveryDlg>(nullptr);
    }
    ~Fixture() { dlg->Free(); }
    void Select(const String& path) {
        TTreeNode* n = NodeAt(dlg->TreeView1, path);
        ASSERT_NE(nullptr, n) << path;
        dlg->TreeView1->SetSelected(n);
    }
    CBuFileList history;
    TRecoveryDlg* dlg;
};

}  // namespace

TEST(RecoveryDlg, TreeOfTheHistoryAndRawTags) {
    guitest::StartWatchdog(120);
    Fixture f;
    f.dlg->SetSource(&f.history, "C:\\Program\\Work");
    EXPECT_EQ("Files available for recovery from Work", f.dlg->mLeftTopPanel->Caption());
    std::vector<String> captions;
    f.dlg->OnShow = [&](TObject* s) {
        f.dlg->FormShow(s);
        Script(f.dlg, {[&] {
                           f.Select("D:\\Data\\odd.txt");
                           for (int i = 0; i < f.dlg->ListView1->Count(); ++i)
                               captions.push_back(f.dlg->ListView1->Item(i)->Caption());
                           f.Select("D:\\Data\\x.txt");
                           for (int i = 0; i < f.dlg->ListView1->Count(); ++i)
                               captions.push_back(f.dlg->ListView1->Item(i)->Caption());
                           f.Select("D:\\Data");
                           captions.push_back(IntToStr(f.dlg->ListView1->Count()));
                       },
                       [&] { Key(VK_ESCAPE); }});
    };
    EXPECT_EQ(mrCancel, f.dlg->ShowModal());
    ASSERT_EQ(4u, captions.size());
    EXPECT_EQ("2026xx", captions[0]) << "a tag that is no date-time is shown as it stands";
    EXPECT_EQ("2026 Jan 02 12:00 PM", captions[1]);
    EXPECT_EQ("2026 Jan 03 12:00 PM", captions[2]);
    EXPECT_EQ("0", captions[3]) << "a folder shows no versions";
    EXPECT_EQ(Screen->Cursor(), crDefault) << "the cursor is restored";
    // Drives and folders in order of first appearance, each file one leaf for all its versions.
    TTreeNode* drive = f.dlg->TreeView1->GetFirstNode();
    ASSERT_NE(nullptr, drive);
    EXPECT_EQ("D:", drive->Text());
    EXPECT_TRUE(drive->Expanded());
    EXPECT_EQ(2, drive->Count());
    EXPECT_EQ(6, NodeAt(f.dlg->TreeView1, "D:\\Data\\x.txt")->ImageIndex());
    EXPECT_EQ(0, NodeAt(f.dlg->TreeView1, "D:\\Data\\sub")->ImageIndex());
}

// Each way of checking a version keeps the selection in step, once per version.
TEST(RecoveryDlg, SelectionFollowsMouseAndKeys) {
    guitest::StartWatchdog(120);
    Fixture f;
    f.dlg->SetSource(&f.history, "Work");
    TListView* list = f.dlg->ListView1;
    std::vector<std::set<String>> seen;
    auto note = [&] {
        seen.push_back(Tags(*f.dlg->GetSelection()));
        EXPECT_EQ(seen.back().size(), static_cast<size_t>(f.dlg->GetSelection()->GetCount())) << "one copy each";
    };
    auto clickItem = [&](int i, int dx) {
        POINT p = ItemPoint(list, i, dx);
        ClickAt(list, p.x, p.y);
    };
    f.dlg->OnShow = [&](TObject* s) {
        f.dlg->FormShow(s);
        Script(f.dlg, {[&] { f.Select("D:\\Data\\x.txt"); },
                       [&] { clickItem(0, 60); },   // on the label
                       [&] { note(); clickItem(0, 60); },
                       [&] { note(); clickItem(1, 8); },  // on the check box itself
                       [&] { note(); clickItem(0, 60); },
                       [&] { note(); clickItem(0, 60); },
                       [&] {
                           note();
                           list->SetFocus();
                           clickItem(0, 60);  // checks v1 again and gives the line the focus
                       },
                       [&] { note(); Key(VK_SPACE, list); },  // the keyboard unchecks it
                       [&] { note(); Click(f.dlg->BitBtn1); }});
    };
    EXPECT_EQ(mrOk, f.dlg->ShowModal());
    const String v1 = "202601021200000", v2 = "202601031200001";
    std::vector<std::set<String>> want = {{v1}, {}, {v2}, {v1, v2}, {v2}, {v1, v2}, {v2}};
    ASSERT_EQ(want.size(), seen.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], seen[i]) << "step " << i;
    EXPECT_EQ(1, f.dlg->GetSelection()->GetCount());
    // The choice lives on after the dialog closed, until the next set-up.
    f.dlg->SetSource(&f.history, "Work");
    EXPECT_EQ(0, f.dlg->GetSelection()->GetCount());
}

// "Select All " takes the newest version of every file in and below the folder and nothing of
// a folder whose name only begins the same; "Remove All" takes them away again.
TEST(RecoveryDlg, SelectAllAndRemoveAllKeepToTheFolder) {
    guitest::StartWatchdog(120);
    Fixture f;
    f.dlg->SetSource(&f.history, "Work");
    BoxRecorder boxes;
    std::vector<std::set<String>> seen;
    auto note = [&] { seen.push_back(Tags(*f.dlg->GetSelection())); };
    f.dlg->OnShow = [&](TObject* s) {
        f.dlg->FormShow(s);
        Script(f.dlg, {[&] {
                           f.dlg->TreeView1->SetSelected(nullptr);
                           Click(f.dlg->PickAllButton);  // no node selected
                       },
                       [&] { f.Select("D:\\Data"); },
                       [&] { Click(f.dlg->PickAllButton); },
                       [&] { note(); f.Select("D:\\Data2\\z.txt"); },
                       [&] { Click(f.dlg->PickAllButton); },
                       [&] { note(); f.Select("D:\\Data\\sub"); },
                       [&] { Click(f.dlg->UnPickAllButton); },
                       [&] { note(); f.Select("D:\\Data"); },
                       [&] { f.dlg->DeselectAll1->Click(); },
                       [&] { note(); Key(VK_ESCAPE); }});
    };
    EXPECT_EQ(mrCancel, f.dlg->ShowModal());
    ASSERT_EQ(1u, boxes.Shown.size());
    EXPECT_EQ("No folder is selected", boxes.Shown[0]);
    const String x2 = "202601031200001", y = "202601041200002", z = "202601051200003", odd = "2026xx";
    std::vector<std::set<String>> want = {{x2, y, odd}, {x2, y, odd, z}, {x2, odd, z}, {z}};
    ASSERT_EQ(want.size(), seen.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], seen[i]) << "step " << i;
}
