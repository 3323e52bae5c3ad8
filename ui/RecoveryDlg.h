// The versions to recover, picked from a profile's history: its files as a folder tree, the
// versions of the chosen file as a checked list. The dialog owns the selection and empties it
// at each set-up; every opener copies an accepted choice, since the next one may be another's.
#pragma once
#include "model/DialogHelpers.h"
#include "model/backup.h"
#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/ListView.h"
#include "platform/Menus.h"
#include "platform/TreeView.h"

class TRecoveryDlg : public TForm {
public:
    explicit TRecoveryDlg(TComponent* owner);
    ~TRecoveryDlg() override;

    // The history on offer and the profile's name; empties the tree, the list and the selection.
    void SetSource(CBuFileList* history, const String& name);
    CBuFileList* GetSelection() { return &FSelection; }

    void FormShow(TObject* Sender);
    void TreeView1Change(TObject* Sender, TTreeNode* Node);
    void TreeView1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ListView1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ListView1Change(TObject* Sender, TListItem* Item);
    void SelectAll1Click(TObject* Sender);
    void DeselectAll1Click(TObject* Sender);

    // Plans the path's node (image of a file) and those of its folders (image of a folder).
    void AddFolderPath(TTreePlan& nodes, const String& path);
    void FillVersionList();
    void SyncSelection();

    TPanel* BottomPanel;
    TPanel* LeftPanel;
    TPanel* mLeftTopPanel;
    TTreeView* TreeView1;
    TSplitter* Splitter1;
    TPanel* RightPanel;
    TPanel* mRightTopPanel;
    TListView* ListView1;
    TPopupMenu* PopupMenu1;
    TMenuItem* SelectAll1;
    TMenuItem* DeselectAll1;
    TButton* PickAllButton;
    TButton* UnPickAllButton;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;

    CBuFileList* FHistory = nullptr;
    CBuFileList FSelection;

private:
    void ClearViews();  // empties the tree and the list; their change events meanwhile are not the user's
    bool FFilling = false;  // the list is being filled: its changes are not the user's
};

extern TRecoveryDlg* RecoveryDlg;
