// The activity log viewer: shows backup.log as plain text and empties it on request.
#pragma once
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class GlobalVariables;

class TReadLogDlg : public TForm {
public:
    explicit TReadLogDlg(TComponent* owner);

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void ClearLogButtonClick(TObject* Sender);

    TPanel* TitlePanel;
    TRichEdit* RichEdit1;
    TButton* OKBtn;
    TButton* ClearLogButton;
    GlobalVariables* FSettings = nullptr;
    String FProgramFolder;

private:
    String LogPath() const { return FProgramFolder + "\\backup.log"; }
};

extern TReadLogDlg* ReadLogDlg;

// The whole text of a file that other programs may be writing to at the same time; false when
// it cannot be opened.
bool ReadSharedText(const String& path, String& text);
