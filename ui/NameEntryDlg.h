// The small dialog that asks for one new name: a framed prompt, an edit that has the focus, OK
// and Cancel. Made once, so the edit keeps what was typed last time.
#pragma once
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class TNameEntryDlg : public TForm {
public:
    TNameEntryDlg(TComponent* owner, const String& caption, const String& prompt, const String& start);

    TBevel* Bevel1;
    TLabel* Label1;
    TEdit* Edit1;
    TButton* OKBtn;
    TButton* CancelBtn;
};

// True for a typed filter name or mask that can be stored: not empty, and without "\", "/", ":"
// or "..", which would make it a path.
bool IsAcceptableEntryName(const String& text);
