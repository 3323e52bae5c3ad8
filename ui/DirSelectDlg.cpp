/*
 * Builds a fixed-size folder chooser whose drive box steers the folder list, and keeps the edit
 * box showing the list's current folder when the form shows and on every change of folder.
 * ChooseFolder runs a one-use instance modally and hands back the edit box's text on OK.
 */
#include "ui/DirSelectDlg.h"

#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"

TDirSelectDlg* DirSelectDlg = nullptr;

TDirSelectDlg::TDirSelectDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Directory Selector", 352, 300);
    Label1 = MakeFixedLabel(this, 12, 10, 320, 16, "Current Directory Selection");
    Edit1 = Make<TEdit>(this, 12, 28, 328, 21);
    DriveComboBox1 = Make<TDriveComboBox>(this, 12, 58, 328, 200);
    // The folder list starts at the process's current folder and never changes it.
    DirectoryListBox1 = Make<TDirectoryListBox>(this, 12, 88, 328, 164);
    // Linking the two makes a change of drive move the folder list to that drive, which in turn
    // fires the change handler below.
    DriveComboBox1->SetDirList(DirectoryListBox1);
    DirectoryListBox1->OnChange = Bind(this, &TDirSelectDlg::DirectoryListBox1Change);
    OKBtn = Make<TButton>(this, 92, 264, 75, 25, "OK");
    OKBtn->SetDefault(true);
    OKBtn->SetModalResult(mrOk);
    CancelBtn = Make<TButton>(this, 184, 264, 75, 25, "Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
    OnShow = Bind(this, &TDirSelectDlg::FormShow);
    SetActiveControl(DirectoryListBox1);
}

void TDirSelectDlg::FormShow(TObject*) { Edit1->SetText(DirectoryListBox1->Directory()); }

void TDirSelectDlg::DirectoryListBox1Change(TObject*) { Edit1->SetText(DirectoryListBox1->Directory()); }

bool ChooseFolder(String& folder) {
    const TOneUseForm<TDirSelectDlg> dlg = MakeOneUseForm<TDirSelectDlg>(Application);
    if (dlg->ShowModal() != mrOk) return false;
    // The result comes from the edit box, not the list, so text typed into it after the last
    // change of folder is what the caller gets.
    folder = dlg->Edit1->Text();
    return true;
}
