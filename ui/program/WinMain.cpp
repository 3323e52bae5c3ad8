// Program entry: one instance only, every form made once, then the tray waits for the user.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/DeleteDirsAndFilesDlgUnit.h"
#include "model/Gvariables.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "ui/MainForm.h"

namespace {
const char kMutexName[] = "quillfernmarbleoaks";


// Test builds and drivers only: when QV_TEST_MESSAGE_LOG names a file, every message box is
// appended to it (caption, a tab, the text) and answered with OK instead of being shown;
// modal windows still run.
void InstallTestMessageLog() {
    const char* path = std::getenv("QV_TEST_MESSAGE_LOG");
    if (!path || !*path) return;
    const std::string file = path;
    SetMessageHook([file](const TMessageRequest& r) {
        if (r.Kind != TMessageRequest::mkMessageBox) return static_cast<int32_t>(mrNone);
        if (FILE* f = std::fopen(file.c_str(), "ab")) {
            std::fprintf(f, "%s\t%s\n", r.Caption.c_str(), r.Text.c_str());
            std::fclose(f);
        }
        return static_cast<int32_t>(mrOk);
    });
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InstallTestMessageLog();
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex) CloseHandle(mutex);
        // No settings object exists yet; the built-in product name is the one it would hold.
        const String product = GlobalVariables().ProductName;
        ShowMessageBox(product + " is already running!  Use the icon in the icon tray to access the application.",
                       product, MB_OK);
        return 0;
    }
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(SynchronizeFilterDlg);
        Application->CreateForm(DeleteDirsAndFilesDlg);
        ShowWindow(Application->Handle(), SW_HIDE);
        Application->SetShowMainForm(false);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e.Message());
    } catch (const std::exception& e) {
        Application->ShowException(e.what());
    }
    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return 0;
}
