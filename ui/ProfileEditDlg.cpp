/*
 * Edits a working copy of one profile's backup selection. The drive combo chooses the root of a
 * folder tree, which is filled lazily as folders open. Selecting a folder shows the filters
 * attached to it in the filter checklist and lists its files with their states. Checking filters
 * rebuilds that folder's entry in the copy's folder list, and clicking a file adds it to or
 * removes it from the copy's file list. Folder and file images are recomputed from the copy after
 * each change. SetProfile must be given the profile and the master filter list before the dialog
 * is shown, and FormShow then rebuilds every list.
 */
#include "ui/ProfileEditDlg.h"

#include <windows.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "model/DialogHelpers.h"
#include "model/Filesearch.h"
#include "model/Miscunit.h"
#include "platform/DialogLayout.h"
#include "platform/FileSearch.h"
#include "platform/FixedLabel.h"
#include "platform/WindowsSessionEnd.h"
#include "sessions/SessionSummary.h"
#include "ui/FilterDlg.h"
#include "ui/SummaryDlg.h"

// Appended to a drive the profile still uses but that cannot be browsed now, for example "E: (not
// available)"; IsUnavailableDrive recognises nodes by it.
const char NotAvailableSuffix[] = "(not available)";
TProfEditDlg* ProfEditDlg = nullptr;

namespace {

// Posted to the dialog when an expanding folder was found gone: the node is deleted only after
// the tree's expanding notification has returned, so the tree never touches a freed node.
constexpr UINT WM_FOLDER_VANISHED = WM_APP + 0x31;

bool FolderExists(const String& path) {
    TQuietDriveErrors quiet;
    // The added backslash makes "C:" mean the drive's root rather than its current folder;
    // "C:\Data" becomes "C:\Data\" as well.
    const DWORD a = GetFileAttributesA((path + "\\").c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

String LastPart(const String& path) {
    const size_t slash = path.rfind('\\');
    // For example, "C:\Data\a.txt" gives "a.txt", and a path without a backslash is answered
    // whole.
    return slash == String::npos ? path : path.substr(slash + 1);
}

// Why a file or folder the search could not name in the code page is never backed up: the
// words the session's summary gives it.
String NotStorableText() { return BackupReasonLine(bsNameNotStorable); }

UINT SystemDriveType(const String& root) { return GetDriveTypeA(root.c_str()); }

}  // namespace

TProfEditDlg::TProfEditDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Editing Profile", 780, 520);
    // The drive test goes through this hook, which is set to the system's answer here.
    DriveTypeOf = &SystemDriveType;
    // The image lists are built first because BuildLayout hands them to the tree, the file list
    // and the key.
    BuildImages();
    BuildLayout();
    BuildSymbolKey();
    OnShow = Bind(this, &TProfEditDlg::FormShow);
    OnDestroy = Bind(this, &TProfEditDlg::FormDestroy);
}

TProfEditDlg::~TProfEditDlg() = default;

void TProfEditDlg::BuildImages() {
    // Plain, chosen, filtered and missing folders, each followed by its selected form.
    mDirImageList = new TImageList(this, 16, 16);
    for (COLORREF c : {RGB(230, 200, 90), RGB(250, 225, 120), RGB(40, 150, 60), RGB(80, 190, 100),
                       RGB(40, 90, 210), RGB(90, 140, 240), RGB(150, 150, 150), RGB(190, 190, 190)})
        mDirImageList->AddColor(c);
    mFileImageList = new TImageList(this, 16, 16);
    // These serve as the file list's state images, one for each file state the list shows.
    for (COLORREF c : {RGB(40, 150, 60), RGB(40, 90, 210), RGB(255, 255, 255)}) mFileImageList->AddColor(c);
    mKeyImageList = new TImageList(this, 16, 16);
    // The key repeats the four folder pairs at 0–7 for display only, while BuildSymbolKey takes
    // the file colours at 6 and 7 and the missing-drive colour at 8.
    for (COLORREF c : {RGB(230, 200, 90), RGB(250, 225, 120), RGB(40, 150, 60), RGB(80, 190, 100),
                       RGB(40, 90, 210), RGB(90, 140, 240), RGB(40, 150, 60), RGB(40, 90, 210),
                       RGB(150, 150, 150)})
        mKeyImageList->AddColor(c);
}

void TProfEditDlg::BuildLayout() {
    mLeftPanel = Make<TPanel>(this, 8, 8, 250, 380);
    mLeftPanel->SetBevelOuter(bvLowered);
    mDirLabel = MakeFixedLabel(mLeftPanel, 6, 4, 238, 16, "Directory Selector");
    mDirTreeView = Make<TTreeView>(mLeftPanel, 6, 24, 238, 318);
    mDirTreeView->SetSorted(true);
    mDirTreeView->SetReadOnly(true);
    // The selected folder stays marked while the filter list or file list has the focus.
    mDirTreeView->SetHideSelection(false);
    mDirTreeView->SetImages(mDirImageList);
    mDirTreeView->OnChange = Bind(this, &TProfEditDlg::mDirTreeViewChange);
    mDirTreeView->OnExpanding = Bind(this, &TProfEditDlg::mDirTreeViewExpanding);
    mDirTreeView->OnHasChildren = Bind(this, &TProfEditDlg::mDirTreeViewHasChildren);
    mLeftTopPanel = Make<TPanel>(mLeftPanel, 6, 348, 238, 26);
    mLeftTopPanel->SetBevelOuter(bvNone);
    mDriveComboBox = Make<TComboBox>(mLeftTopPanel, 0, 0, 238, 200);
    mDriveComboBox->OnChange = Bind(this, &TProfEditDlg::mDriveComboBoxChange);
    mLeftTopPanel->OnResize = Bind(this, &TProfEditDlg::mLeftTopPanelResize);

    mCentrePanel = Make<TPanel>(this, 264, 8, 230, 380);
    mCentrePanel->SetBevelOuter(bvLowered);
    mFiltLabel = MakeFixedLabel(mCentrePanel, 6, 4, 218, 16, "Filter Selector");
    mFiltListBox = Make<TCheckListBox>(mCentrePanel, 6, 24, 218, 150);
    // Sorting is harmless because filters are matched by item text, both against the master list
    // and against a folder's filter names.
    mFiltListBox->SetSorted(true);
    mFiltListBox->OnMouseDown = Bind(this, &TProfEditDlg::mFiltListBoxMouseDown);
    mFiltListBox->OnClickCheck = Bind(this, &TProfEditDlg::mFiltListBoxClickCheck);
    mRecurseCheck = Make<TCheckBox>(mCentrePanel, 6, 180, 218, 20, "Apply filter to sub-folders");
    mRecurseCheck->SetChecked(true);
    // The check is enabled only while the selected folder has a filter entry, as ShowFolderFilters
    // and the check handler arrange.
    mRecurseCheck->SetEnabled(false);
    mRecurseCheck->OnClick = Bind(this, &TProfEditDlg::mRecurseCheckClick);
    mFilterWizard = Make<TButton>(mCentrePanel, 6, 204, 120, 25, "Filter &Wizard");
    mFilterWizard->OnClick = Bind(this, &TProfEditDlg::mFilterWizardClick);
    mKeyLabel = MakeFixedLabel(mCentrePanel, 6, 236, 218, 16, "Symbol Key");
    TreeView1 = Make<TTreeView>(mCentrePanel, 6, 254, 218, 120);
    TreeView1->SetReadOnly(true);
    TreeView1->SetImages(mKeyImageList);

    mRightPanel = Make<TPanel>(this, 500, 8, 272, 380);
    mRightPanel->SetBevelOuter(bvLowered);
    mFileLabel = MakeFixedLabel(mRightPanel, 6, 4, 260, 16, "File Selector");
    // Kept in order by FillFileList itself: a list control that sorts each insert takes
    // seconds to fill a large folder.
    mFileListView = Make<TListView>(mRightPanel, 6, 24, 260, 350, "", lvNoHeader | lvRowSelect | lvShowSelAlways);
    mFileListView->SetStateImages(mFileImageList);
    mFileListView->OnMouseDown = Bind(this, &TProfEditDlg::mFileListViewMouseDown);

    mBottomPanel = Make<TPanel>(this, 8, 394, 764, 118);
    mBottomPanel->SetBevelOuter(bvNone);
    const char* tips[] = {"- Select a file for backup by left-clicking its name in the file selector window.",
                          "- To select files by filter, click on a directory folder in the directory selector window,",
                          "   then click on the check-box of the desired filter in the filter selector window.",
                          "- Filters are created and modified with the Filter Wizard."};
    for (int i = 0; i < 4; ++i) MakeFixedLabel(mBottomPanel, 4, 4 + 18 * i, 560, 16, tips[i]);
    mApplyButton = Make<TButton>(mBottomPanel, 596, 2, 160, 27, "&Save Changes");
    // Save and Cancel just close the dialog with their results; nothing here writes the working
    // copy back.
    mApplyButton->SetModalResult(mrOk);
    mApplyButton->SetDefault(true);
    mCancelButton = Make<TButton>(mBottomPanel, 596, 34, 160, 27, "&Cancel Changes");
    mCancelButton->SetModalResult(mrCancel);
    mCancelButton->SetCancel(true);
    mSummaryButton = Make<TButton>(mBottomPanel, 596, 66, 160, 27, "&Profile Summary");
    mSummaryButton->OnClick = Bind(this, &TProfEditDlg::mSummaryButtonClick);
}

void TProfEditDlg::BuildSymbolKey() {
    struct Entry {
        const char* text;
        int image;
    } entries[] = {{"Directory folder", 0},           {"Folder with filter ", 4},
                   {"Folder with selected files", 2}, {"Drive unavailable", 8},
                   {"File selected individually", 6}, {"File selected by filter", 7}};
    // Each key line uses the same image whether or not it is selected.
    for (const Entry& e : entries) {
        TTreeNode* n = TreeView1->AddChild(nullptr, e.text);
        n->SetImageIndex(e.image);
        n->SetSelectedIndex(e.image);
    }
}

void TProfEditDlg::Dispatch(TMessage& msg) {
    if (msg.Msg == WM_ENDSESSION) {
        // Windows tells every top-level window; the program ends with the session.
        if (WindowsSessionEnd::Ends(msg.WParam)) EndWithoutFarewell();
        // The message is answered here whether or not the session ends, so it never reaches the
        // form's own handler.
        msg.Result = 0;
        return;
    }
    if (msg.Msg == WM_FOLDER_VANISHED) {
        RemoveVanishedFolder();
        msg.Result = 0;
        return;
    }
    TForm::Dispatch(msg);
}

// ---- the working copy ------------------------------------------------------------------

void TProfEditDlg::SetProfile(const CBuProfile* profile, CBuFiltList* master, bool allowNetworkDrives) {
    // FillDriveCombo runs again here because the drives offered as unavailable depend on which
    // drives this profile uses.
    FProfile.CopySelectionFrom(*profile);
    FFilterList = master;
    FAllowNetworkDrives = allowNetworkDrives;
    FillDriveCombo();
}

void TProfEditDlg::FormShow(TObject*) {
    // The recurse check starts checked on each showing, without that counting as a change to the
    // copy.
    SetRecurseQuietly(true);
    FillDriveCombo();
    RebuildTree();
    FillFilterList();
    ShowFolderFilters();
}

void TProfEditDlg::FormDestroy(TObject*) {
    // Ended from outside, the box would hold the end up with no one there to answer it.
    if (FNoFarewell) return;
    ShowMsg("Goodbye");
}

// ---- drives ------------------------------------------------------------------------------

void TProfEditDlg::FillDriveCombo() {
    mDriveComboBox->Clear();
    // For each letter A–Z: a usable drive is listed as "C:", and an unusable one the profile still
    // uses as "E: (not available)". A letter whose test throws is left out without stopping the
    // rest.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const String drive = String(1, letter) + ":";
        try {
            if (IsDriveUsable(drive))
                mDriveComboBox->Add(drive);
            else if (ProfileUsesDrive(drive))
                mDriveComboBox->Add(drive + " " + NotAvailableSuffix);
        } catch (const std::exception&) {
            // A drive that fails its test is not offered.
        }
    }
    // With nothing listed, no item is selected; ResetTree then finds no drive and disables both
    // lists.
    if (mDriveComboBox->Count() == 0) return;
    mDriveComboBox->SetItemIndex(0);
    char current[MAX_PATH] = {};
    // The current folder's drive is preselected when it is listed plainly. For example, "c:\work"
    // selects "C:", while a drive shown with the suffix is not matched and item 0 stays selected.
    if (GetCurrentDirectoryA(MAX_PATH, current) >= 2 && current[1] == ':') {
        const String own = String(1, static_cast<char>(toupper(static_cast<unsigned char>(current[0])))) + ":";
        for (int i = 0; i < mDriveComboBox->Count(); ++i)
            if (mDriveComboBox->Item(i) == own) mDriveComboBox->SetItemIndex(i);
    }
}

bool TProfEditDlg::IsDriveUsable(const String& drive) {
    // Fixed drives must also be ready, and remote ones must in addition be allowed. Every other
    // type, such as removable or CD drives, is never usable here and can only appear with the
    // suffix.
    switch (DriveTypeOf(drive + "\\")) {
        case DRIVE_FIXED: return IsDriveReady(drive + "\\");
        case DRIVE_REMOTE: return AllowsNetworkDrives() && IsDriveReady(drive + "\\");
        default: return false;
    }
}

bool TProfEditDlg::ProfileUsesDrive(const String& drive) const { return FProfile.HasFileInDriveRoot(drive); }

String TProfEditDlg::SelectedDrive() const {
    const int i = mDriveComboBox->ItemIndex();
    // The text may carry the unavailable suffix, which the root node then shows.
    return i < 0 ? String() : mDriveComboBox->Item(i);
}

// ---- the folder tree ---------------------------------------------------------------------

void TProfEditDlg::RebuildTree() {
    ResetTree();
    // The expansion sorts the root's children; this sort covers the whole tree.
    mDirTreeView->AlphaSort();
}

void TProfEditDlg::ResetTree() {
    mDirTreeView->Clear();
    const String drive = SelectedDrive();
    if (drive.empty()) {
        // No drive to browse: nothing to choose from.
        EnableLists(false);
        mFileListView->Clear();
        return;
    }
    TTreeNode* root = mDirTreeView->AddChild(nullptr, drive);
    // The expansion may delete the root when the drive's folder cannot be found, which is why the
    // first node is fetched again below.
    ExpandFolder(root);
    // A drive that stopped answering loses its root node in the expansion.
    root = mDirTreeView->GetFirstNode();
    if (!root) {
        EnableLists(false);
        mFileListView->Clear();
        return;
    }
    // An unavailable root is still shown and selected, but the lists stay disabled.
    EnableLists(!IsUnavailableDrive(root));
    root->Expand(false);
    mDirTreeView->SetSelected(root);
    SetFolderImage(root);
}

void TProfEditDlg::EnableLists(bool on) {
    mFiltListBox->SetEnabled(on);
    mFileListView->SetEnabled(on);
}

bool TProfEditDlg::IsUnavailableDrive(const TTreeNode* node) {
    if (!node) return false;
    const String text = node->Text();
    // Only a node whose second character is ':' is tested for the suffix, so a folder name
    // containing the suffix deeper in the tree does not count.
    return text.size() >= 2 && text[1] == ':' && text.find(NotAvailableSuffix) != String::npos;
}

TTreeNode* TProfEditDlg::FindOrAddChild(TTreeChildIndex& children, const String& parentPath, const String& text,
                                         bool& existed) {
    TTreeNode* child = children.Find(text);
    existed = child != nullptr;
    // A new child comes with its image; it goes at the end, and the one sort puts it in place.
    return existed ? child : children.Add(text, FolderImageOf(parentPath + "\\" + text));
}

// The answer becomes the tree's AllowExpansion. An unavailable drive only gets its image and
// answers true. A folder that is gone is deleted, and its parent is expanded again, which climbs
// until a folder exists; losing the root ends with a null parent and false.
bool TProfEditDlg::ExpandFolder(TTreeNode* node) {
    if (!node) return false;
    if (IsUnavailableDrive(node)) {
        SetFolderImage(node);
        return true;
    }
    const String path = GetNodePath(node);
    if (!FolderExists(path)) {
        TTreeNode* parent = node->Parent();
        node->Delete();
        ExpandFolder(parent);
        return false;
    }
    THourGlass wait;
    TPaintDuringFill painting;
    const TUpdateScope update(*mDirTreeView);
    // The children already shown (from an earlier expansion) are found by name, not by a walk
    // along them for every folder.
    TTreeChildIndex children(*mDirTreeView, node);
    // The search answers full paths, so LastPart gives the node text and the full path feeds
    // HasSubFolders.
    CFolderSearch folders(path + "\\");
    for (int32_t i = 0; i < folders.GetCount(); ++i) {
        bool existed = false;
        TTreeNode* child = FindOrAddChild(children, path, LastPart(folders.GetAt(i)), existed);
        if (existed && child->GetFirstChild()) {
            // Expanded before: its nodes go when the disk holds no sub-folder of it any more.
            if (HasSubFolders(folders.GetAt(i) + "\\")) {
                // A child that keeps sub-folders keeps its earlier nodes too; only its expand
                // button is refreshed.
                child->SetHasChildren(true);
            } else {
                child->DeleteChildren();
                child->SetHasChildren(false);
            }
        } else {
            // The disk is asked for its expand button when the tree first shows it: a folder of
            // ten thousand sub-folders is not searched ten thousand times more to be opened.
            child->AskHasChildren();
        }
        painting.Tick();
    }
    // Only the expanded node's children are sorted, once, after all have been added.
    node->AlphaSort();
    // A folder without sub-folders answers false, so the tree shows no expansion for it.
    return node->GetFirstChild() != nullptr;
}

bool TProfEditDlg::mDirTreeViewHasChildren(TObject*, TTreeNode* Node) {
    // An unavailable drive reports no children, so its node shows no expand button and no disk
    // access is tried.
    return !IsUnavailableDrive(Node) && HasSubFolders(GetNodePath(Node) + "\\");
}

void TProfEditDlg::mDirTreeViewExpanding(TObject*, TTreeNode* Node, bool& AllowExpansion) {
    if (Node && !IsUnavailableDrive(Node) && !FolderExists(GetNodePath(Node))) {
        // The node may not be deleted inside its own notification.
        AllowExpansion = false;
        // The path is kept rather than the node, and the message handler looks the node up again.
        FVanishedPath = GetNodePath(Node);
        PostMessageA(Handle(), WM_FOLDER_VANISHED, 0, 0);
        return;
    }
    AllowExpansion = ExpandFolder(Node);
}

// Walks the tree one path part at a time, starting among the top-level nodes. For example,
// "C:\Data\x" looks up "C:", then "Data" under it, then "x" under that, and answers null as soon
// as a part is not found.
TTreeNode* TProfEditDlg::NodeOfPath(const String& path) const {
    TTreeNode* node = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('\\', start);
        const String part = path.substr(start, slash == String::npos ? String::npos : slash - start);
        node = FindChildNode(*mDirTreeView, node, part);
        if (!node || slash == String::npos) return node;
        start = slash + 1;
    }
    return node;
}

void TProfEditDlg::RemoveVanishedFolder() {
    // The path is taken and cleared first, so a second posted message finds nothing to do.
    const String path = FVanishedPath;
    FVanishedPath.clear();
    if (path.empty()) return;
    // Looked up again by its path: the tree may have been rebuilt meanwhile.
    TTreeNode* node = NodeOfPath(path);
    // ExpandFolder finds the folder gone, deletes it and re-expands the parents that remain.
    if (node) ExpandFolder(node);
    // When the climb removed the root itself, there is nothing left to show.
    if (!mDirTreeView->GetFirstNode()) {
        EnableLists(false);
        mFileListView->Clear();
    }
}

void TProfEditDlg::SetFolderImage(TTreeNode* node) {
    if (!node) return;
    const int image = IsUnavailableDrive(node) ? FolderImageMissing : FolderImageOf(GetNodePath(node));
    mDirTreeView->BeginUpdate();
    // The selected image is always the one after the normal one, as the image lists are laid out
    // in pairs.
    node->SetImages(image, image + 1);
    mDirTreeView->EndUpdate();
}

int TProfEditDlg::FolderImageOf(const String& path) {
    // A folder entry wins over single files: a folder that has both shows the filtered image.
    if (FProfile.GetDirs().Find(path)) return FolderImageFiltered;
    if (FProfile.HasFileInFolder(path)) return FolderImageChosen;
    return FolderImagePlain;
}

bool TProfEditDlg::HasSelectedFolder() const { return mDirTreeView->Selected() != nullptr; }

String TProfEditDlg::SelectedFolderPath() const { return GetNodePath(mDirTreeView->Selected()); }

void TProfEditDlg::mDriveComboBoxChange(TObject*) { ResetTree(); }

void TProfEditDlg::mLeftTopPanelResize(TObject*) {
    mDriveComboBox->SetBounds(0, 0, mLeftTopPanel->ClientWidth(), mDriveComboBox->Height());
}

void TProfEditDlg::mDirTreeViewChange(TObject*, TTreeNode*) {
    FillFileList();
    ShowFolderFilters();
}

// ---- filters -----------------------------------------------------------------------------

void TProfEditDlg::FillFilterList() {
    // Items are the master list's filter names, which ShowFolderFilters and the check handler use
    // as keys.
    mFiltListBox->Clear();
    if (!FFilterList) return;
    for (int32_t i = 0; i < FFilterList->GetCount(); ++i) mFiltListBox->Add(FFilterList->GetAt(i)->GetName());
}

// Showing a stored flag is no click of the user's: it must not reach the profile.
void TProfEditDlg::SetRecurseQuietly(bool on) { mRecurseCheck->SetCheckedSilently(on); }

void TProfEditDlg::ShowFolderFilters() {
    // No selection, or a folder without an entry, leaves every filter unchecked and the recurse
    // check disabled.
    CBuDir* dir = HasSelectedFolder() ? FProfile.GetDirs().Find(SelectedFolderPath()) : nullptr;
    if (dir) {
        mRecurseCheck->SetEnabled(true);
        // The shown flag is the folder's own stored value, set without a click event.
        SetRecurseQuietly(dir->GetRecurse());
    } else {
        mRecurseCheck->SetEnabled(false);
    }
    for (int i = 0; i < mFiltListBox->Count(); ++i)
        mFiltListBox->SetChecked(i, dir != nullptr && dir->HasFilter(mFiltListBox->Item(i)));
}

void TProfEditDlg::mFiltListBoxMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    const int index = mFiltListBox->ItemAtPos(X, Y);
    // A press on the check box itself is toggled by the list.
    if (index < 0 || X < TCheckListBox::CheckAreaWidth || index >= mFiltListBox->Count()) return;
    mFiltListBox->SetChecked(index, !mFiltListBox->Checked(index));
    mFiltListBoxClickCheck(mFiltListBox);
}

void TProfEditDlg::mFiltListBoxClickCheck(TObject*) {
    if (!HasSelectedFolder()) {
        ShowMsg("You have to select a directory in the tree view");
        return;
    }
    const String path = SelectedFolderPath();
    // The folder's entry is rebuilt from scratch: the old one is removed, and a new one is added
    // only when a filter is checked, with the current recurse state and every checked filter name.
    // Unchecking the last filter leaves the folder with no entry.
    CBuDirList& dirs = FProfile.GetDirs();
    dirs.Remove(path);
    mRecurseCheck->SetEnabled(false);
    if (CountChecked(*mFiltListBox) > 0) {
        mRecurseCheck->SetEnabled(true);
        CBuDir* dir = dirs.AddPath(path, mRecurseCheck->Checked());
        for (int i = 0; i < mFiltListBox->Count(); ++i) {
            if (!mFiltListBox->Checked(i)) continue;
            const String name = mFiltListBox->Item(i);
            CBuFilt* filter = FFilterList ? FFilterList->Find(name) : nullptr;
            if (!filter) {
                LogInternalError("Couldn't find " + name + " in the internal filter list");
                return;
            }
            dir->AddFilterName(filter->GetName());
        }
    }
    // The folder image and the file states change with the folder's filters, so both are
    // refreshed.
    SetFolderImage(mDirTreeView->Selected());
    FillFileList();
}

void TProfEditDlg::mRecurseCheckClick(TObject*) {
    if (!HasSelectedFolder()) {
        ShowMsg("You have to select a directory in the tree view");
        return;
    }
    // With no entry for the folder, the click changes nothing in the copy.
    if (CBuDir* dir = FProfile.GetDirs().Find(SelectedFolderPath())) dir->SetRecurse(mRecurseCheck->Checked());
}

// ---- files -------------------------------------------------------------------------------

void TProfEditDlg::FillFileList() {
    if (!HasSelectedFolder()) {
        mFileListView->Clear();
        return;
    }
    const String path = SelectedFolderPath();
    THourGlass hourGlass;
    const TUpdateScope update(*mFileListView);
    mFileListView->Clear();
    // A folder on an unavailable drive is left with an empty list.
    if (IsUnavailableDrive(mDirTreeView->Selected())) return;

    // A folder the search could not name in the code page cannot be listed: the one line
    // says why it stands empty.
    if (NameOutsideCodePage(path)) {
        mFileListView->Add(NotStorableText())->SetStateIndex(FileStateExcluded);
        return;
    }

    // Every state is decided before the list gets its entries, which are then added once, sorted
    // by name: nothing is looked up or moved in the list while it fills.
    struct TEntry {
        String Name;
        int State;
    };
    std::vector<TEntry> entries;
    std::unordered_map<String, size_t> byName;
    TStringList& files = FProfile.GetFiles();
    CFileSearch all(path + "\\");
    // Each found file starts as chosen when the profile lists its full path, and as excluded
    // otherwise.
    entries.reserve(static_cast<size_t>(all.GetCount()));
    byName.reserve(static_cast<size_t>(all.GetCount()));
    for (int32_t i = 0; i < all.GetCount(); ++i) {
        const String& full = all.GetAt(i);
        // Indices into entries are recorded before the sort, so the marking below must run before
        // entries are reordered.
        byName.emplace(LastPart(full), entries.size());
        entries.push_back({LastPart(full), files.IndexOf(full) >= 0 ? FileStateChosen : FileStateExcluded});
    }
    MarkFilteredEntries(path, [&](const String& name) {
        auto found = byName.find(name);
        if (found == byName.end()) return false;
        int& state = entries[found->second].State;
        // A file whose name cannot be kept is never backed up, whatever the filters say.
        if (state == FileStateExcluded && !NameOutsideCodePage(name)) state = FileStateFiltered;
        return true;
    });
    // The order is case-insensitive, so "b.txt" follows "A.txt".
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return lstrcmpiA(a.Name.c_str(), b.Name.c_str()) < 0; });
    for (const TEntry& e : entries) {
        const String caption = NameOutsideCodePage(e.Name) ? e.Name + "  " + NotStorableText() : e.Name;
        mFileListView->Add(caption)->SetStateIndex(e.State);
    }
}

// Marks every file that a covering folder entry's masks match in this folder. A recursive entry
// covers sub-folders, while a non-recursive one covers only its exact path. The first name that
// the callback cannot find ends the whole marking.
void TProfEditDlg::MarkFilteredEntries(const String& path, const std::function<bool(const String&)>& mark) {
    CBuDirList& dirs = FProfile.GetDirs();
    // Without the master list, no folder's filter names can be resolved, so nothing is marked.
    if (!FFilterList) return;
    for (int32_t d = 0; d < dirs.GetCount(); ++d) {
        CBuDir* dir = dirs.GetAt(d);
        // The same folder bounds as the backup's own search: an entry for Data covers Data\x
        // but not a sibling Data2.
        const bool covers =
            dir->GetRecurse() ? StartsWith(path + "\\", dir->GetPath() + "\\") : path == dir->GetPath();
        if (!covers) continue;
        CBuMaskList& masks = dir->ResolveMasks(*FFilterList);
        for (int32_t m = 0; m < masks.GetCount(); ++m) {
            // Each mask runs its own search of the folder, so a file matched by two masks is
            // marked twice with no effect.
            CFileSearch matches(path + "\\", masks.GetAt(m)->GetMask());
            for (int32_t i = 0; i < matches.GetCount(); ++i) {
                const String name = LastPart(matches.GetAt(i));
                if (!mark(name)) {
                    LogInternalError("Couldn't find " + name + " in the list view");
                    return;
                }
            }
        }
    }
}

void TProfEditDlg::mFileListViewMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    TListItem* item = mFileListView->GetItemAt(X, Y);
    if (!item || !HasSelectedFolder()) return;
    // The clicked item's caption gives the file name, joined to the selected folder's path.
    const String path = SelectedFolderPath() + "\\" + item->Caption();
    // Its caption says why: such a file cannot be chosen.
    if (NameOutsideCodePage(path)) return;
    TStringList& files = FProfile.GetFiles();
    CBuDirList& dirs = FProfile.GetDirs();
    // The file list is checked against the state the item shows, so a mismatch is logged instead
    // of being changed.
    const bool listed = files.IndexOf(path) >= 0;
    // Excluded or filtered files become individually chosen. A chosen file is removed and falls
    // back to filtered when a filter still includes it, or to excluded otherwise.
    switch (item->StateIndex()) {
        case FileStateExcluded:
            if (FFilterList && dirs.Includes(*FFilterList, path)) {
                LogInternalError(path + " was found included in the profile as a result of a filter");
                return;
            }
            // An excluded file, once confirmed not to be included by a filter, is added exactly as
            // a filtered one is.
            [[fallthrough]];
        case FileStateFiltered:
            if (listed) {
                LogInternalError(path + " was found already included in profile");
                return;
            }
            files.Add(path);
            item->SetStateIndex(FileStateChosen);
            // The folder image may change from plain to chosen, so it is reset after each change.
            SetFolderImage(mDirTreeView->Selected());
            return;
        case FileStateChosen:
            if (!listed) {
                LogInternalError(path + " wasn't found in the profile");
                return;
            }
            files.Delete(files.IndexOf(path));
            item->SetStateIndex(FFilterList && dirs.Includes(*FFilterList, path) ? FileStateFiltered
                                                                                 : FileStateExcluded);
            SetFolderImage(mDirTreeView->Selected());
            return;
        default: LogInternalError("unknown state index for " + path); return;
    }
}

// ---- the other dialogs -------------------------------------------------------------------

void TProfEditDlg::mFilterWizardClick(TObject*) {
    if (!FFilterList || !FilterDlg) return;
    // The master list is written before the wizard opens. After Cancel nothing changes; after OK
    // the wizard's saved copy replaces it, and all three lists are rebuilt from the new filters.
    FFilterList->SaveMasterList();
    if (FilterDlg->ShowModal() != mrOk) return;
    // OK means the dialog saved its copy: reading filt.list back could meet a scanner that
    // holds it after that write, and the defaults would stand in for the user's filters.
    FFilterList->TakeSavedMasterList(FilterDlg->FFilterList);
    FillFilterList();
    FillFileList();
    ShowFolderFilters();
}

void TProfEditDlg::mSummaryButtonClick(TObject*) {
    // An empty copy gives a message instead of a summary.
    if (FProfile.IsEmpty()) {
        ShowMsg("The profile is empty");
        return;
    }
    if (!SummaryDlg || !FFilterList) return;
    // The summary is given the working copy, so edits that are not yet saved are included.
    SummaryDlg->SetProfile(&FProfile, *FFilterList);
    SummaryDlg->ShowModal();
}
