// The question asked before a folder or single file that no longer exists leaves a profile,
// and the rule that asks it.
#pragma once
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class CBuProfile;

class TDeleteDirsAndFilesDlg : public TForm {
public:
    enum { AnswerYes = 1, AnswerNo = 2, AnswerYesToAll = 3, AnswerNoToAll = 4 };

    explicit TDeleteDirsAndFilesDlg(TComponent* owner);
    ~TDeleteDirsAndFilesDlg() override;

    // One of the four answers; closing the dialog without a button asks again. When the
    // program ends meanwhile, throws EAbort.
    int Ask(const String& path);

    void mYesClick(TObject* Sender);
    void mNoClick(TObject* Sender);
    void mYesToAllClick(TObject* Sender);
    void mNoToAllClick(TObject* Sender);

    TLabel* Label1;
    TLabel* Label2;
    TButton* mYes;
    TButton* mNo;
    TButton* mYesToAll;
    TButton* mNoToAll;

    int FAnswer = AnswerNo;
};

extern TDeleteDirsAndFilesDlg* DeleteDirsAndFilesDlg;

// Removes, after asking, the profile's folders and single files that are gone from a drive
// that answers; entries on a drive that does not answer stay without a question.
void PruneMissingEntries(CBuProfile* profile);
