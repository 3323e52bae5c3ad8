// Program entry: one instance only, every form made once, then the tray waits for the user.
#include <windows.h>

#include "model/DeleteDirsAndFilesDlgUnit.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "sessions/DownThreadMain.h"
#include "sessions/FormCDrecover.h"
#include "sessions/UpThreadMain.h"
#include "sessions/UpdateProfiles.h"
#include "ui/MainForm.h"
#include "ui/AboutDlg.h"
#include "ui/CreateFilterDlg.h"
#include "ui/CreateMaskDlg.h"
#include "ui/FilterDlg.h"
#include "ui/DirSelectDlg.h"
#include "ui/InternetDlg.h"
#include "ui/ModemConfigDlg.h"
#include "ui/NewProfileDlg.h"
#include "ui/PasswordDlg.h"
#include "ui/ProfileEditDlg.h"
#include "ui/ReadLogDlg.h"
#include "ui/RecoveryDlg.h"
#include "ui/SummaryDlg.h"
#include "ui/ProxyConfigDlg.h"

namespace {
// Name of the system-wide mutex that marks a running instance; every launch of the program asks
// for this same name.
const char kMutexName[] = "quillfernmarbleoaks";
}  // namespace

#ifdef QV_TEST_ENTRY
void InstallTestMessageLog();  // the test build's message-box log (tests/ui/program)
void InstallTestTrayLog();     // and its log of the tray icon
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Called before anything else, so it applies to every later step, including the
    // already-running message.
    QuietCriticalErrorsForProcess();
#ifdef QV_TEST_ENTRY
    InstallTestMessageLog();
    InstallTestTrayLog();
#endif
    // The mutex is created with initial ownership; if another instance made it first, the call
    // still returns a handle and GetLastError reports ERROR_ALREADY_EXISTS, so the check must come
    // right after this call.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // This copy exits without creating any form, and closes its handle so it holds no
        // reference to the other instance's mutex.
        if (mutex) CloseHandle(mutex);
        // No settings object exists yet; the built-in product name is the one it would hold.
        const String product = GlobalVariables().ProductName;
        ShowMessageBox(product + " is already running!  Use the icon in the icon tray to access the application.",
                       product, MB_OK);
        return 0;
    }
    try {
        Application->Initialize();
        // Every dialog is created once here, in this fixed order, before Run, and is reused for
        // the whole session.
        Application->CreateForm(Form1);
        Application->CreateForm(ProfEditDlg);
        Application->CreateForm(RecoveryDlg);
        Application->CreateForm(SummaryDlg);
        Application->CreateForm(FilterDlg);
        Application->CreateForm(CreateFilterDlg);
        Application->CreateForm(CreateMaskDlg);
        Application->CreateForm(PasswordDlg);
        Application->CreateForm(ReadLogDlg);
        Application->CreateForm(CDRecoverForm);
        Application->CreateForm(UpThreadForm);
        Application->CreateForm(DownThreadForm);
        Application->CreateForm(DirSelectDlg);
        Application->CreateForm(NewProfileDlg);
        Application->CreateForm(UpdateProfilesDlg);
        Application->CreateForm(SynchronizeFilterDlg);
        Application->CreateForm(DeleteDirsAndFilesDlg);
        Application->CreateForm(InternetDlg);
        Application->CreateForm(ModemConfigDlg);
        Application->CreateForm(ProxyConfigDlg);
        Application->CreateForm(AboutDlg);
        // The application window is hidden and the main form is not shown, so the tray icon is the
        // only way in.
        ShowWindow(Application->Handle(), SW_HIDE);
        Application->SetShowMainForm(false);
        Application->Run();
    } catch (const Exception& e) {
        // An exception that escapes Run is shown, and the code then still reaches the mutex
        // release below.
        Application->ShowException(e.Message());
    } catch (const std::exception& e) {
        Application->ShowException(e.what());
    }
    if (mutex) {
        // Releasing and closing the mutex lets a later launch pass the single-instance check.
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return 0;
}
