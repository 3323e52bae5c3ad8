#include "sessions/UpThreadMain.h"

#include "platform/StdCtrls.h"

TUpThreadForm::TUpThreadForm(TComponent* owner) : TSessionWindow(owner, "File Backup") {
    OnShow = [this](TObject*) { PostMessageA(Handle(), WM_STARTBACKUP, 0, 0); };
    AbortButton->OnClick = [this](TObject*) {
        if (FRun) FRun->AbortButtonClick();
    };
    OnDestroy = [this](TObject*) {
        if (FRun) FRun->AbortButtonClick();
    };
}

TUpThreadForm::~TUpThreadForm() = default;

void TUpThreadForm::Dispatch(TMessage& msg) {
    if (msg.Msg == WM_STARTBACKUP) {
        StartSession();
        msg.Result = 0;
        return;
    }
    TSessionWindow::Dispatch(msg);
}

void TUpThreadForm::StartSession() {
    if (FStarted) return;
    FStarted = true;
    FRun = std::make_unique<TBackupRun>(Input, *this);
    FRun->StartSession();
    FErrorOccurred = FRun->FErrorOccurred;
}
