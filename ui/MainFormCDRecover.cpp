// The tray menu's "Recover From CD-ROM": the CD recovery form, never together with the log viewer.
#include "model/Gvariables.h"
#include "platform/Dialogs.h"
#include "sessions/FormCDrecover.h"
#include "ui/DirSelectDlg.h"
#include "ui/MainForm.h"
#include "ui/PasswordDlg.h"
#include "ui/RecoveryDlg.h"

namespace {
// The CD form asks for the program's own dialogs through its hooks.
TCDRecoverDialogs ProgramDialogs() {
    TCDRecoverDialogs d;
    d.ChooseVersions = [](CBuFileList& history, const String& profileName, CBuFileList& chosen) {
        TRecoveryDlg* dialog = StartUpInstance(RecoveryDlg);
        dialog->SetSource(&history, profileName);
        const int result = dialog->ShowModal();
        // The dialog empties its selection whenever it is set up again: the form gets copies.
        if (result == mrOk) chosen.CopyFrom(*dialog->GetSelection());
        return result;
    };
    d.ReenterPassword = &AskPasswordAgain;
    d.ChooseFolder = &ChooseFolder;
    return d;
}
}  // namespace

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
    // The recovery would share the queue folder and the filter list with the run.
    if (RefusedDuringARun()) return;
    if (!CDRecoverForm) return;
    const TFlagScope open(FCDRecoverOpen);
    FCDRecoverWnd = CDRecoverForm->Handle();
    CDRecoverDialogs() = ProgramDialogs();
    CDRecoveryInput input;
    input.ProgramFolder = FSettings->ProgramFolder;
    input.FilterList = &FFilterList;
    input.Settings = FSettings;
    CDRecoverForm->SetInput(input);
    CDRecoverForm->ShowModal();
}
