// Runs backup and recovery sessions the way the main window does, for the
// end-to-end drivers: settings and profile from environment variables, a
// headless view that prints the trace, results printed for the driver.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/SysUtils.h"
#include "sessions/SessionView.h"
#include "tests/support/DriverEnv.h"

class THeadlessView : public TSessionView {
public:
    void ShowCaption(const String& caption) override;
    void Trace(const String& line) override;
    void ShowFilesLeft(int32_t count) override { FilesLeft.push_back(count); }
    void ShowProgress(int32_t percent) override { LastProgress = percent; }
    void ShowAbortCaption(const String& caption) override { AbortCaption = caption; }
    void CloseSession() override { Closed = true; }

    std::vector<String> Lines;
    std::vector<int32_t> FilesLeft;
    int32_t LastProgress = -1;
    String Caption, AbortCaption;
    bool Closed = false;
};

using driver::Env;
int32_t EnvInt(const char* name, int32_t fallback);
