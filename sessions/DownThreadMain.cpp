#include "sessions/DownThreadMain.h"

#include "platform/ExtCtrls.h"
#include "platform/StdCtrls.h"

TDownThreadForm::TDownThreadForm(TComponent* owner) : TSessionWindow(owner, "File Recover") {
    FilesLeftPanel->SetCaption("FilesToGo");
    OnShow = [this](TObject*) { PostMessageA(Handle(), WM_STARTRECOVERY, 0, 0); };
    // After "Recovery Done" the button reads "OK" and ends the closing wait.
    AbortButton->OnClick = [this](TObject*) {
        if (FRun) FRun->AbortButtonClick();
    };
    OnDestroy = [this](TObject*) {
        if (FRun) FRun->AbortButtonClick();
    };
}

TDownThreadForm::~TDownThreadForm() = default;

void TDownThreadForm::Dispatch(TMessage& msg) {
    if (msg.Msg == WM_STARTRECOVERY) {
        StartSession();
        msg.Result = 0;
        return;
    }
    TSessionWindow::Dispatch(msg);
}

void TDownThreadForm::StartSession() {
    if (FStarted) return;
    FStarted = true;
    FRun = std::make_unique<TRecoveryRun>(Input, *this);
    FRun->StartSession();
    FErrorOccurred = FRun->FErrorOccurred;
}
