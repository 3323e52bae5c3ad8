// A backup run of every file below a folder, timed from the start message to
// the closed window, with the peak working set of the process.
//   bench_backup.exe HOST USER PASSWORD LEVEL KEY PROFILE SOURCEFOLDER
#include <functional>

#include "bench/CorpusFiles.h"
#include "bench/backup/SessionBench.h"
#include "sessions/BackupRun.h"

int main(int argc, char** argv) {
    GlobalVariables settings;
    CBuFiltList master;
    if (!StartSessionBench(argc, argv, "bench_backup HOST USER PASSWORD LEVEL KEY PROFILE SOURCEFOLDER", settings,
                           master))
        return 2;
    CBuProfile profile;
    AddTree(ExcludeTrailingBackslash(argv[7]), profile.GetFiles());
    CBuFileList& changed = profile.BuildChangedList(true, master);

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
    return TimeSession(run, view, bsOk, "files", "uploaded", changed.GetCount());
}
