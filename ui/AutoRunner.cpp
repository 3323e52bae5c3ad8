// The automatic-session runner: takes the first due profile and backs it up through a session
// window in automatic mode, or writes to backup.log why it refused it.
#include <windows.h>

#include <memory>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "model/Zvnutils.h"
#include "sessions/SessionSummary.h"
#include "sessions/UpThreadMain.h"
#include "ui/MainForm.h"

namespace {
const char kNoFilesBackedUp[] = "Warning:  No files were backed up!";

// Why a due profile is not run, in the order the checks are made.
enum class TRefusal { None, NotFound, InUse, OpenedElsewhere, Corrupted, NoFiles };
}  // namespace

// The runner would show the filter question itself; a second show of that one window inside its
// own modal loop would break it, and the profile download holds the only server log-on.
bool TForm1::AutoRunMustWait() const {
    if (SynchronizeFilterDlg && SynchronizeFilterDlg->Visible()) return true;
    return FServerConnectionHeld;
}

bool TForm1::ShowBackupSessionWindow(const String& name, CBuProfile& profile, CBuFileList& changed, bool automatic) {
    TUpThreadForm* form = CreateForm<TUpThreadForm>(Application);
    BackupSessionInput& in = form->Input;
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
    RemoveTrayIcon();
    AddTrayIcon(TRAY_RUNNING);
    bool error = true;
    try {
        form->ShowModal();
        error = form->FErrorOccurred;
    } catch (...) {
        RemoveTrayIcon();
        AddTrayIcon(TRAY_PROBLEM);
        form->Free();
        throw;
    }
    RemoveTrayIcon();
    AddTrayIcon(error ? TRAY_PROBLEM : TRAY_IDLE);
    form->Free();
    return error;
}

void TForm1::ResumeSchedule() {
    FBusy = false;
    FSettings->CatchUpSchedule();
    AutoBUTimer->SetEnabled(true);
}

void TForm1::RunAutomaticBackup() {
    if (FSettings->DueQueue->Count() == 0) {
        ResumeSchedule();
        return;
    }
    if (AutoRunMustWait()) {
        // The name stays due; the next tick posts the run again.
        ResumeSchedule();
        return;
    }
    const String name = (*FSettings->DueQueue)[0];
    auto profile = std::make_unique<CBuProfile>();
    TRefusal refusal = TRefusal::None;
    try {
        const String path = FProgramFolder + "\\" + name + ".bup";
        if (FSettings->FindProfile(name) < 0) {
            refusal = TRefusal::NotFound;
        } else if (name == FSettings->CurrentProfile || name == RecCurrentProfileBox->Text()) {
            refusal = TRefusal::InUse;
        } else if (!IsFileFree(path)) {
            refusal = TRefusal::OpenedElsewhere;
        } else {
            CFile ar(path);
            if (!ar.OpenForRead()) {
                refusal = TRefusal::OpenedElsewhere;
            } else {
                try {
                    profile->Load(ar);
                } catch (const std::exception&) {
                    refusal = TRefusal::Corrupted;
                }
            }
        }
        if (refusal == TRefusal::None) {
            SynchronizeFilterLists(&profile->GetFilters(), &FFilterList);
            TStringList a, b, c, d;
            CBuFileList& changed = profile->BuildChangedList(true, FFilterList, a, b, c, d);
            if (changed.GetCount() == 0)
                refusal = TRefusal::NoFiles;
            else
                ShowBackupSessionWindow(name, *profile, changed, true);
        }
    } catch (const std::exception& e) {
        // The schedule must go on whatever one run did.
        LogInternalError("Automatic backup of " + name + " failed: " + e.what());
        RemoveTrayIcon();
        AddTrayIcon(TRAY_PROBLEM);
    }
    if (refusal != TRefusal::None) LogRefusal(name, static_cast<int>(refusal));
    profile.reset();
    int32_t at = 0;
    if (FSettings->DueQueue->Count() > 0 && (*FSettings->DueQueue)[0] == name) FSettings->DueQueue->Delete(0);
    else if (FSettings->DueQueue->Find(name, at)) FSettings->DueQueue->Delete(at);
    ResumeSchedule();
    if (refusal != TRefusal::None) {
        RemoveTrayIcon();
        AddTrayIcon(refusal == TRefusal::NoFiles ? TRAY_IDLE : TRAY_PROBLEM);
    }
}

void TForm1::LogRefusal(const String& name, int refusal) {
    WriteSummaryHead(TSessionKind::Backup, true, name, SummaryCompletedAt(), WriteLogLine);
    switch (static_cast<TRefusal>(refusal)) {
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
