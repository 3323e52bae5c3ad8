// The profile editor: folders with their filters and sub-folder flag, and single files, chosen
// on one drive at a time. It works on a copy of the profile and hands the copy back.
#pragma once
#include <functional>

#include "model/DialogHelpers.h"
#include "model/backup.h"
#include "platform/Buttons.h"
#include "platform/CheckLst.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"
#include "platform/StdCtrls.h"
#include "platform/TreeView.h"

extern const char NotAvailableSuffix[];

class TProfEditDlg : public TForm {
public:
    explicit TProfEditDlg(TComponent* owner);
    ~TProfEditDlg() override;
    void Dispatch(TMessage& msg) override;

    // Called before every showing: the working copy takes the profile's selection.
    void SetProfile(const CBuProfile* profile, CBuFiltList* master, bool allowNetworkDrives);
    CBuProfile* GetProfile() { return &FProfile; }
    // The program ends without the farewell box it shows as its forms are freed: nobody is there
    // to answer it (the end of the Windows session, a close asked from outside).
    void EndWithoutFarewell() { FNoFarewell = true; }

    // The drive-type probe (GetDriveTypeA of the root); tests may replace it.
    std::function<UINT(const String& root)> DriveTypeOf;

    // ---- components ----
    TPanel *mLeftPanel, *mLeftTopPanel, *mCentrePanel, *mRightPanel, *mBottomPanel;
    TLabel *mDirLabel, *mFiltLabel, *mFileLabel, *mKeyLabel;
    TTreeView* mDirTreeView;
    TComboBox* mDriveComboBox;
    TCheckListBox* mFiltListBox;
    TCheckBox* mRecurseCheck;
    TButton* mFilterWizard;
    TTreeView* TreeView1;
    TListView* mFileListView;
    TButton *mApplyButton, *mCancelButton, *mSummaryButton;
    TImageList *mDirImageList, *mFileImageList, *mKeyImageList;

    // ---- operations ----
    void FillDriveCombo();
    bool IsDriveUsable(const String& drive);
    bool AllowsNetworkDrives() const { return FAllowNetworkDrives; }
    bool ProfileUsesDrive(const String& drive) const;
    void RebuildTree();
    void ResetTree();
    bool ExpandFolder(TTreeNode* node);
    // The child named text of the parent whose children the index holds (and whose path is
    // parentPath), made with its folder image when there is none.
    TTreeNode* FindOrAddChild(TTreeChildIndex& children, const String& parentPath, const String& text,
                              bool& existed);
    static bool IsUnavailableDrive(const TTreeNode* node);
    void SetFolderImage(TTreeNode* node);
    int FolderImageOf(const String& path);  // the image of a folder node (not a drive's)
    void FillFilterList();
    void ShowFolderFilters();
    void FillFileList();
    bool HasSelectedFolder() const;
    String SelectedDrive() const;
    String SelectedFolderPath() const;

    // ---- event handlers ----
    void FormShow(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void mDriveComboBoxChange(TObject* Sender);
    void mLeftTopPanelResize(TObject* Sender);
    void mDirTreeViewChange(TObject* Sender, TTreeNode* Node);
    void mDirTreeViewExpanding(TObject* Sender, TTreeNode* Node, bool& AllowExpansion);
    // Whether the folder of a node shown for the first time has sub-folders (its expand button).
    bool mDirTreeViewHasChildren(TObject* Sender, TTreeNode* Node);
    void mFileListViewMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void mFiltListBoxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void mFiltListBoxClickCheck(TObject* Sender);
    void mRecurseCheckClick(TObject* Sender);
    void mFilterWizardClick(TObject* Sender);
    void mSummaryButtonClick(TObject* Sender);

private:
    void BuildLayout();
    void BuildImages();
    void BuildSymbolKey();
    void EnableLists(bool on);
    // Hands every file that a folder entry covering path includes to mark; a name that mark does
    // not know is logged and ends the marking.
    void MarkFilteredEntries(const String& path, const std::function<bool(const String&)>& mark);
    void SetRecurseQuietly(bool on);
    void RemoveVanishedFolder();
    TTreeNode* NodeOfPath(const String& path) const;

    CBuProfile FProfile;
    CBuFiltList* FFilterList = nullptr;
    bool FAllowNetworkDrives = false;
    bool FNoFarewell = false;
    String FVanishedPath;  // a folder found gone while its node expanded; removed afterwards
};

extern TProfEditDlg* ProfEditDlg;
