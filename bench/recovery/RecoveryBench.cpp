// Recovers every version of a profile's history into an alternate folder,
// timed from the start message to the closed window.
//   bench_recovery.exe HOST USER PASSWORD LEVEL KEY PROFILE ALTFOLDER
#include "bench/backup/SessionBench.h"
#include "model/backup.h"
#include "platform/Threads.h"
#include "sessions/RecoveryRun.h"

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: bench_recovery HOST USER PASSWORD LEVEL KEY PROFILE ALTFOLDER\n");
        return 2;
    }
    InitThreadSync();
    GlobalVariables settings;
    FillBenchSettings(settings, argv);
    CBuFiltList master;
    master.LoadMasterList();
    CBuProfile profile;
    const String profilePath = IncludeTrailingBackslash(settings.ProgramFolder) + argv[6] + ".bup";
    if (!profile.LoadFromFile(profilePath)) {
        std::fprintf(stderr, "cannot load %s\n", profilePath.c_str());
        return 2;
    }
    RecoverySessionInput input;
    input.Settings = &settings;
    input.Level = settings.RecoveryEncryptionLevel;
    input.DecryptionPassword = settings.RecoveryEncryptionPassword;
    input.ProfileName = argv[6];
    input.FilterList = &master;
    input.Profile = &profile;
    input.AltFolder = argv[7];
    for (int32_t i = 0; i < profile.GetHistory().GetCount(); ++i) {
        input.RestorePaths.Add(profile.GetHistory().GetAt(i)->GetPath());
        input.ArchiveNames.Add(profile.GetHistory().GetAt(i)->GetVersion());
    }
    TQuietView view;
    TRecoveryRun run(input, view);
    const ULONGLONG t0 = GetTickCount64();
    run.StartSession();
    const double seconds = static_cast<double>(view.DoneTick - t0) / 1000.0;
    int32_t ok = 0;
    for (int32_t s : run.Statuses()) ok += s == rsOk;
    std::printf("versions=%d recovered=%d seconds=%.2f drain=%.2f peak_mb=%.1f\n", static_cast<int>(input.ArchiveNames.Count()),
                static_cast<int>(ok), seconds, view.DrainSeconds(), PeakWorkingSetMB());
    return ok == input.ArchiveNames.Count() ? 0 : 1;
}
