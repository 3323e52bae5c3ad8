/*
 * Makes the recovery session window and captions its files-left panel.
 */
#include "sessions/DownThreadMain.h"

#include "platform/ExtCtrls.h"

TDownThreadForm* DownThreadForm = nullptr;

TDownThreadForm::TDownThreadForm(TComponent* owner) : TSessionForm(owner, "File Recover") {
    FilesLeftPanel->SetCaption("FilesToGo");
}
