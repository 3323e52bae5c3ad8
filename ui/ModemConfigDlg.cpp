/*
 * Builds the dial-up dialog's fixed layout and checks its entries when OK is pressed. The two
 * password edits must hold the same text, and that text must pass StoredPasswordProblem, before
 * the dialog closes with mrOk. Cancel closes it with no check, and the opener reads the edits
 * back.
 */
#include "ui/ModemConfigDlg.h"

#include "model/Gvariables.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"

TModemConfigDlg* ModemConfigDlg = nullptr;

String StoredPasswordProblem(const String& password) {
    // The limit is inclusive: a password of exactly MaxPasswordLength characters gives "", and one
    // character more gives the message. The size is cast so that it compares with the signed
    // limit.
    if (static_cast<int32_t>(password.size()) <= GlobalVariables::MaxPasswordLength) return "";
    return "The password is too long: it may have at most " + IntToStr(GlobalVariables::MaxPasswordLength) +
           " characters.";
}

TModemConfigDlg::TModemConfigDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Dial-up Modem Configuration", 320, 170);
    Label1 = MakeFixedLabel(this, 12, 16, 110, 16, "Username");
    NameEdit = Make<TEdit>(this, 130, 14, 176, 21);
    Label2 = MakeFixedLabel(this, 12, 44, 110, 16, "Password");
    Password1Edit = Make<TEdit>(this, 130, 42, 176, 21);
    Label3 = MakeFixedLabel(this, 12, 72, 110, 16, "Confirm Password");
    Password2Edit = Make<TEdit>(this, 130, 70, 176, 21);
    Label4 = MakeFixedLabel(this, 12, 100, 110, 16, "Phone Number");
    NumberEdit = Make<TMaskEdit>(this, 130, 98, 176, 21);
    // Sixteen digit positions. The ";0" part keeps mask literals out of Text, and blank positions
    // show as spaces.
    NumberEdit->SetEditMask("9999999999999999;0; ");
    for (TEdit* e : {Password1Edit, Password2Edit}) e->SetPasswordChar('*');
    OKBtn = MakeOKButton(this, 74, 134);
    OKBtn->OnClick = Bind(this, &TModemConfigDlg::OKBtnClick);
    CancelBtn = MakeCancelButton(this, 170, 134);
    SetActiveControl(NameEdit);
}

void TModemConfigDlg::OKBtnClick(TObject*) {
    // The settings may not be set yet, and then the message boxes have an empty caption.
    const String caption = FSettings ? FSettings->ProductName : String();
    if (Password1Edit->Text() != Password2Edit->Text()) {
        ShowMessageBox("Passwords do not match!  Please try again.", caption, MB_OK);
        // Both edits are emptied on a mismatch, because either one may hold the typo.
        Password1Edit->SetText("");
        Password2Edit->SetText("");
        Password1Edit->SetFocus();
        return;
    }
    // Refused here, where it can be typed again, rather than when the settings are written.
    const String problem = StoredPasswordProblem(Password1Edit->Text());
    if (!problem.empty()) {
        ShowMessageBox(problem, caption, MB_OK);
        // A password that is too long is left in the edit so it can be shortened rather than
        // retyped.
        Password1Edit->SetFocus();
        return;
    }
    // The modal result is set only here, after both checks, so any refusal above keeps the dialog
    // open.
    SetModalResult(mrOk);
}
