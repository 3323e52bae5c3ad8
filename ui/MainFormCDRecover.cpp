// The tray menu's "Recover From CD-ROM": the CD recovery form, never together with the log viewer.
#include "model/Gvariables.h"
#include "platform/Dialogs.h"
#include "ui/CDRecoverForm.h"
#include "ui/MainForm.h"

void TForm1::CDRecoverClick(TObject*) {
    if (FLogViewerOpen) {
        ShowMessageBox("Please close the Logfile Viewer first.", FSettings->ProductName, MB_OK);
        if (FLogViewerWnd) SetForegroundWindow(FLogViewerWnd);
        return;
    }
    if (FCDRecoverOpen) {
        if (FCDRecoverWnd) SetForegroundWindow(FCDRecoverWnd);
        return;
    }
    if (!CDRecoverForm) return;
    FCDRecoverOpen = true;
    FCDRecoverWnd = CDRecoverForm->Handle();
    CDRecoveryInput input;
    input.ProgramFolder = FSettings->ProgramFolder;
    input.FilterList = &FFilterList;
    input.Settings = FSettings;
    CDRecoverForm->SetInput(input);
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{FCDRecoverOpen};
    CDRecoverForm->ShowModal();
}
