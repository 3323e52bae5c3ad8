// The test build of the program (tests/program/Quorvel.exe) only: when QV_TEST_MESSAGE_LOG
// names a file, every message box is appended to it (caption, a tab, the text) and answered
// with OK instead of being shown; modal windows still run. Drivers read the file to see what
// a user would have been told.
// When QV_TEST_TRAY_LOG names a file, every change of the tray icon is appended to it ("tray ADD
// <image>" or "tray DELETE") after the shell has been asked as usual.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Dialogs.h"
#include "ui/MainForm.h"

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

namespace {
std::string gTrayLog;

BOOL WINAPI LoggedShellNotify(DWORD message, NOTIFYICONDATAA* data) {
    const BOOL done = Shell_NotifyIconA(message, data);
    if (FILE* f = std::fopen(gTrayLog.c_str(), "ab")) {
        // The image being added is the one the run state shows from now on.
        if (message == NIM_ADD) std::fprintf(f, "tray ADD %d\n", Form1 ? Form1->FRunState.TrayImage() : -1);
        else if (message == NIM_DELETE) std::fprintf(f, "tray DELETE\n");
        std::fclose(f);
    }
    return done;
}
}  // namespace

void InstallTestTrayLog() {
    const char* path = std::getenv("QV_TEST_TRAY_LOG");
    if (!path || !*path) return;
    gTrayLog = path;
    SetShellNotify(&LoggedShellNotify);
}
