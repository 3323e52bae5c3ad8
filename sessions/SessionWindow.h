// The layout both session windows share: files-left counter, Abort button,
// progress gauge and trace list, and the view the session runs draw on.
#pragma once
#include <memory>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/WindowsSessionEnd.h"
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

// The shell both session windows share: shown, the window posts itself its
// start message; its handler makes the run (TRun over TInput, which the
// caller fills between construction and ShowModal) and runs it once; Abort
// and the window's end go to the run. FErrorOccurred is the result.
template <class TRun, class TInput, UINT StartMessage>
class TSessionForm : public TSessionWindow {
public:
    TSessionForm(TComponent* owner, const String& designCaption) : TSessionWindow(owner, designCaption) {
        OnShow = [this](TObject*) { PostMessageA(Handle(), StartMessage, 0, 0); };
        AbortButton->OnClick = [this](TObject*) {
            if (FRun) FRun->AbortButtonClick();
        };
        OnDestroy = [this](TObject*) {
            if (FRun) FRun->AbortButtonClick();
        };
    }

    TInput Input;
    bool FErrorOccurred = false;
    TRun* Run() const { return FRun.get(); }   // during and after the session

    void Dispatch(TMessage& msg) override {
        switch (msg.Msg) {
            case WM_CLOSE:
                // A session ends by its Abort button or by itself; a close asked from outside
                // waits for that end.
                msg.Result = 0;
                return;
            case WM_ENDSESSION:
                // Alone, without the program's agreement before it, it ends nothing.
                if (WindowsSessionEnd::Ends(msg.WParam)) EndWithWindowsSession();
                msg.Result = 0;
                return;
            default:
                break;
        }
        if (msg.Msg == StartMessage) {
            StartSession();
            msg.Result = 0;
            return;
        }
        TSessionWindow::Dispatch(msg);
    }

private:
    void StartSession() {
        if (FRun || FWindowsSessionEnded) return;   // the start message is handled once
        FRun = std::make_unique<TRun>(Input, *this);
        FRun->StartSession();
        FErrorOccurred = FRun->FErrorOccurred;
    }

    // The process may end as soon as the message returns: the run ends here and now.
    void EndWithWindowsSession() {
        FWindowsSessionEnded = true;
        if (FRun && FRun->CutShort()) FErrorOccurred = true;
    }

    std::unique_ptr<TRun> FRun;
    bool FWindowsSessionEnded = false;
};
