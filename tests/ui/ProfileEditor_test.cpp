// The profile editor worked with the mouse and the keyboard through its own modal loop, over
// the Wine drives that ProfileEditor_test.py makes (QV_FIXTURE_DRIVE and the others).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "model/DialogHelpers.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/backup.h"
#include "tests/support/DriverEnv.h"
#include "tests/support/FilterLists.h"
#include "tests/support/GuiSteps.h"
#include "tests/ui/DialogDriver.h"
#include "ui/ProfileEditDlg.h"

namespace {

using driver::Env;

// Appends a colon to the value Env gives for name, so a drive letter held there becomes a drive
// such as "X:"; callers add "\\" for the root, as SetUp does before changing directory.
String Drive(const char* name) { return Env(name) + ":"; }

using dialogdriver::ClickNode;
using guitest::PostClick;
using guitest::RunActions;

// Clicks a file by its caption. The ASSERT returns from this void helper when the caption is
// absent, so no click is posted, and the test goes on to fail on its own checks.
void ClickFile(TListView* list, const String& caption) {
    TListItem* item = list->FindCaption(caption);
    ASSERT_NE(item, nullptr) << caption;
    RECT r{};
    // For LVM_GETITEMRECT, the rectangle's left field carries the part of the item to measure on
    // input; set to LVIR_LABEL, the result covers the name and not the state image.
    r.left = LVIR_LABEL;
    SendMessageA(list->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(item->Index()), reinterpret_cast<LPARAM>(&r));
    // Four pixels inside the label's left edge and halfway down its height, so the click lands on
    // the name.
    PostClick(list->Handle(), r.left + 4, (r.top + r.bottom) / 2);
}

// x: 4 is on the check box, 40 on the name.
void ClickFilter(TCheckListBox* list, const String& name, int x) {
    // IndexOf is negative for a missing name, and the ASSERT then ends the helper without a click.
    const int i = list->IndexOf(name);
    ASSERT_GE(i, 0) << name;
    RECT r{};
    // Only the item's vertical middle is taken from the rectangle; the caller's x decides whether
    // the check box or the name is hit.
    SendMessageA(list->Handle(), LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    PostClick(list->Handle(), x, (r.top + r.bottom) / 2);
}

// Posts the key to the control's own window, so focus must already be there when the dialog reacts
// to focus.
void Key(TControl* c, WORD key) { guitest::PostKey(c->Handle(), key); }

// Walks the tree one backslash-separated part at a time, starting with no parent. For example,
// "X:\\Data\\sub" looks up "X:", then "Data" under it, then "sub". The result is null as soon as
// one part is not found.
TTreeNode* NodeOf(TTreeView* tree, const String& path) {
    TTreeNode* n = nullptr;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('\\', start);
        // On the last part slash is npos, and substr then takes the rest of the path.
        n = FindChildNode(*tree, n, path.substr(start, slash == String::npos ? String::npos : slash - start));
        if (!n || slash == String::npos) return n;
        start = slash + 1;
    }
}

// What the file list shows as chosen or filtered in a folder, as full paths.
std::set<String> MarkedIn(TProfEditDlg* dlg, const String& folder) {
    // Only chosen and filtered items count; excluded and other states are left out, so the set can
    // be compared directly with what the backup collects.
    std::set<String> marked;
    for (int i = 0; i < dlg->mFileListView->Count(); ++i) {
        TListItem* item = dlg->mFileListView->Item(i);
        if (item->StateIndex() == FileStateChosen || item->StateIndex() == FileStateFiltered)
            marked.insert(folder + "\\" + item->Caption());
    }
    return marked;
}

// Keyed by caption, so two items with the same caption would leave one entry, the later one's
// state.
std::map<String, int> StatesIn(TProfEditDlg* dlg) {
    std::map<String, int> states;
    for (int i = 0; i < dlg->mFileListView->Count(); ++i)
        states[dlg->mFileListView->Item(i)->Caption()] = dlg->mFileListView->Item(i)->StateIndex();
    return states;
}

class ProfileEditor : public testing::Test {
protected:
    void SetUp() override {
        // An empty QV_FIXTURE_DRIVE means the drives are not set up, so the test is skipped rather
        // than failed.
        if (Env("QV_FIXTURE_DRIVE").empty()) GTEST_SKIP() << "run by ProfileEditor_test.py";
        guitest::StartWatchdog(300);
        F = Drive("QV_FIXTURE_DRIVE");
        // Makes the fixture drive the current one; DrivesOfferedAndUnavailableOnes relies on this
        // when it expects F to be the selected drive.
        SetCurrentDirectoryA((F + "\\").c_str());
        // Master holds Text (*.txt) and Docs (*.doc), the filter names the tests click and expect
        // by name.
        testfilters::AddFilter(Master, "Text", {"*.txt"});
        testfilters::AddFilter(Master, "Docs", {"*.doc"});
        Dlg = CreateForm<TProfEditDlg>(nullptr);
        const String cd = Drive("QV_CD_DRIVE") + "\\";
        // Only the CD drive's root, with its trailing backslash, reports DRIVE_CDROM; every other
        // root is passed to GetDriveTypeA. The comparison therefore needs roots in the "Y:\\"
        // form.
        Dlg->DriveTypeOf = [cd](const String& root) {
            // The CD stand-in answers like any folder; only its type is that of a CD.
            return root == cd ? static_cast<UINT>(DRIVE_CDROM) : GetDriveTypeA(root.c_str());
        };
    }
    void TearDown() override {
        // Dlg stays null when SetUp skipped before creating it.
        if (Dlg) Dlg->Free();
    }

    String F;
    CBuFiltList Master;
    TProfEditDlg* Dlg = nullptr;
    guitest::BoxRecorder Recorder;
    // A reference to the recorder's Shown list; the tests check that it is empty at their end.
    std::vector<String>& Boxes = Recorder.Shown;
};

TEST_F(ProfileEditor, WhatTheEditorMarksIsWhatTheBackupCollects) {
    CBuProfile opener;
    Dlg->SetProfile(&opener, &Master, true);
    std::map<String, int> inData, inSub, inData2;
    std::vector<String> inOther;
    // The actions are queued before ShowModal and run in order inside its modal loop. Values read
    // there are copied into locals and checked only after the last key closes the dialog.
    RunActions({
        [&] { ClickNode(NodeOf(Dlg->mDirTreeView, F + "\\Data")); },
        [&] {
            EXPECT_EQ(Dlg->SelectedFolderPath(), F + "\\Data");
            // The Text filter on Data makes a.txt filtered, and it also covers Data\\sub, where
            // c.txt shows as filtered.
            ClickFilter(Dlg->mFiltListBox, "Text", 40);  // on the name: the editor toggles it
        },
        [&] { ClickFile(Dlg->mFileListView, "b.doc"); },
        [&] {
            // Captured after b.doc was clicked, so b.doc shows as chosen while a.txt stays
            // filtered.
            inData = StatesIn(Dlg);
            Dlg->mDirTreeView->SetFocus();
            Key(Dlg->mDirTreeView, VK_RIGHT);  // expands Data
            Key(Dlg->mDirTreeView, VK_DOWN);   // to sub
        },
        [&] {
            EXPECT_EQ(Dlg->SelectedFolderPath(), F + "\\Data\\sub");
            inSub = StatesIn(Dlg);
            Key(Dlg->mDirTreeView, VK_DOWN);  // Data2
        },
        [&] {
            EXPECT_EQ(Dlg->SelectedFolderPath(), F + "\\Data2");
            inData2 = StatesIn(Dlg);
            ClickNode(NodeOf(Dlg->mDirTreeView, F + "\\Other"));
        },
        [&] {
            for (int i = 0; i < Dlg->mFileListView->Count(); ++i) inOther.push_back(Dlg->mFileListView->Item(i)->Caption());
            ClickFile(Dlg->mFileListView, "f.bin");
        },
        [&] { Key(Dlg->mFileListView, VK_RETURN); },
    });
    // Enter on the file list closes the dialog with mrOk, which keeps the edits.
    ASSERT_EQ(Dlg->ShowModal(), mrOk);
    // The list is in name order, whatever order the folder search reports.
    EXPECT_EQ(inOther, (std::vector<String>{"alpha.txt", "e.txt", "f.bin", "Mid.txt", "Zeta.txt"}));
    EXPECT_EQ(inData, (std::map<String, int>{{"a.txt", FileStateFiltered}, {"b.doc", FileStateChosen}}));
    EXPECT_EQ(inSub, (std::map<String, int>{{"c.txt", FileStateFiltered}, {"g.doc", FileStateExcluded}}));
    // A sibling whose name begins like the folder is not covered by it.
    EXPECT_EQ(inData2, (std::map<String, int>{{"d.txt", FileStateExcluded}}));

    CBuProfile* edited = Dlg->GetProfile();
    ASSERT_EQ(edited->GetDirs().GetCount(), 1);
    CBuDir* data = edited->GetDirs().GetAt(0);
    EXPECT_EQ(data->GetPath(), F + "\\Data");
    // Nothing touched the sub-folder box, so a folder added through a filter click is recursive by
    // default; this is why sub's c.txt showed as filtered.
    EXPECT_TRUE(data->GetRecurse());
    ASSERT_EQ(data->GetFilterCount(), 1);
    EXPECT_EQ(data->GetFilterName(0), "Text");

    // Every folder of the drive, as the editor marks it, against the backup's own search.
    std::set<String> marked;
    // The empty entry stands for the drive root, which is taken as the tree's first node instead
    // of through NodeOf.
    for (const char* folder : {"", "\\Data", "\\Data\\sub", "\\Data2", "\\Other"}) {
        TTreeNode* node = folder[0] ? NodeOf(Dlg->mDirTreeView, F + folder) : Dlg->mDirTreeView->GetFirstNode();
        ASSERT_NE(node, nullptr) << folder;
        // Selecting a node refills the file list, which MarkedIn reads next.
        Dlg->mDirTreeView->SetSelected(node);
        for (const String& p : MarkedIn(Dlg, F + folder)) marked.insert(p);
    }
    CBuProfile profile;
    // The backup works on a fresh profile holding only the copied selection. The four string lists
    // exist only because BuildChangedList takes them; none is read afterwards.
    profile.CopySelectionFrom(*edited);
    TStringList a, b, c, d;
    CBuFileList& changed = profile.BuildChangedList(false, Master, a, b, c, d);
    std::set<String> collected;
    for (int32_t i = 0; i < changed.GetCount(); ++i) collected.insert(changed.GetAt(i)->GetPath());
    // The editor's marks and the backup's search must match file for file, including the chosen
    // f.bin in Other, a folder with no filter.
    EXPECT_EQ(marked, collected);
    EXPECT_EQ(collected, (std::set<String>{F + "\\Data\\a.txt", F + "\\Data\\b.doc", F + "\\Data\\sub\\c.txt",
                                           F + "\\Other\\f.bin"}));
    // The folder images follow the profile.
    EXPECT_EQ(NodeOf(Dlg->mDirTreeView, F + "\\Data")->ImageIndex(), FolderImageFiltered);
    EXPECT_EQ(NodeOf(Dlg->mDirTreeView, F + "\\Other")->ImageIndex(), FolderImageChosen);
    // Data2 is not covered by Data, so it keeps the plain image.
    EXPECT_EQ(NodeOf(Dlg->mDirTreeView, F + "\\Data2")->ImageIndex(), FolderImagePlain);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(ProfileEditor, ClickingAFileTwiceReturnsItToItsState) {
    CBuProfile opener;
    // A non-recursive Data with the Text filter, so a.txt starts as filtered and b.doc as
    // excluded.
    CBuDir* dir = opener.GetDirs().AddPath(F + "\\Data", false);
    dir->AddFilterName("Text");
    Dlg->SetProfile(&opener, &Master, true);
    std::vector<std::map<String, int>> seen;
    // Captures the file states after each click, giving five snapshots.
    auto record = [&] { seen.push_back(StatesIn(Dlg)); };
    RunActions({
        [&] { ClickNode(NodeOf(Dlg->mDirTreeView, F + "\\Data")); },
        record,
        [&] { ClickFile(Dlg->mFileListView, "a.txt"); },
        record,
        [&] { ClickFile(Dlg->mFileListView, "a.txt"); },
        record,
        [&] { ClickFile(Dlg->mFileListView, "b.doc"); },
        record,
        [&] { ClickFile(Dlg->mFileListView, "b.doc"); },
        record,
        [&] { Key(Dlg->mFileListView, VK_ESCAPE); },
    });
    // Escape cancels the dialog.
    ASSERT_EQ(Dlg->ShowModal(), mrCancel);
    const int chosen = FileStateChosen, filtered = FileStateFiltered, excluded = FileStateExcluded;
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], (std::map<String, int>{{"a.txt", filtered}, {"b.doc", excluded}}));
    EXPECT_EQ(seen[1], (std::map<String, int>{{"a.txt", chosen}, {"b.doc", excluded}}));
    EXPECT_EQ(seen[2], (std::map<String, int>{{"a.txt", filtered}, {"b.doc", excluded}}));
    EXPECT_EQ(seen[3], (std::map<String, int>{{"a.txt", filtered}, {"b.doc", chosen}}));
    EXPECT_EQ(seen[4], (std::map<String, int>{{"a.txt", filtered}, {"b.doc", excluded}}));
    // Cancelled: the opener's profile is as it was.
    EXPECT_EQ(opener.GetFiles().Count(), 0);
    EXPECT_EQ(opener.GetDirs().GetCount(), 1);
}

TEST_F(ProfileEditor, FiltersByKeyAndCheckBoxAndReopeningKeepsTheSubFolderFlag) {
    CBuProfile opener;
    // Added with recursion off; the checks below expect the sub-folder box enabled but unchecked.
    opener.GetDirs().AddPath(F + "\\Data", false)->AddFilterName("Text");
    bool recurseEnabled = true, recurseChecked = true;
    Dlg->SetProfile(&opener, &Master, true);
    RunActions({
        [&] { ClickNode(NodeOf(Dlg->mDirTreeView, F + "\\Data")); },
        [&] {
            recurseEnabled = Dlg->mRecurseCheck->Enabled();
            recurseChecked = Dlg->mRecurseCheck->Checked();
            Key(Dlg->mDirTreeView, VK_ESCAPE);
        },
    });
    ASSERT_EQ(Dlg->ShowModal(), mrCancel);
    EXPECT_TRUE(recurseEnabled);
    EXPECT_FALSE(recurseChecked);

    // Opened again with the same folder still selected from the last showing.
    Dlg->SetProfile(&opener, &Master, true);
    std::vector<String> afterSpace;
    RunActions({
        [&] { ClickNode(NodeOf(Dlg->mDirTreeView, F + "\\Data")); },
        [&] { ClickFilter(Dlg->mFiltListBox, "Docs", 4); },  // the list toggles its own box
        [&] {
            EXPECT_EQ(Dlg->GetProfile()->GetDirs().Find(F + "\\Data")->GetFilterCount(), 2);
            Dlg->mFiltListBox->SetFocus();
            // Space toggles the selected item, Docs, so afterSpace should hold only Text.
            Key(Dlg->mFiltListBox, VK_SPACE);  // Docs is the selected item: off again
        },
        [&] {
            CBuDir* d = Dlg->GetProfile()->GetDirs().Find(F + "\\Data");
            ASSERT_NE(d, nullptr);
            for (int i = 0; i < d->GetFilterCount(); ++i) afterSpace.push_back(d->GetFilterName(i));
            // Unchecking the last filter removes the folder and disables the flag.
            ClickFilter(Dlg->mFiltListBox, "Text", 40);
        },
        [&] {
            EXPECT_EQ(Dlg->GetProfile()->GetDirs().Find(F + "\\Data"), nullptr);
            EXPECT_FALSE(Dlg->mRecurseCheck->Enabled());
            // Data returns with Text as its only filter. The later check shows its flag stays off,
            // as the unchecked box showed it.
            ClickFilter(Dlg->mFiltListBox, "Text", 40);  // back, with the flag as the box shows it
        },
        [&] { Key(Dlg->mFiltListBox, VK_RETURN); },
    });
    ASSERT_EQ(Dlg->ShowModal(), mrOk);
    EXPECT_EQ(afterSpace, std::vector<String>{"Text"});
    CBuDir* d = Dlg->GetProfile()->GetDirs().Find(F + "\\Data");
    ASSERT_NE(d, nullptr);
    // Recursion was never turned on in either showing, so the flag must still be false.
    EXPECT_FALSE(d->GetRecurse()) << "showing the editor changed the folder's sub-folder flag";
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(ProfileEditor, DrivesOfferedAndUnavailableOnes) {
    const String cd = Drive("QV_CD_DRIVE"), dead = Drive("QV_DEAD_DRIVE");
    auto items = [this] {
        std::set<String> s;
        for (int i = 0; i < Dlg->mDriveComboBox->Count(); ++i) s.insert(Dlg->mDriveComboBox->Item(i));
        return s;
    };
    CBuProfile plain;
    Dlg->SetProfile(&plain, &Master, true);
    // With an empty profile, the CD and the dead drive appear in neither form, plain or marked
    // unavailable.
    std::set<String> without = items();
    EXPECT_TRUE(without.count(F));
    for (const String& d : {cd, dead}) {
        EXPECT_FALSE(without.count(d)) << d;
        EXPECT_FALSE(without.count(d + " (not available)")) << d;
    }
    // The current drive is the one selected.
    EXPECT_EQ(Dlg->SelectedDrive(), F);

    CBuProfile withRootFiles;
    withRootFiles.GetFiles().Add(cd + "\\readme.txt");
    withRootFiles.GetFiles().Add(dead + "\\lost.txt");
    // Files on the CD and on the dead drive make both drives appear, marked " (not available)".
    // The CD does not also appear in its plain form.
    Dlg->SetProfile(&withRootFiles, &Master, true);
    std::set<String> with = items();
    EXPECT_TRUE(with.count(cd + " (not available)"));
    EXPECT_TRUE(with.count(dead + " (not available)"));
    EXPECT_FALSE(with.count(cd));

    int treeCount = -1, rootImage = -1;
    bool filtersEnabled = true, filesEnabled = true;
    RunActions({
        [&] {
            Dlg->mDriveComboBox->SetFocus();
            // A letter key's virtual-key code is its upper-case character, so the drive letter is
            // sent as the key.
            Key(Dlg->mDriveComboBox, static_cast<WORD>(cd[0]));  // picks the CD entry
        },
        [&] {
            treeCount = Dlg->mDirTreeView->Count();
            if (Dlg->mDirTreeView->GetFirstNode()) rootImage = Dlg->mDirTreeView->GetFirstNode()->ImageIndex();
            filtersEnabled = Dlg->mFiltListBox->Enabled();
            filesEnabled = Dlg->mFileListView->Enabled();
            Key(Dlg->mDriveComboBox, VK_ESCAPE);
        },
    });
    ASSERT_EQ(Dlg->ShowModal(), mrCancel);
    // Picking the unavailable CD gives a tree of one node with the missing image and disables both
    // lists.
    EXPECT_EQ(treeCount, 1);
    EXPECT_EQ(rootImage, FolderImageMissing);
    EXPECT_FALSE(filtersEnabled);
    EXPECT_FALSE(filesEnabled);
}

TEST_F(ProfileEditor, FoldersAndDrivesThatVanishLeaveTheTreeUsable) {
    const String vanish = F + "\\Vanish";
    // ForceFolderPath creates Vanish and Vanish\\deep, so the folder has a child and can be
    // expanded.
    ASSERT_TRUE(ForceFolderPath(vanish + "\\deep"));
    const String flaky = Drive("QV_FLAKY_DRIVE");
    const String flakyTarget = Env("QV_FLAKY_TARGET");
    CBuProfile plain;
    Dlg->SetProfile(&plain, &Master, true);
    bool vanishGone = false, othersStay = false, listed = false, emptyTree = false, disabled = false;
    RunActions({
        [&] { ClickNode(NodeOf(Dlg->mDirTreeView, vanish)); },
        [&] {
            RemoveDirectoryA((vanish + "\\deep").c_str());
            RemoveDirectoryA(vanish.c_str());
            // The folder is removed while its node is still in the tree, and only then expanded.
            Key(Dlg->mDirTreeView, VK_RIGHT);  // expanding the gone folder
        },
        [] {},
        [&] {
            vanishGone = NodeOf(Dlg->mDirTreeView, vanish) == nullptr;
            othersStay = NodeOf(Dlg->mDirTreeView, F + "\\Data") != nullptr;
            // The flaky drive must have been listed before it stops answering.
            for (int i = 0; i < Dlg->mDriveComboBox->Count(); ++i) listed |= Dlg->mDriveComboBox->Item(i) == flaky;
            // The drive stops answering after the drive list was built.
            RemoveDirectoryA((flakyTarget + "\\folder").c_str());
            RemoveDirectoryA(flakyTarget.c_str());
            Dlg->mDriveComboBox->SetFocus();
            Key(Dlg->mDriveComboBox, static_cast<WORD>(flaky[0]));
        },
        [&] {
            emptyTree = Dlg->mDirTreeView->Count() == 0;
            disabled = !Dlg->mFiltListBox->Enabled() && !Dlg->mFileListView->Enabled();
            // A click on the empty tree does nothing harmful.
            PostClick(Dlg->mDirTreeView->Handle(), 20, 10);
        },
        [&] { Key(Dlg->mDriveComboBox, VK_ESCAPE); },
    });
    ASSERT_EQ(Dlg->ShowModal(), mrCancel);
    EXPECT_TRUE(vanishGone);
    EXPECT_TRUE(othersStay);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(emptyTree);
    EXPECT_TRUE(disabled);
    // None of this added a folder to the profile.
    EXPECT_EQ(Dlg->GetProfile()->GetDirs().GetCount(), 0);
}

// A name the code page cannot hold is shown with the reason the backup gives it and cannot be
// chosen; the folder of such a name says the same of itself.
TEST_F(ProfileEditor, NamesOutsideTheCodePageSayWhyTheyAreNotBackedUp) {
    const String wide = F + "\\Wide";
    // The reason the file list appends to such a name, after two blanks.
    const String why = "-- Name cannot be stored (characters outside the system's code page).";
    CBuProfile opener;
    opener.GetDirs().AddPath(wide, true)->AddFilterName("Text");
    Dlg->SetProfile(&opener, &Master, true);
    std::map<String, int> inWide, afterClick, inFolder;
    String folder;
    RunActions({
        [&] { ClickNode(NodeOf(Dlg->mDirTreeView, wide)); },
        [&] {
            inWide = StatesIn(Dlg);
            // The file list shows such a name with '?' in place of each character it cannot hold,
            // followed by the reason.
            ClickFile(Dlg->mFileListView, "???.txt  " + why);
        },
        [&] {
            afterClick = StatesIn(Dlg);
            Dlg->mDirTreeView->SetFocus();
            Key(Dlg->mDirTreeView, VK_RIGHT);  // expands Wide
            Key(Dlg->mDirTreeView, VK_DOWN);   // to its one folder
        },
        [&] {
            folder = Dlg->SelectedFolderPath();
            inFolder = StatesIn(Dlg);
            Key(Dlg->mDirTreeView, VK_RETURN);
        },
    });
    ASSERT_EQ(Dlg->ShowModal(), mrOk);
    const int excluded = FileStateExcluded;
    EXPECT_EQ(inWide, (std::map<String, int>{
                          {"?.txt  " + why, excluded}, {"???.txt  " + why, excluded}, {"a.txt", FileStateFiltered}}));
    // Clicking the excluded name changes no state.
    EXPECT_EQ(afterClick, inWide);
    // The sub-folder's name is shown in the same '?' form; inside it, the list holds only the
    // reason, as an excluded line.
    EXPECT_EQ(folder, wide + "\\??");
    EXPECT_EQ(inFolder, (std::map<String, int>{{why, excluded}}));
    // No single file was chosen, so nothing with such a name reaches the profile.
    EXPECT_EQ(Dlg->GetProfile()->GetFiles().Count(), 0);
    EXPECT_TRUE(Boxes.empty());
}

}  // namespace
