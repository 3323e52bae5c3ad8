// Shared by the backup and recovery benchmarks: a session view that stays
// silent, the settings from the command line, the process's peak memory, and
// the timed run with its line of figures.
#pragma once
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "model/Gvariables.h"
#include "model/backup.h"
#include "platform/Threads.h"
#include "sessions/SessionRun.h"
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

// The start both benchmarks make; argv: host user password level key profile
// folder. False, with the usage on stderr, when an argument is missing.
inline bool StartSessionBench(int argc, char** argv, const char* usage, GlobalVariables& settings,
                              CBuFiltList& master) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return false;
    }
    InitThreadSync();
    FillBenchSettings(settings, argv);
    master.LoadMasterList();
    return true;
}

// Runs the session, timed from the start message to its "Done" line, and
// prints "<items>=count <done>=ok seconds= drain= peak_mb=". The exit code:
// 0 when every one of the count items ended in okStatus.
inline int TimeSession(TSessionRun& run, const TQuietView& view, int32_t okStatus, const char* items,
                       const char* done, int32_t count) {
    const ULONGLONG t0 = GetTickCount64();
    run.StartSession();
    const double seconds = static_cast<double>(view.DoneTick - t0) / 1000.0;
    int32_t ok = 0;
    for (int32_t s : run.Statuses()) ok += s == okStatus;
    std::printf("%s=%d %s=%d seconds=%.2f drain=%.2f peak_mb=%.1f\n", items, static_cast<int>(count), done,
                static_cast<int>(ok), seconds, view.DrainSeconds(), PeakWorkingSetMB());
    return ok == count ? 0 : 1;
}
