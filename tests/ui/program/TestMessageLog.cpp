// The test build of the program (tests/program/Quorvel.exe) only: when QV_TEST_MESSAGE_LOG
// names a file, every message box is appended to it (caption, a tab, the text) and answered
// with OK instead of being shown; modal windows still run. Drivers read the file to see what
// a user would have been told.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Dialogs.h"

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
