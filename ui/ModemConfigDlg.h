// The dial-up details: user name, the password typed twice, the phone number. The opener fills
// the edits and reads them back after OK.
#pragma once
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/StdCtrls.h"

class GlobalVariables;

class TModemConfigDlg : public TForm {
public:
    explicit TModemConfigDlg(TComponent* owner);

    void OKBtnClick(TObject* Sender);

    TLabel *Label1, *Label2, *Label3, *Label4;
    TEdit* NameEdit;
    TEdit* Password1Edit;
    TEdit* Password2Edit;
    TMaskEdit* NumberEdit;
    TButton* OKBtn;
    TButton* CancelBtn;
    GlobalVariables* FSettings = nullptr;
};

extern TModemConfigDlg* ModemConfigDlg;

// The message for a password longer than the settings can store, or "" when it fits.
String StoredPasswordProblem(const String& password);
