// Folder choice: a drive list over a folder list; the folder shown when it closes is the text
// of Edit1, for OK and Cancel alike (the opener looks at the modal result).
#pragma once
#include "platform/FileCtrl.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TDirSelectDlg : public TForm {
public:
    explicit TDirSelectDlg(TComponent* owner);

    void FormShow(TObject* Sender);
    void DirectoryListBox1Change(TObject* Sender);

    TLabel* Label1;
    TEdit* Edit1;
    TDriveComboBox* DriveComboBox1;
    TDirectoryListBox* DirectoryListBox1;
    TButton* OKBtn;
    TButton* CancelBtn;
};

extern TDirSelectDlg* DirSelectDlg;

// Asks for a folder in a dialog of its own: OK puts the chosen one into folder and answers true,
// Cancel leaves folder as it was.
bool ChooseFolder(String& folder);
