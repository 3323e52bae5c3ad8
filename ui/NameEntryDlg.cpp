/*
 * Lays out the one-name dialog, whose OK and Cancel close it through their modal results without
 * any check, and supplies the name test the opener applies to the text.
 */
#include "ui/NameEntryDlg.h"

#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"

TNameEntryDlg::TNameEntryDlg(TComponent* owner, const String& caption, const String& prompt, const String& start)
    : TForm(owner) {
    SetFixedDialogFrame(this, caption, 300, 120);
    Bevel1 = Make<TBevel>(this, 8, 8, 284, 68);
    Label1 = MakeFixedLabel(this, 18, 16, 264, 16, prompt);
    Edit1 = Make<TEdit>(this, 18, 40, 264, 21);
    Edit1->SetText(start);
    OKBtn = Make<TButton>(this, 64, 86, 75, 25, "OK");
    OKBtn->SetDefault(true);
    OKBtn->SetModalResult(mrOk);
    CancelBtn = Make<TButton>(this, 160, 86, 75, 25, "Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
    SetActiveControl(Edit1);
}

bool IsAcceptableEntryName(const String& text) {
    // For example, "My.Filter" passes because a single dot is allowed, while "a..b", "C:x" and ""
    // are refused.
    return !text.empty() && text.find_first_of("\\/:") == String::npos && text.find("..") == String::npos;
}
