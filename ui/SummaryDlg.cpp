#include "ui/SummaryDlg.h"

#include <windows.h>

#include <vector>

#include "model/DialogHelpers.h"
#include "model/Filesearch.h"
#include "model/Miscunit.h"
#include "model/Zvnutils.h"
#include "model/backup.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"
#include "ui/FolderImages.h"

TSummaryDlg* SummaryDlg = nullptr;

namespace {
// A folder entry covers a folder when it is that folder or, recursing, one above it.
bool Covers(const CBuDir& entry, const String& folder) {
    const String& path = entry.GetPath();
    if (folder == path) return true;
    return entry.GetRecurse() && StartsWith(folder, IncludeTrailingBackslash(path));
}

// The folder of a file's path as splitting at the first backslash again and again meets it:
// the last part is what follows the last backslash, one at the very end taken with it. False
// for a path of one part, which names no folder.
bool FolderOfFile(const String& path, String& folder) {
    String text = path;
    if (!text.empty() && text.back() == '\\') text.pop_back();
    const size_t slash = text.rfind('\\');
    if (slash == String::npos) return false;
    folder = text.substr(0, slash);
    return true;
}

// The node path of a folder entry: its parts from the root, the empty ones left out.
String FolderNodePath(const String& path) {
    String nodePath, head, rest, left = path;
    while (!left.empty()) {
        SplitFirstFolder(left, head, rest);
        if (!head.empty()) nodePath += (nodePath.empty() ? "" : "\\") + head;
        left = rest;
    }
    return nodePath;
}
}  // namespace

TSummaryDlg::TSummaryDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Profile Summary", 600, 420);
    LeftTopPanel = Make<TPanel>(this, 8, 8, 288, 22, "Profile Directories");
    TreeView1 = Make<TTreeView>(this, 8, 30, 288, 290);
    TreeView1->SetReadOnly(true);
    TreeView1->SetImages(MakeFolderImages(this));
    TreeView1->SetHint("folder/file not available");
    TreeView1->OnChange = Bind(this, &TSummaryDlg::TreeView1Change);
    TreeView1->OnMouseMove = Bind(this, &TSummaryDlg::TreeView1MouseMove);
    RightTopPanel = Make<TPanel>(this, 304, 8, 288, 22, "Profile Files");
    ListView1 = Make<TListView>(this, 304, 30, 288, 290);
    ListView1->SetStateImages(MakeFileStateImages(this));
    mInfoPanel = Make<TPanel>(this, 8, 328, 584, 84);
    mInfoPanel->SetBevelOuter(bvLowered);
    TLabel* heading = MakeFixedLabel(mInfoPanel, 10, 8, 200, 16, "Profile Statistics:");
    heading->SetFontStyle(fsBold);
    MakeFixedLabel(mInfoPanel, 10, 32, 110, 16, "Number of files =");
    mNumberOfFilesLabel = MakeFixedLabel(mInfoPanel, 124, 32, 100, 16, "0");
    MakeFixedLabel(mInfoPanel, 10, 54, 110, 16, "Total size =");
    mSizeOfFilesLabel = MakeFixedLabel(mInfoPanel, 124, 54, 100, 16, "0");
    MakeFixedLabel(mInfoPanel, 232, 32, 250, 16, "(does not count unavailable folders or files)");
    BitBtn1 = Make<TBitBtn>(mInfoPanel, 492, 48, 80, 26, "", bkOK);
    OnCreate = Bind(this, &TSummaryDlg::FormCreate);
    OnShow = Bind(this, &TSummaryDlg::FormShow);
    OnDestroy = Bind(this, &TSummaryDlg::FormDestroy);
}

TSummaryDlg::~TSummaryDlg() {
    // The profile may be gone by now: the tree's last changes must not look into it.
    FProfile = nullptr;
    TreeView1->OnChange = nullptr;
    delete FMissing;
}

void TSummaryDlg::FormCreate(TObject*) {
    if (!FMissing) FMissing = new TStringList();
}

void TSummaryDlg::FormDestroy(TObject*) {
    delete FMissing;
    FMissing = nullptr;
}

void TSummaryDlg::SetProfile(CBuProfile* profile, const CBuFiltList& master) {
    FormCreate(this);
    FProfile = profile;
    THourGlass wait;
    FMissing->Clear();
    // A search per folder: a profile of thousands of folders takes seconds.
    TPaintDuringFill painting;
    FFiles = &profile->BuildChangedList(false, master, *FMissing, *FMissing, *FMissing, *FMissing,
                                        [&painting] { painting.Tick(); });
}

void TSummaryDlg::FormShow(TObject*) {
    BuildTree();
    ShowTotals();
}

// What the tree will hold is planned first: every file of a folder finds the folder's node by one
// look-up, and a node's marks only change its planned image, so that each node is made once
// with the image it ends with.
struct TSummaryDlg::TFill {
    TTreePlan Nodes;
    // Each folder entry's node, scrolled into view in turn, and how many nodes are made by then.
    std::vector<TScrollTurn> Shown;
    TPaintDuringFill Painting;
};

void TSummaryDlg::BuildTree() {
    THourGlass wait;
    ListView1->Clear();
    TreeView1->Clear();
    if (!FProfile || !FFiles) return;
    TFill fill;
    for (int32_t i = 0; i < FFiles->GetCount(); ++i) AddFilePath(fill, FFiles->GetAt(i)->GetPath());
    const size_t ofFiles = fill.Nodes.Count();
    CBuDirList& dirs = FProfile->GetDirs();
    for (int32_t i = 0; i < dirs.GetCount(); ++i) AddFilteredFolder(fill, *dirs.GetAt(i));
    for (int32_t i = 0; i < FMissing->Count(); ++i) AddFilePath(fill, (*FMissing)[i]);
    MarkMissing(fill);

    TTreePlan& nodes = fill.Nodes;
    {
        const TUpdateScope update(*TreeView1);
        nodes.MakeUpTo(*TreeView1, ofFiles);
    }
    // The folder entries are scrolled into view one after the other, as their nodes come, which
    // the tree does only while it draws (it is not on the screen yet: nothing is painted). Turns
    // that change nothing of where the tree ends are left out, unless it may scroll sideways.
    const std::vector<bool> leaveOut = TurnsToLeaveOut(nodes, fill.Shown);
    for (size_t i = 0; i < fill.Shown.size(); ++i) {
        nodes.MakeUpTo(*TreeView1, fill.Shown[i].MadeBy);
        if (!leaveOut[i] || TreeView1->HasHorizontalScrollBar()) nodes.Node(fill.Shown[i].Node)->MakeVisible();
        fill.Painting.Tick();
    }
    {
        const TUpdateScope update(*TreeView1);
        nodes.MakeUpTo(*TreeView1, nodes.Count());
    }
    if (TTreeNode* top = TreeView1->TopItem()) TreeView1->SetSelected(top);
}

void TSummaryDlg::AddFilePath(TFill& fill, const String& path) {
    // The file itself gets no node: its folder carries the mark.
    String folder;
    if (!FolderOfFile(path, folder)) return;
    fill.Nodes.SetImage(fill.Nodes.Take(folder, FolderImagePlain), FolderImageChosen);
    fill.Painting.Tick();
}

void TSummaryDlg::AddFilteredFolder(TFill& fill, CBuDir& entry) {
    if (entry.GetPath().empty()) {
        ShowMsg("Somehow we have a directory with an illegal name");
        return;
    }
    const String nodePath = FolderNodePath(entry.GetPath());
    if (nodePath.empty()) return;
    const size_t node = fill.Nodes.Take(nodePath, FolderImagePlain);
    fill.Nodes.SetImage(node, FolderImageFiltered);
    fill.Shown.push_back(TScrollTurn{node, fill.Nodes.Count()});
    fill.Painting.Tick();
}

bool TSummaryDlg::PathExists(const TTreeNode* node) { return PathExists(GetNodePath(node)); }

bool TSummaryDlg::PathExists(String path) {
    if (path.size() == 2 && path[1] == ':') path += '\\';  // a drive's root, not its current folder
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;  // a file or a folder
}

void TSummaryDlg::MarkMissing(TFill& fill) {
    for (size_t i = 0; i < fill.Nodes.Count(); ++i) {
        if (!PathExists(fill.Nodes.PathOf(i))) fill.Nodes.SetImage(i, FolderImageMissing);
        fill.Painting.Tick();
    }
}

void TSummaryDlg::TreeView1Change(TObject*, TTreeNode*) { FillFileList(); }

void TSummaryDlg::TreeView1MouseMove(TObject*, TShiftState, int X, int Y) {
    TTreeNode* n = TreeView1->GetNodeAt(X, Y);
    TreeView1->SetShowHint(n && !PathExists(n));
}

void TSummaryDlg::FillFileList() {
    THourGlass wait;
    ListView1->Clear();
    TTreeNode* node = TreeView1->Selected();
    if (!node || !FProfile) return;
    const String folder = GetNodePath(node);
    const String inFolder = IncludeTrailingBackslash(folder);
    const TUpdateScope update(*ListView1);
    CFileSearch all(inFolder);
    for (int32_t i = 0; i < all.GetCount(); ++i)
        if (FProfile->GetFiles().IndexOf(all.GetAt(i)) >= 0)
            ListView1->Add(ExtractFileName(all.GetAt(i)))->SetStateIndex(FileStateChosen);
    CBuDirList& dirs = FProfile->GetDirs();
    for (int32_t d = 0; d < dirs.GetCount(); ++d) {
        CBuDir* entry = dirs.GetAt(d);
        if (!Covers(*entry, folder)) continue;
        CBuMaskList& masks = entry->ResolveMasks(FProfile->GetFilters());
        for (int32_t m = 0; m < masks.GetCount(); ++m) {
            CFileSearch found(inFolder, masks.GetAt(m)->GetMask());
            for (int32_t i = 0; i < found.GetCount(); ++i) {
                const String name = ExtractFileName(found.GetAt(i));
                if (FindListItem(*ListView1, name) < 0) ListView1->Add(name)->SetStateIndex(FileStateFiltered);
            }
        }
    }
}

void TSummaryDlg::ShowTotals() {
    const int32_t count = FFiles ? FFiles->GetCount() : 0;
    mNumberOfFilesLabel->SetCaption(IntToStr(count));
    mSizeOfFilesLabel->SetCaption(SizeToText(FFiles ? FFiles->GetTotalSize() : 0));
}
