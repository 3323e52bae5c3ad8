/*
 * Shown after SetSource, the dialog builds a folder tree from every history path and lists the
 * selected node's versions with check boxes mirrored into FSelection. Tree changes refill the list
 * through FillVersionList. Clicks and check changes reach SyncSelection, while FFilling keeps
 * fills made by the code from counting as picks. The folder commands edit FSelection directly and
 * refill the list to show the result.
 */
#include "ui/RecoveryDlg.h"

#include "model/DialogHelpers.h"
#include "model/Miscunit.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"
#include "ui/FolderImages.h"

TRecoveryDlg* RecoveryDlg = nullptr;

namespace {
constexpr int FolderNodeImage = 0;
constexpr int FileNodeImage = 6;
// Pixels at the left of a line taken by its check box, which the list toggles itself.
constexpr int CheckBoxWidth = 16;

// A tag that does not read as a date-time is shown as it stands.
String VersionCaption(const String& tag) {
    try {
        return VersionToText(tag);
    } catch (const Exception&) {
        return tag;
    }
}

// Returns the text after the last backslash or colon, or the whole name when neither occurs:
// "C:\Profiles\Work" and "D:Work" both give "Work".
String LastPathComponent(const String& name) {
    const size_t at = name.find_last_of("\\:");
    return at == String::npos ? name : name.substr(at + 1);
}
}  // namespace

TRecoveryDlg::TRecoveryDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Recover Backed Up Files", 640, 460);

    // Aligned bottom, left and client, so the two side panels share the height above BottomPanel,
    // with the splitter between them.
    BottomPanel = Make<TPanel>(this, 0, 0, 640, 132);
    BottomPanel->SetAlign(alBottom);
    BottomPanel->SetBevelOuter(bvNone);
    LeftPanel = Make<TPanel>(this, 0, 0, 300, 328);
    LeftPanel->SetAlign(alLeft);
    LeftPanel->SetBevelOuter(bvNone);
    Splitter1 = Make<TSplitter>(this, 300, 0, 4, 328);
    Splitter1->SetAlign(alLeft);
    RightPanel = Make<TPanel>(this, 304, 0, 336, 328);
    RightPanel->SetAlign(alClient);
    RightPanel->SetBevelOuter(bvNone);

    mLeftTopPanel = Make<TPanel>(LeftPanel, 0, 0, 300, 24, "Files Available for Recovery");
    mLeftTopPanel->SetAlign(alTop);
    TreeView1 = Make<TTreeView>(LeftPanel, 0, 24, 300, 304);
    TreeView1->SetAlign(alClient);
    TreeView1->SetReadOnly(true);
    TreeView1->SetImages(MakeFolderImages(this));
    TreeView1->OnChange = Bind(this, &TRecoveryDlg::TreeView1Change);
    TreeView1->OnMouseDown = Bind(this, &TRecoveryDlg::TreeView1MouseDown);
    PopupMenu1 = new TPopupMenu(this);
    SelectAll1 = PopupMenu1->Add("&Select most recent files in this folder", Bind(this, &TRecoveryDlg::SelectAll1Click));
    DeselectAll1 = PopupMenu1->Add("&Deselect all files in this folder", Bind(this, &TRecoveryDlg::DeselectAll1Click));
    TreeView1->SetPopupMenu(PopupMenu1);

    mRightTopPanel = Make<TPanel>(RightPanel, 0, 0, 336, 24, "File Versions Available");
    mRightTopPanel->SetAlign(alTop);
    ListView1 = new TListView(RightPanel, lvCheckBoxes | lvNoHeader | lvRowSelect | lvShowSelAlways);
    ListView1->SetBounds(0, 24, 336, 304);
    ListView1->SetAlign(alClient);
    ListView1->OnMouseDown = Bind(this, &TRecoveryDlg::ListView1MouseDown);
    ListView1->OnChange = Bind(this, &TRecoveryDlg::ListView1Change);

    const char* const tips[] = {"To select a file for recovery, first select a file in the",
                                "'Files Available' window on the left. Then click the check box",
                                "of the desired file version in the 'File Versions Available' ",
                                "window on the right"};
    for (int i = 0; i < 4; ++i) MakeFixedLabel(BottomPanel, 6, 8 + 16 * i, 324, 16, tips[i]);
    PickAllButton = Make<TButton>(BottomPanel, 334, 8, 86, 25, "Select All ");
    PickAllButton->OnClick = Bind(this, &TRecoveryDlg::SelectAll1Click);
    UnPickAllButton = Make<TButton>(BottomPanel, 334, 50, 86, 25, "Remove All");
    UnPickAllButton->OnClick = Bind(this, &TRecoveryDlg::DeselectAll1Click);
    const char* const notes[] = {"This button selects all of the most", "recent files in the current folder",
                                 "and its sub-folders.", "This button removes all files in",
                                 "the current folder and its", "sub-folders."};
    // The second group of notes sits 4 pixels lower: row 3 lands at 2 + 39 + 4 = 45 rather than
    // 41.
    for (int i = 0; i < 6; ++i) MakeFixedLabel(BottomPanel, 426, 2 + 13 * i + (i >= 3 ? 4 : 0), 210, 13, notes[i]);
    BitBtn1 = Make<TBitBtn>(BottomPanel, 170, 94, 140, 28, "", bkOK);
    BitBtn1->SetCaption("&Accept Selection");
    BitBtn2 = Make<TBitBtn>(BottomPanel, 330, 94, 140, 28, "", bkCancel);
    BitBtn2->SetCaption("&Cancel Recovery");
    OnShow = Bind(this, &TRecoveryDlg::FormShow);
}

// The history may be gone by now (its owner ends first): the tree's last changes must not
// look into it.
TRecoveryDlg::~TRecoveryDlg() {
    FHistory = nullptr;
    // Unhooked so that items removed while the controls are destroyed call neither FillVersionList
    // nor SyncSelection.
    TreeView1->OnChange = nullptr;
    ListView1->OnChange = nullptr;
}

void TRecoveryDlg::SetSource(CBuFileList* history, const String& name) {
    // The views are not filled here; FormShow builds them from this history.
    FHistory = history;
    ClearViews();
    // Emptied so that picks made for an earlier source never carry over.
    FSelection.Clear();
    mLeftTopPanel->SetCaption("Files available for recovery from " + LastPathComponent(name));
    mRightTopPanel->SetCaption("Select a file version to recover");
}

void TRecoveryDlg::ClearViews() {
    // Clearing the tree can fire its change event and refill the list; with FFilling held, list
    // changes made here do not reach SyncSelection.
    const TFlagScope filling(FFilling);
    ListView1->Clear();
    TreeView1->Clear();
}

void TRecoveryDlg::FormShow(TObject*) {
    // Cleared first so that showing the dialog again does not add the nodes twice; with no history
    // the tree stays empty.
    ClearViews();
    if (!FHistory) return;
    THourGlass wait;
    TPaintDuringFill painting;
    {
        // Each path once, however many versions it has; the nodes are made when all are known.
        TTreePlan nodes;
        for (int32_t i = 0; i < FHistory->GetCount(); ++i) {
            AddFolderPath(nodes, FHistory->GetAt(i)->GetPath());
            painting.Tick();
        }
        const TUpdateScope update(*TreeView1);
        nodes.MakeUpTo(*TreeView1, nodes.Count());
    }
    // Only the top node opens, and only one level, since Expand(false) does not recurse.
    if (TTreeNode* first = TreeView1->GetFirstNode()) first->Expand(false);
}

void TRecoveryDlg::AddFolderPath(TTreePlan& nodes, const String& path) {
    // Split at the first backslash again and again, every part is a node; one backslash at the
    // very end goes with the last part.
    String nodePath = path;
    // For "C:\Docs\" the trailing backslash goes, leaving "C:\Docs", which plans the nodes C: and
    // Docs, with Docs as the path's own node.
    if (!nodePath.empty() && nodePath.back() == '\\') nodePath.pop_back();
    // Take returns the path's last node; only that node gets the file image, and its folders keep
    // the folder image.
    nodes.SetImage(nodes.Take(nodePath, FolderNodeImage), FileNodeImage);
}

void TRecoveryDlg::TreeView1Change(TObject*, TTreeNode*) { FillVersionList(); }

void TRecoveryDlg::TreeView1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    // A right click selects the node under the mouse first, so the popup commands act on that node
    // and its versions get listed.
    if (Button != mbRight) return;
    if (TTreeNode* n = TreeView1->GetNodeAt(X, Y)) TreeView1->SetSelected(n);
}

void TRecoveryDlg::FillVersionList() {
    THourGlass wait;
    const TFlagScope filling(FFilling);
    ListView1->BeginUpdate();
    ListView1->Clear();
    // An entry is listed only when its path equals the node's path exactly; the item's Data points
    // into FHistory, which the dialog does not own.
    TTreeNode* node = TreeView1->Selected();
    if (node && FHistory) {
        const String path = GetNodePath(node);
        for (int32_t i = 0; i < FHistory->GetCount(); ++i) {
            CBuFile* entry = FHistory->GetAt(i);
            if (entry->GetPath() != path) continue;
            TListItem* item = ListView1->Add(VersionCaption(entry->GetVersion()));
            item->Data = entry;
            // A version already in FSelection shows checked, so picks survive moving between
            // nodes.
            if (FSelection.IndexOfVersion(entry->GetVersion()) >= 0) item->SetChecked(true);
        }
    }
    ListView1->EndUpdate();
}

void TRecoveryDlg::ListView1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    // The list toggles clicks on the check box itself; clicks further right are toggled here, so
    // the whole row acts as the box.
    if (X > CheckBoxWidth)
        if (TListItem* item = ListView1->GetItemAt(X, Y)) item->SetChecked(!item->Checked());
    // SyncSelection adds only checked versions that are missing from FSelection and removes only
    // unchecked ones that are present, so a second run from the change event changes nothing.
    SyncSelection();
}

void TRecoveryDlg::ListView1Change(TObject*, TListItem*) {
    if (!FFilling) SyncSelection();
}

void TRecoveryDlg::SyncSelection() {
    for (int i = 0; i < ListView1->Count(); ++i) {
        TListItem* item = ListView1->Item(i);
        const CBuFile* entry = static_cast<const CBuFile*>(item->Data);
        if (!entry) continue;
        const bool chosen = FSelection.IndexOfVersion(entry->GetVersion()) >= 0;
        if (item->Checked() && !chosen)
            FSelection.AddCopy(*entry, false);
        else if (!item->Checked() && chosen)
            FSelection.RemoveVersion(entry->GetVersion());
    }
}

void TRecoveryDlg::SelectAll1Click(TObject*) {
    TTreeNode* node = TreeView1->Selected();
    if (!node) {
        ShowMsg("No folder is selected");
        return;
    }
    if (!FHistory) return;
    const String path = GetNodePath(node);
    for (int32_t i = 0; i < FHistory->GetCount(); ++i) {
        const CBuFile* e = FHistory->GetAt(i);
        // Takes the newest version of each entry at the node's path or anywhere below it.
        if ((e->GetPath() == path || e->IsInFolder(path)) && FHistory->IsNewest(*e)) FSelection.AddCopy(*e, false);
    }
    // Versions that were already selected were added again above; the duplicates are removed here.
    FSelection.RemoveDuplicates();
    FillVersionList();
}

void TRecoveryDlg::DeselectAll1Click(TObject*) {
    TTreeNode* node = TreeView1->Selected();
    if (!node) {
        ShowMsg("No folder is selected");
        return;
    }
    // Drops the selected files at this path and below, without looking at FHistory.
    FSelection.RemoveFolder(GetNodePath(node));
    FillVersionList();
}
