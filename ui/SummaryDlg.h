// What a profile would back up: its folder tree with chosen, filtered and missing folders, the
// files selected in the chosen folder, and their number and total size.
#pragma once
#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/ListView.h"
#include "platform/TreeView.h"

class CBuProfile;
class CBuFiltList;
class CBuFileList;
class CBuDir;

class TSummaryDlg : public TForm {
public:
    explicit TSummaryDlg(TComponent* owner);
    ~TSummaryDlg() override;

    void SetProfile(CBuProfile* profile, const CBuFiltList& master);

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void TreeView1Change(TObject* Sender, TTreeNode* Node);
    void TreeView1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);

    void BuildTree();
    static bool PathExists(const TTreeNode* node);
    static bool PathExists(String path);
    void FillFileList();
    void ShowTotals();

    TPanel* LeftTopPanel;
    TTreeView* TreeView1;
    TPanel* RightTopPanel;
    TListView* ListView1;
    TPanel* mInfoPanel;
    TLabel* mNumberOfFilesLabel;
    TLabel* mSizeOfFilesLabel;
    TBitBtn* BitBtn1;

    CBuProfile* FProfile = nullptr;
    CBuFileList* FFiles = nullptr;
    TStringList* FMissing = nullptr;

private:
    struct TFill;
    // While the tree is planned: a file's path marks its folder, a folder entry marks its own
    // node (to be shown in turn), and every node whose path does not exist is marked missing.
    void AddFilePath(TFill& fill, const String& path);
    void AddFilteredFolder(TFill& fill, CBuDir& entry);
    void MarkMissing(TFill& fill);
};

extern TSummaryDlg* SummaryDlg;
