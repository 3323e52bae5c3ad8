// The layout both session windows share: files-left counter, Abort button,
// progress gauge and trace list, and the view the session runs draw on.
#pragma once
#include "platform/Forms.h"
#include "sessions/SessionView.h"

class TLabel;
class TPanel;
class TButton;
class TCGauge;
class TListBox;

class TSessionWindow : public TForm, public TSessionView {
public:
    TSessionWindow(TComponent* owner, const String& designCaption);

    void ShowCaption(const String& caption) override { SetCaption(caption); }
    void Trace(const String& line) override;
    void ShowFilesLeft(int32_t count) override;
    void ShowProgress(int32_t percent) override;
    void ShowAbortCaption(const String& caption) override;
    void CloseSession() override { SetModalResult(mrOk); }

    TLabel* Label1;
    TPanel* FilesLeftPanel;
    TButton* AbortButton;
    TLabel* Label2;
    TCGauge* UploadGauge;
    TLabel* Label3;
    TListBox* lTrace;
};
