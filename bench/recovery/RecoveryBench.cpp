// Recovers every version of a profile's history into an alternate folder,
// timed from the start message to the closed window.
//   bench_recovery.exe HOST USER PASSWORD LEVEL KEY PROFILE ALTFOLDER
#include "bench/backup/SessionBench.h"
#include "sessions/RecoveryRun.h"

int main(int argc, char** argv) {
    GlobalVariables settings;
    CBuFiltList master;
    if (!StartSessionBench(argc, argv, "bench_recovery HOST USER PASSWORD LEVEL KEY PROFILE ALTFOLDER", settings,
                           master))
        return 2;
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
    return TimeSession(run, view, rsOk, "versions", "recovered", input.ArchiveNames.Count());
}
