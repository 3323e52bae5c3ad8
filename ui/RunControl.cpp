// Run control: the last steps of the backup and recovery guides, the manual runs they start
// through the session windows, and the dialogs the main window opens around them.
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/ProgramFolderLayout.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "model/Zvnutils.h"
#include "sessions/DownThreadMain.h"
#include "ui/AboutDlg.h"
#include "ui/DirSelectDlg.h"
#include "ui/InternetDlg.h"
#include "ui/MainForm.h"
#include "ui/ReadLogDlg.h"
#include "ui/RecoveryDlg.h"

namespace {
const char kRunActive[] = "Please wait until the active automatic backup session is finished.";

// The profile's new and changed files, stamped with fresh version tags.
CBuFileList& ChangedFiles(CBuProfile& profile, CBuFiltList& filters) {
    THourGlass wait;
    return profile.BuildChangedList(true, filters);
}
}  // namespace

// ---- backup ---------------------------------------------------------------------------

void TForm1::StartBackupPageShow(TObject*) {
    PausePanel->Show();
    ShowGuideStep(wzBackup, 6);
    Repaint();
    struct HidePanel {
        TPanel* panel;
        ~HidePanel() { panel->Hide(); }
    } hide{PausePanel};
    BackupStatsButtonClick(this);
}

void TForm1::BackupStatsButtonClick(TObject*) {
    ReadUnreadMasterList(true);
    CBuFileList& changed = ChangedFiles(*FCurrentProfile, FFilterList);
    NumNewFilesLabel->SetCaption(IntToStr(changed.GetCount()));
    SizeNewFilesLabel->SetCaption(SizeToText(changed.GetTotalSize()));
}

void TForm1::BackupNowButtonClick(TObject*) {
    TRunGuard run(FRunState, TRunKind::Manual);
    if (!run.Holds()) {
        ShowMessage(kRunActive);
        return;
    }
    // The session saves the document over the profile's file at its end: one that could not
    // be read is read again first, and the run is refused while it still cannot be.
    if (FBackupProfileUnread) {
        ReloadBackupProfile(true);
        if (FBackupProfileUnread) return;
    }
    ReadUnreadMasterList(true);
    CBuFileList& changed = ChangedFiles(*FCurrentProfile, FFilterList);
    if (changed.GetCount() == 0) {
        ShowMessage("There are no files requiring backup in this profile");
        return;
    }
    run.StopSchedule();
    ShowBackupSessionWindow(run, FSettings->CurrentProfile, *FCurrentProfile, changed, false);
    NumNewFilesLabel->SetCaption("");
    SizeNewFilesLabel->SetCaption("");
}

void TForm1::ReadUnreadMasterList(bool tell) {
    // Held by another program at its last reading, it may be free now.
    if (FFilterList.IsMasterUnread()) FFilterList.LoadMasterList(tell);
}

// ---- recovery -------------------------------------------------------------------------

void TForm1::RecoverSelectFilesPageShow(TObject*) {
    AltDirEdit->SetText(TProgramFolderLayout(FProgramFolder).RecoveredFolder());
    ShowGuideStep(wzRecovery, 5);
}

void TForm1::SelectRecoverFilesButtonClick(TObject*) {
    // Whatever happens below, an earlier choice is gone.
    FRecoveryChoice.Forget();
    FRecoveryProfile.Clear();
    const String name = RecCurrentProfileBox->Text();
    bool readable = true;
    if (FSettings->FindProfile(name) >= 0) {
        CFile ar(ProfilePath(name));
        if (!ar.OpenForRead()) {
            ShowMessage("Unable to open profile " + name);
            readable = false;
        } else {
            try {
                FRecoveryProfile.Load(ar);
            } catch (const Exception&) {
                ShowMessage("Failed to load the profile");
                readable = false;
            }
            if (readable) FFilterAnswers.Synchronize(name, FRecoveryProfile.GetFilters(), FFilterList);
        }
    }
    if (readable) {
        if (FRecoveryProfile.GetHistory().GetCount() == 0) {
            ShowMessage("There are no files in this profile's history");
        } else {
            TRecoveryDlg* dlg = StartUpInstance(RecoveryDlg);
            {
                THourGlass wait;
                dlg->SetSource(&FRecoveryProfile.GetHistory(), name);
            }
            // Only an accepted choice counts, and it is copied: the dialog serves other windows too.
            if (dlg->ShowModal() == mrOk) FRecoveryChoice.Accept(*dlg->GetSelection(), name);
        }
    }
    ShowRecoveryChoice();
    UpdateStepAvailability();
}

void TForm1::ShowRecoveryChoice() {
    FSettings->RecoveryFilesChosen = FRecoveryChoice.FilesChosen();
    RecoverNowButton->SetEnabled(FRecoveryChoice.CanRecover());
}

void TForm1::ForgetRecoveryChoice() {
    FRecoveryChoice.Forget();
    ShowRecoveryChoice();
    RecoverNumFilesLabel->SetCaption("0");
    RecoverSizeFilesLabel->SetCaption("0");
}

void TForm1::ForgetOtherProfilesChoice() {
    if (!FRecoveryChoice.IsForAnotherProfile(RecCurrentProfileBox->Text())) return;
    ForgetRecoveryChoice();
    UpdateStepAvailability();
}

void TForm1::AltDirButtonClick(TObject*) {
    String folder;
    // Cancel keeps the folder the page showed.
    if (ChooseFolder(folder)) AltDirEdit->SetText(folder);
}

void TForm1::StartRecoveryPageShow(TObject*) {
    ShowGuideStep(wzRecovery, 6);
    ForgetOtherProfilesChoice();
    if (FRecoveryChoice.CanRecover()) {
        RecoverNumFilesLabel->SetCaption(IntToStr(FRecoverySelection->GetCount()));
        RecoverSizeFilesLabel->SetCaption(SizeToText(FRecoverySelection->GetTotalSize()));
    }
}

void TForm1::RecoverNowButtonClick(TObject*) {
    TRunGuard run(FRunState, TRunKind::Manual);
    if (!run.Holds()) {
        ShowMessage(kRunActive);
        return;
    }
    ForgetOtherProfilesChoice();
    if (!FRecoveryChoice.CanRecover()) {
        ShowRecoveryChoice();
        return;
    }
    const bool alternate = RenameFileRadioButton->Checked();
    // Refused before anything starts; the page, the choice and the typed folder stay for a
    // correction.
    if (alternate && !IsFullDrivePath(AltDirEdit->Text())) {
        // A relative folder would be taken from whatever the current folder is while the run extracts.
        ShowMessage(AltFolderNotFullMessage);
        return;
    }
    run.StopSchedule();

    TOneUseForm<TDownThreadForm> window = MakeOneUseForm<TDownThreadForm>(Application);
    RecoverySessionInput& in = window->Input;
    in.Settings = FSettings;
    in.Level = RecoverNoneRadioButton->Checked() ? 0 : Recover56RadioButton->Checked() ? 1 : 2;
    in.DecryptionPassword = RecoverPasswordBox->Text();
    in.ProfileName = RecCurrentProfileBox->Text();
    in.FilterList = &FFilterList;
    // The backup guide's document only when it holds that profile's file: an unread one is
    // empty and would be saved over the file.
    in.Profile = FSettings->CurrentProfile == in.ProfileName && !FBackupProfileUnread ? FCurrentProfile
                                                                                       : &FRecoveryProfile;
    in.AltFolder = alternate ? AltDirEdit->Text() : String();
    for (int32_t i = 0; i < FRecoverySelection->GetCount(); ++i) {
        in.RestorePaths.Add(FRecoverySelection->GetAt(i)->GetPath());
        in.ArchiveNames.Add(FRecoverySelection->GetAt(i)->GetVersion());
    }

    run.ShowSession(*window);
    window.reset();
    RecoverNumFilesLabel->SetCaption("0");
    RecoverSizeFilesLabel->SetCaption("0");
    FRecoveryChoice.Spend();
    ShowRecoveryChoice();
}

// ---- dialogs of the top panel and the tray menu ---------------------------------------

void TForm1::ViewLogFileClick(TObject*) {
    if (FLogViewerOpen) {
        if (FLogViewerWnd) SetForegroundWindow(FLogViewerWnd);
        return;
    }
    if (FCDRecoverOpen) {
        ShowMessageBox("Please close the CD Recovery Utility first.", FSettings->ProductName, MB_OK);
        if (FCDRecoverWnd) SetForegroundWindow(FCDRecoverWnd);
        return;
    }
    // Its closing would show the idle image while the run goes on, and its loop would hold the run.
    if (RefusedDuringARun()) return;
    TReadLogDlg* viewer = StartUpInstance(ReadLogDlg);
    const TFlagScope open(FLogViewerOpen);
    FLogViewerWnd = viewer->Handle();
    viewer->FProgramFolder = FProgramFolder;
    viewer->FSettings = FSettings;
    viewer->ShowModal();
    // Looking at the log clears the problem image.
    FRunState.ShowTray(TRAY_IDLE);
}

void TForm1::NetSpeedButtonClick(TObject*) {
    NetSpeedButton->SetDown(false);
    TOneUseForm<TInternetDlg> dlg = MakeOneUseForm<TInternetDlg>(Application);
    dlg->FSettings = FSettings;
    dlg->ShowModal();
}

void TForm1::AboutSpeedButtonClick(TObject*) {
    AboutSpeedButton->SetDown(false);
    TOneUseForm<TAboutDlg> dlg = MakeOneUseForm<TAboutDlg>(Application);
    dlg->FSettings = FSettings;
    dlg->ShowModal();
}
