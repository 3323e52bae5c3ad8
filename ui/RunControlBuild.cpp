// The controls of the last backup and recovery steps, and the bindings of the buttons that
// open run control and its dialogs.
#include "platform/FixedLabel.h"
#include "ui/MainForm.h"

namespace {
// The two counts of a last step and the button that starts the run.
TButton* CountsAndStart(TTabSheet* page, const String& what, TLabel*& number, TLabel*& size, const String& caption) {
    MakeFixedLabel(page, 40, 60, 210, 16, "Number of files to " + what + ":");
    number = MakeFixedLabel(page, 260, 60, 200, 16, "0");
    MakeFixedLabel(page, 40, 84, 210, 16, "Number of bytes to " + what + ":");
    size = MakeFixedLabel(page, 260, 84, 200, 16, "0");
    TButton* start = Make<TButton>(page, 40, 124, 160, 30, caption);
    start->SetFontStyle(fsBold);
    return start;
}
}  // namespace

void TForm1::BuildRunControl() {
    // Backup, step 6.
    BackupNowButton = CountsAndStart(StartBackupPage, "back up", NumNewFilesLabel, SizeNewFilesLabel, "Backup Now!");
    BackupNowButton->OnClick = Bind(this, &TForm1::BackupNowButtonClick);
    BackupStatsButton = Make<TButton>(StartBackupPage, 220, 124, 160, 30, "Determine Backup Size");
    BackupStatsButton->OnClick = Bind(this, &TForm1::BackupStatsButtonClick);
    BackupStatsButton->Hide();
    PausePanel->BringToFront();
    StartBackupPage->OnShow = Bind(this, &TForm1::StartBackupPageShow);

    // Recovery, step 5.
    SelectRecoverFilesButton = Make<TButton>(RecoverSelectFilesPage, 40, 50, 140, 26, "File Selector");
    SelectRecoverFilesButton->OnClick = Bind(this, &TForm1::SelectRecoverFilesButtonClick);
    // Each choice's explanation takes two lines: one line of it is wider than the page.
    ReplaceFileRadioButton = Make<TRadioButton>(RecoverSelectFilesPage, 40, 84, 130, 20, "Original Folders");
    MakeFixedLabel(RecoverSelectFilesPage, 172, 84, 560, 16,
                   " - This will restore the files to where they were backed up from, and will replace");
    MakeFixedLabel(RecoverSelectFilesPage, 172, 100, 560, 16, "   the existing version of the file.");
    RenameFileRadioButton = Make<TRadioButton>(RecoverSelectFilesPage, 40, 120, 130, 20, "Alternate Folder");
    MakeFixedLabel(RecoverSelectFilesPage, 172, 120, 560, 16,
                   "- This will restore the files to an alternate directory, and will rename any");
    MakeFixedLabel(RecoverSelectFilesPage, 172, 136, 560, 16, "  duplicate files found.");
    ReplaceFileRadioButton->SetChecked(true);
    AltDirEdit = Make<TEdit>(RecoverSelectFilesPage, 60, 158, 400, 21);
    AltDirButton = Make<TButton>(RecoverSelectFilesPage, 470, 156, 190, 25, "Select Alternate Directory");
    AltDirButton->OnClick = Bind(this, &TForm1::AltDirButtonClick);
    RecoverSelectFilesPage->OnShow = Bind(this, &TForm1::RecoverSelectFilesPageShow);

    // Recovery, step 6.
    RecoverNowButton =
        CountsAndStart(StartRecoveryPage, "recover", RecoverNumFilesLabel, RecoverSizeFilesLabel, "Recover Now!");
    // Enabled by the recovery choice alone (ShowRecoveryChoice).
    RecoverNowButton->OnClick = Bind(this, &TForm1::RecoverNowButtonClick);
    StartRecoveryPage->OnShow = Bind(this, &TForm1::StartRecoveryPageShow);

    // Another recovery profile makes an earlier choice of versions meaningless.
    TNotifyEvent profileChanged = RecCurrentProfileBox->OnChange;
    RecCurrentProfileBox->OnChange = [this, profileChanged](TObject* s) {
        if (profileChanged) profileChanged(s);
        ForgetOtherProfilesChoice();
    };

    NetSpeedButton->OnClick = Bind(this, &TForm1::NetSpeedButtonClick);
    AboutSpeedButton->OnClick = Bind(this, &TForm1::AboutSpeedButtonClick);
    ViewLogFile->OnClick = Bind(this, &TForm1::ViewLogFileClick);
}
