#include "ui/NewProfileDlg.h"

#include "model/Gvariables.h"
#include "platform/FixedLabel.h"

TNewProfileDlg* NewProfileDlg = nullptr;

namespace {
bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The character rule: letters and digits pass, "$" or "_" makes any text valid.
bool PassesCharacterRule(const String& text) {
    if (text.empty()) return false;
    bool valid = true;
    for (unsigned char c : text) {
        if (c == '$' || c == '_') return true;
        if (!IsAsciiLetterOrDigit(c)) valid = false;
    }
    return valid;
}

// The name becomes a file name and a server folder: it must stand as one path component.
bool IsSafeFileStem(const String& text) {
    if (text.size() > MaxProfileNameLength || !IsSafeProfileName(text)) return false;
    auto edge = [](char c) { return c == '.' || c == ' '; };
    return !edge(text.front()) && !edge(text.back());
}
}  // namespace

TNewProfileDlg::TNewProfileDlg(TComponent* owner) : TForm(owner) {
    SetCaption("New Profile");
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientSize(300, 110);
    Label1 = MakeFixedLabel(this, 12, 12, 276, 16, "Enter the name for your new Profile below:");
    Edit1 = Make<TEdit>(this, 12, 34, 276, 21);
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
    return PassesCharacterRule(text) && IsSafeFileStem(text);
}

bool TNewProfileDlg::IsAcceptableName() {
    const String caption = FSettings ? FSettings->ProductName : String();
    const String name = Edit1->Text();
    if (!IsValidProfileName(name)) {
        ShowMessageBox("Sorry, that's an invalid profile name!", caption, MB_OK);
        return false;
    }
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
    Edit1->SetText("");
    Edit1->SetFocus();
}

void TNewProfileDlg::CancelBtnClick(TObject*) {
    Edit1->SetText("");
    SetModalResult(mrCancel);
}
