// Asks for a new password once more; the opener compares the text of Password after it closes.
#pragma once
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TPasswordDlg : public TForm {
public:
    explicit TPasswordDlg(TComponent* owner);

    void FormShow(TObject* Sender);

    TLabel* Label1;
    TEdit* Password;
    TButton* OKBtn;
    TButton* CancelBtn;
};

extern TPasswordDlg* PasswordDlg;

// Shows the program's password dialog and answers what was typed, whichever button closed it.
String AskPasswordAgain();
