// Shared by the backup and recovery benchmarks: a session view that stays
// silent, the settings from the command line, and the process's peak memory.
#pragma once
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "model/Gvariables.h"
#include "sessions/SessionView.h"

class TQuietView : public TSessionView {
public:
    void ShowCaption(const String&) override {}
    void Trace(const String& line) override {
        std::fprintf(stderr, "%llu %s\n", static_cast<unsigned long long>(GetTickCount64()), line.c_str());
        if (line == "Backup Done" || line == "Recovery Done") DoneTick = GetTickCount64();
    }
    void ShowFilesLeft(int32_t count) override {
        if (count == 0 && !LastFileTick) LastFileTick = GetTickCount64();
    }
    void ShowProgress(int32_t) override {}
    void ShowAbortCaption(const String&) override {}
    void CloseSession() override {
        if (!DoneTick) DoneTick = GetTickCount64();
    }
    // The session's work ends with its "Done" line; the window then only
    // lingers for the user to read it.
    ULONGLONG DoneTick = 0;
    // When the counter reached 0: the last file was handed on (uploaded, or
    // downloaded into the queue). What follows it is the session's drain.
    ULONGLONG LastFileTick = 0;
    double DrainSeconds() const {
        return LastFileTick && DoneTick > LastFileTick ? static_cast<double>(DoneTick - LastFileTick) / 1000.0 : 0;
    }
};

inline double PeakWorkingSetMB() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// argv: host user password level key
inline void FillBenchSettings(GlobalVariables& s, char** argv) {
    s.ProgramFolder = ExcludeTrailingBackslash(GetModuleFolder());
    s.ProductName = "Quorvel";
    s.ServerHost = argv[1];
    s.UserName = argv[2];
    s.AccountPassword = argv[3];
    s.PassiveMode = true;
    s.UseModem = false;
    s.UseProxy = false;
    s.EncryptionLevel = s.RecoveryEncryptionLevel = StrToInt(argv[4]);
    s.EncryptionPassword = s.RecoveryEncryptionPassword = argv[5];
}
