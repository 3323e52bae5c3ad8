// The activity log viewer: shows backup.log as plain text and empties it on request.
#pragma once
#include "model/ProgramFolderLayout.h"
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
    // True while a shown log is still being put into RichEdit1 part by part.
    bool Loading() const { return FLoadAt < FLoadText.size(); }

    TPanel* TitlePanel;
    TRichEdit* RichEdit1;
    TButton* OKBtn;
    TButton* ClearLogButton;
    TTimer* LoadTimer;  // puts the next part of the log in between the user's messages
    GlobalVariables* FSettings = nullptr;
    String FProgramFolder;

private:
    String LogPath() const { return TProgramFolderLayout(FProgramFolder).LogFile(); }
    void LoadTimerTimer(TObject* Sender);
    void StopLoading();
    String FLoadText;    // the log as read when the viewer was shown
    size_t FLoadAt = 0;  // how much of it RichEdit1 holds
};

extern TReadLogDlg* ReadLogDlg;

// The whole text of a file that other programs may be writing to at the same time; false when
// it cannot be opened.
bool ReadSharedText(const String& path, String& text);

// Where the part of text that starts at from and holds about most bytes ends: after a line end
// when one is in reach, else never inside a two-byte character of the ANSI code page nor between
// the two characters of a line end.
size_t LogPartEnd(const String& text, size_t from, size_t most);
