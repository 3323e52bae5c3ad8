// The filter dialog: edits working copies of the master mask and filter lists, loaded from
// mask.list and filt.list at every show and written back only by "Save Changes".
#pragma once
#include "model/backup.h"
#include "platform/CheckLst.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/ListView.h"
#include "platform/StdCtrls.h"

class TFilterDlg : public TForm {
public:
    explicit TFilterDlg(TComponent* owner);
    ~TFilterDlg() override;

    TLabel* Label1;
    TLabel* mMaskLabel;
    TListView* mFiltListBox;
    TCheckListBox* mMaskListBox;
    TButton* mDeleteFilterButton;
    TButton* mDeleteMaskButton;
    TButton* mCreateFilterButton;
    TButton* mCreateMaskButton;
    TLabel* Label35;
    TImage* Image5;
    TLabel *Label2, *Label3, *Label5;
    TButton* mApplyButton;
    TButton* mCancelButton;

    CBuFiltList FFilterList;
    CBuMaskList FMaskList;

    void FormShow(TObject* Sender);
    void mFiltListBoxChange(TObject* Sender, TListItem* Item);
    void mMaskListBoxClick(TObject* Sender);
    void mCreateFilterButtonClick(TObject* Sender);
    void mCreateMaskButtonClick(TObject* Sender);
    void mDeleteFilterButtonClick(TObject* Sender);
    void mDeleteMaskButtonClick(TObject* Sender);
    void mApplyButtonClick(TObject* Sender);

    void FillFilterList();
    void FillMaskList();
    TListItem* AddFilter(const String& name);
    void AddMask(const String& text);
    CBuFilt* SelectedFilter() const;
};

// The index of the first selected item of a list box, -1 when none is.
int FirstSelectedIndex(const TListBox& box);

extern TFilterDlg* FilterDlg;
