/*
 * A stay-on-top dialog that asks for the password a second time. FormShow empties the edit each
 * time it opens, and AskPasswordAgain shows it modally and answers the edit's text.
 */
#include "ui/PasswordDlg.h"

#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"

TPasswordDlg* PasswordDlg = nullptr;

TPasswordDlg::TPasswordDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Password Verification", 280, 104);
    SetFormStyle(fsStayOnTop);
    Label1 = MakeFixedLabel(this, 12, 12, 256, 16, "Please enter the password again:");
    Password = Make<TEdit>(this, 12, 34, 256, 21);
    Password->SetPasswordChar('*');
    OKBtn = Make<TButton>(this, 52, 68, 75, 25, "OK");
    OKBtn->SetDefault(true);
    OKBtn->SetModalResult(mrOk);
    CancelBtn = Make<TButton>(this, 152, 68, 75, 25, "Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
    OnShow = Bind(this, &TPasswordDlg::FormShow);
    SetActiveControl(Password);
}

// Emptied on each showing, so an earlier entry is never answered again.
void TPasswordDlg::FormShow(TObject*) { Password->SetText(""); }

String AskPasswordAgain() {
    TPasswordDlg* dialog = StartUpInstance(PasswordDlg);
    dialog->ShowModal();
    // A Cancel is not told apart: the caller gets whatever was typed and must compare it itself.
    return dialog->Password->Text();
}
