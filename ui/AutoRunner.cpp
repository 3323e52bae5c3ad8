// The automatic-session runner: takes the first due profile and backs it up through a session
// window in automatic mode, or writes to backup.log why it refused it.
#include <windows.h>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "model/Zvnutils.h"
#include "sessions/SessionSummary.h"
#include "sessions/UpThreadMain.h"
#include "ui/MainForm.h"

namespace {
const char kNoFilesBackedUp[] = "Warning:  No files were backed up!";
}  // namespace

// The runner would show the filter question itself; a second show of that one window inside its
// own modal loop would break it, and the profile download holds the only server log-on.
// The recovery from CD works in the queue folder a backup session empties. The log viewer would
// hide the run and, closed, show the idle image over its result, or clear it from the log.
bool TForm1::AutoRunMustWait() const {
    if (SynchronizeFilterDlg && SynchronizeFilterDlg->Visible()) return true;
    return FServerConnectionHeld || FCDRecoverOpen || FLogViewerOpen;
}

void TForm1::ShowBackupSessionWindow(TRunGuard& run, const String& name, CBuProfile& profile, CBuFileList& changed,
                                     bool automatic) {
    TOneUseForm<TUpThreadForm> window = MakeOneUseForm<TUpThreadForm>(Application);
    BackupSessionInput& in = window->Input;
    in.Automatic = automatic;
    in.Settings = FSettings;
    in.ProfileName = name;
    for (int32_t i = 0; i < changed.GetCount(); ++i) {
        in.SourcePaths.Add(changed.GetAt(i)->GetPath());
        in.ArchiveNames.Add(changed.GetAt(i)->GetVersion());
    }
    in.Profile = &profile;
    in.ChangedFiles = &changed;
    in.FilterList = &FFilterList;
    run.ShowSession(*window);
}

TForm1::TRefusal TForm1::LoadDueProfile(const String& name, CBuProfile& profile) {
    const String path = ProfilePath(name);
    if (FSettings->FindProfile(name) < 0) return TRefusal::NotFound;
    if (SameText(name, FSettings->CurrentProfile) || SameText(name, RecCurrentProfileBox->Text()))
        return TRefusal::InUse;
    if (!IsFileFree(path)) return TRefusal::OpenedElsewhere;
    CFile ar(path);
    if (!ar.OpenForRead()) return TRefusal::OpenedElsewhere;
    try {
        profile.Load(ar);
    } catch (const std::exception&) {
        return TRefusal::Corrupted;
    }
    return TRefusal::None;
}

void TForm1::RunAutomaticBackup() {
    // The tick's claim: without one this is no run of the schedule's (another run is active).
    TRunGuard run(FRunState, TRunKind::Automatic);
    if (!run.Holds()) return;
    if (FSettings->DueQueue->Count() == 0) return;
    // The name stays due; the next tick posts the run again.
    if (AutoRunMustWait()) return;
    const String name = (*FSettings->DueQueue)[0];
    TRefusal refusal = TRefusal::None;
    {
        CBuProfile profile;
        try {
            ReadUnreadMasterList(false);
            refusal = LoadDueProfile(name, profile);
            if (refusal == TRefusal::None) {
                FFilterAnswers.Synchronize(name, profile.GetFilters(), FFilterList);
                CBuFileList& changed = profile.BuildChangedList(true, FFilterList);
                if (changed.GetCount() == 0)
                    refusal = TRefusal::NoFiles;
                else  // the schedule may hold another spelling; the server folder is the profile's
                    ShowBackupSessionWindow(run, FSettings->ProfileSpelling(name), profile, changed, true);
            }
        } catch (const EAbort&) {
            throw;   // the program ends during the filter question: no run, nothing to log
        } catch (const std::exception& e) {
            // The schedule must go on whatever one run did.
            LogInternalError("Automatic backup of " + name + " failed: " + e.what());
            run.ShowTray(TRAY_PROBLEM);
        }
        if (refusal != TRefusal::None) LogRefusal(name, refusal);
    }
    // Before the guard's catch-up, which may queue the name again.
    FSettings->SessionRan(name);
    int32_t at = 0;
    if (FSettings->DueQueue->Count() > 0 && (*FSettings->DueQueue)[0] == name) FSettings->DueQueue->Delete(0);
    else if (FSettings->DueQueue->Find(name, at)) FSettings->DueQueue->Delete(at);
    if (refusal != TRefusal::None) run.ShowTray(refusal == TRefusal::NoFiles ? TRAY_IDLE : TRAY_PROBLEM);
}

void TForm1::LogRefusal(const String& name, TRefusal refusal) {
    WriteSummaryHead(TSessionKind::Backup, true, name, SummaryCompletedAt(), WriteLogLine);
    switch (refusal) {
        case TRefusal::Corrupted: WriteLogLine("Error:  Profile is corrupted."); break;
        case TRefusal::OpenedElsewhere: WriteLogLine("Error:  Profile is currently opened by another application."); break;
        case TRefusal::InUse: WriteLogLine("Error:  Profile is currently in use by " + FSettings->ProductName + "."); break;
        case TRefusal::NotFound: WriteLogLine("Error:  Profile could not be found in root directory."); break;
        case TRefusal::NoFiles:
            WriteLogLine("There are no new/changed files requiring backup in this profile.");
            return;
        case TRefusal::None: return;
    }
    WriteLogLine(kNoFilesBackedUp);
}
