// A backup run of every file below a folder, timed from the start message to
// the closed window, with the peak working set of the process.
//   bench_backup.exe HOST USER PASSWORD LEVEL KEY PROFILE SOURCEFOLDER
#include <functional>

#include "bench/CorpusFiles.h"
#include "bench/backup/SessionBench.h"
#include "model/backup.h"
#include "platform/Threads.h"
#include "sessions/BackupRun.h"

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: bench_backup HOST USER PASSWORD LEVEL KEY PROFILE SOURCEFOLDER\n");
        return 2;
    }
    InitThreadSync();
    GlobalVariables settings;
    FillBenchSettings(settings, argv);
    CBuFiltList master;
    master.LoadMasterList();
    CBuProfile profile;
    AddTree(ExcludeTrailingBackslash(argv[7]), profile.GetFiles());
    TStringList a, b, c, d;
    CBuFileList& changed = profile.BuildChangedList(true, master, a, b, c, d);

    BackupSessionInput input;
    input.Settings = &settings;
    input.ProfileName = argv[6];
    for (int32_t i = 0; i < changed.GetCount(); ++i) {
        input.SourcePaths.Add(changed.GetAt(i)->GetPath());
        input.ArchiveNames.Add(changed.GetAt(i)->GetVersion());
    }
    input.Profile = &profile;
    input.FilterList = &master;
    input.ChangedFiles = &changed;

    TQuietView view;
    TBackupRun run(input, view);
    const ULONGLONG t0 = GetTickCount64();
    run.StartSession();
    const double seconds = static_cast<double>(view.DoneTick - t0) / 1000.0;
    int32_t ok = 0;
    for (int32_t s : run.Statuses()) ok += s == bsOk;
    std::printf("files=%d uploaded=%d seconds=%.2f drain=%.2f peak_mb=%.1f\n", static_cast<int>(changed.GetCount()),
                static_cast<int>(ok), seconds, view.DrainSeconds(), PeakWorkingSetMB());
    return ok == changed.GetCount() ? 0 : 1;
}
