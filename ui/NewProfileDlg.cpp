/*
 * Asks for a new profile's name and checks it on OK. IsAcceptableName shows the reason for a
 * refusal and answers false, and OKBtnClick then empties the edit for another try. The dialog
 * closes with mrOk only for an accepted name. Cancel also empties the edit before closing.
 */
#include "ui/NewProfileDlg.h"

#include "model/Gvariables.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"

TNewProfileDlg* NewProfileDlg = nullptr;

TNewProfileDlg::TNewProfileDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "New Profile", 300, 110);
    Label1 = MakeFixedLabel(this, 12, 12, 276, 16, "Enter the name for your new Profile below:");
    Edit1 = Make<TEdit>(this, 12, 34, 276, 21);
    // The edit itself stops typing at the longest name a profile may have.
    Edit1->SetMaxLength(static_cast<int>(MaxProfileNameLength));
    OKBtn = Make<TButton>(this, 62, 72, 75, 25, "OK");
    OKBtn->SetDefault(true);
    OKBtn->OnClick = Bind(this, &TNewProfileDlg::OKBtnClick);
    CancelBtn = Make<TButton>(this, 162, 72, 75, 25, "Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->OnClick = Bind(this, &TNewProfileDlg::CancelBtnClick);
    SetActiveControl(Edit1);
}

bool TNewProfileDlg::IsValidProfileName(const String& text) {
    // Both rules must hold; the first gets "$" and "_" as its extra argument.
    return PassesCharacterCheck(text, "$_") && IsSafeProfileName(text);
}

bool TNewProfileDlg::IsAcceptableName() {
    const String caption = FSettings ? FSettings->ProductName : String();
    const String name = Edit1->Text();
    // A short alias would make the "new" profile another profile's file.
    if (!IsValidProfileName(name) || (FSettings && IsShortAliasIn(FSettings->ProgramFolder, name))) {
        ShowMessageBox("Sorry, that's an invalid profile name!", caption, MB_OK);
        return false;
    }
    // A non-negative index means a profile of that name is found.
    if (FSettings && FSettings->FindProfile(name) >= 0) {
        ShowMessageBox("A profile with that name exists already!", caption, MB_OK);
        return false;
    }
    return true;
}

void TNewProfileDlg::OKBtnClick(TObject*) {
    if (IsAcceptableName()) {
        SetModalResult(mrOk);
        return;
    }
    // Reached after either refusal, once its message has been shown.
    Edit1->SetText("");
    Edit1->SetFocus();
}

void TNewProfileDlg::CancelBtnClick(TObject*) {
    Edit1->SetText("");
    // Emptied here as well, so this instance does not show the abandoned name the next time it
    // opens.
    SetModalResult(mrCancel);
}
