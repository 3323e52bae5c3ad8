// The name of a new profile: refused when it is not a safe, valid name, is the short alias of
// another file of the program folder, or a profile of that name exists already.
#pragma once
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class GlobalVariables;

class TNewProfileDlg : public TForm {
public:
    explicit TNewProfileDlg(TComponent* owner);

    void OKBtnClick(TObject* Sender);
    void CancelBtnClick(TObject* Sender);
    bool IsAcceptableName();
    // The name rules on their own, without the program folder's files and profiles.
    static bool IsValidProfileName(const String& text);

    TLabel* Label1;
    TEdit* Edit1;
    TButton* OKBtn;
    TButton* CancelBtn;
    GlobalVariables* FSettings = nullptr;
};

extern TNewProfileDlg* NewProfileDlg;
