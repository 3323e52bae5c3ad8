// The profile pages of the backup and recovery guides: choosing, previewing, describing and
// saving a profile, the profile editor, new names, summaries and the profile download.
#include <windows.h>

#include "model/DeleteDirsAndFilesDlgUnit.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/ProgramFolderLayout.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "platform/FixedLabel.h"
#include "sessions/UpdateProfiles.h"
#include "ui/MainForm.h"
#include "ui/NewProfileDlg.h"
#include "ui/ProfileEditDlg.h"
#include "ui/SummaryDlg.h"

namespace {

// Another process holds the file open: it is in use, not damaged.
bool HeldElsewhere(const String& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD e = GetLastError();
    return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}

}  // namespace

String TForm1::ProfilePath(const String& name) const { return TProgramFolderLayout(FProgramFolder).ProfileFile(name); }

// ---- the controls --------------------------------------------------------------------------

void TForm1::BuildProfilePages() {
    TEdit** backupRecent[3] = {&LastProfile0Box, &LastProfile1Box, &LastProfile2Box};
    TEdit** recoveryRecent[3] = {&RecLastProfile0Box, &RecLastProfile1Box, &RecLastProfile2Box};

    // Select Backup Profile.
    MakeFixedLabel(SelectProfilePage, 20, 40, 680, 16,
                   "- To use an existing profile, click on the desired profile's name in the 'Available Profiles' box.");
    MakeFixedLabel(SelectProfilePage, 20, 62, 200, 16, "Last Profiles Used");
    for (int i = 0; i < 3; ++i) {
        *backupRecent[i] = Make<TEdit>(SelectProfilePage, 20, 80 + 26 * i, 200, 21);
        (*backupRecent[i])->SetReadOnly(true);
        TEdit* box = *backupRecent[i];
        box->OnDblClick = [this, box](TObject*) {
            if (!box->Text().empty()) CurrentProfileBox->SetText(box->Text());
        };
    }
    MakeFixedLabel(SelectProfilePage, 240, 62, 200, 16, "Available Profiles");
    AvailableProfilesListBox = Make<TListBox>(SelectProfilePage, 240, 80, 200, 130);
    AvailableProfilesListBox->SetSorted(true);
    AvailableProfilesListBox->OnClick = Bind(this, &TForm1::AvailableProfilesListBoxClick);
    MakeFixedLabel(SelectProfilePage, 460, 62, 240, 16, "Profile Selected");
    CurrentProfileBox = Make<TEdit>(SelectProfilePage, 460, 80, 240, 21);
    CurrentProfileBox->OnChange = Bind(this, &TForm1::CurrentProfileBoxChange);
    MakeFixedLabel(SelectProfilePage, 460, 106, 240, 16, "Description of Selected Profile");
    BUDisplayRichEdit = Make<TRichEdit>(SelectProfilePage, 460, 124, 240, 86);
    BUDisplayRichEdit->SetReadOnly(true);
    BUNewProfileButton = Make<TButton>(SelectProfilePage, 20, 164, 200, 25, "Create A New Profile");
    BUNewProfileButton->OnClick = Bind(this, &TForm1::BUNewProfileButtonClick);
    BUSummaryButton = Make<TButton>(SelectProfilePage, 20, 192, 200, 25, "See Profile Summary");
    BUSummaryButton->OnClick = Bind(this, &TForm1::BUSummaryButtonClick);
    SelProNextButton->OnClick = Bind(this, &TForm1::SelProNextButtonClick);
    SelectProfilePage->OnShow = Bind(this, &TForm1::SelectProfilePageShow);

    // Edit Backup Profile.
    MakeFixedLabel(EditProfilePage, 20, 40, 680, 16,
                   "- Click the Edit Profile button to add or remove files from the backup profile.");
    MakeFixedLabel(EditProfilePage, 20, 58, 680, 16,
                   "- Use the Profile Description box for your notes and comments on the backup");
    MakeFixedLabel(EditProfilePage, 20, 74, 680, 16, "   profile.");
    EditProfileButton = Make<TButton>(EditProfilePage, 20, 100, 160, 26, "Edit Profile");
    EditProfileButton->OnClick = Bind(this, &TForm1::EditProfileButtonClick);
    MakeFixedLabel(EditProfilePage, 200, 100, 300, 16, "Profile Description");
    ProfileDescriptionRichEdit = Make<TRichEdit>(EditProfilePage, 200, 118, 500, 92);
    ProfileDescriptionRichEdit->OnChange = Bind(this, &TForm1::ProfileDescriptionRichEditChange);
    EditProOKButton->OnClick = Bind(this, &TForm1::EditProOKButtonClick);
    EditProCancelButton->OnClick = Bind(this, &TForm1::EditProCancelButtonClick);

    // Select Backup Profile of the recovery guide.
    MakeFixedLabel(RecoverSelectProfilePage, 20, 40, 680, 16,
                   "- To select a profile, double-click on the desired profile's name in the 'Available Profiles' box.");
    // The tip is longer than the page is wide: it goes on a second line.
    MakeFixedLabel(RecoverSelectProfilePage, 20, 56, 680, 16,
                   "- To share profiles between computers (or to recover from catastrophic computer failure), click");
    MakeFixedLabel(RecoverSelectProfilePage, 20, 72, 680, 16, "   the 'Download Profiles' button.  ");
    MakeFixedLabel(RecoverSelectProfilePage, 20, 92, 220, 16, "Last three profiles used for backup.");
    for (int i = 0; i < 3; ++i) {
        *recoveryRecent[i] = Make<TEdit>(RecoverSelectProfilePage, 20, 110 + 26 * i, 200, 21);
        (*recoveryRecent[i])->SetReadOnly(true);
        TEdit* box = *recoveryRecent[i];
        box->OnDblClick = [this, box](TObject*) {
            if (!box->Text().empty()) RecCurrentProfileBox->SetText(box->Text());
        };
    }
    MakeFixedLabel(RecoverSelectProfilePage, 240, 92, 200, 16, "Available Profiles");
    RecProfilesListBox = Make<TListBox>(RecoverSelectProfilePage, 240, 110, 200, 100);
    RecProfilesListBox->SetSorted(true);
    RecProfilesListBox->OnClick = Bind(this, &TForm1::RecProfilesListBoxClick);
    MakeFixedLabel(RecoverSelectProfilePage, 460, 92, 240, 16, "Profile Selected");
    RecCurrentProfileBox = Make<TEdit>(RecoverSelectProfilePage, 460, 110, 240, 21);
    RecCurrentProfileBox->SetReadOnly(true);
    RecCurrentProfileBox->OnChange = Bind(this, &TForm1::RecCurrentProfileBoxChange);
    MakeFixedLabel(RecoverSelectProfilePage, 460, 134, 240, 16, "Description of Selected Profile");
    RecoverDisplayRichEdit = Make<TRichEdit>(RecoverSelectProfilePage, 460, 152, 240, 58);
    RecoverDisplayRichEdit->SetReadOnly(true);
    RecSummaryButton = Make<TButton>(RecoverSelectProfilePage, 20, 190, 200, 25, "&Profile Summary   ");
    RecSummaryButton->OnClick = Bind(this, &TForm1::RecSummaryButtonClick);
    ServerProfileButton = Make<TButton>(RecoverSelectProfilePage, 240, 214, 200, 25, "Download Profiles");
    ServerProfileButton->OnClick = Bind(this, &TForm1::ServerProfileButtonClick);
    RecoverSelectProfilePage->OnShow = Bind(this, &TForm1::RecoverSelectProfilePageShow);
}

// ---- lists and page shows ----------------------------------------------------------------

void TForm1::FillAvailableProfiles() {
    FSettings->ScanProfiles();
    AvailableProfilesListBox->Clear();
    for (int32_t i = 0; i < FSettings->Profiles->Count(); ++i) AvailableProfilesListBox->Add(FSettings->Profiles->Get(i));
}

void TForm1::FillRecoveryProfiles() {
    FSettings->ScanProfiles();
    RecProfilesListBox->Clear();
    for (int32_t i = 0; i < FSettings->Profiles->Count(); ++i) RecProfilesListBox->Add(FSettings->Profiles->Get(i));
}

void TForm1::SelectProfilePageShow(TObject*) {
    FillAvailableProfiles();
    FSettings->ValidateRecentProfiles();
    LastProfile0Box->SetText(FSettings->RecentProfiles[0]);
    LastProfile1Box->SetText(FSettings->RecentProfiles[1]);
    LastProfile2Box->SetText(FSettings->RecentProfiles[2]);
    CurrentProfileBox->SetText(FSettings->CurrentProfile);
    SelProNextButton->SetEnabled(!CurrentProfileBox->Text().empty());
    UnlockNavigation();
}

void TForm1::RecoverSelectProfilePageShow(TObject*) {
    FillRecoveryProfiles();
    FSettings->ValidateRecentProfiles();
    // The profile chosen for backup is the one used last: the recent names leave it out.
    const auto used = FSettings->LastUsedProfiles();
    RecLastProfile0Box->SetText(used[0]);
    RecLastProfile1Box->SetText(used[1]);
    RecLastProfile2Box->SetText(used[2]);
    RecCurrentProfileBox->SetText(FSettings->RecoveryProfile);
    RecSelProNextButton->SetEnabled(!RecCurrentProfileBox->Text().empty());
    UnlockNavigation();
}

void TForm1::RecProfilesListBoxClick(TObject*) {
    const int i = RecProfilesListBox->ItemIndex();
    if (i >= 0) RecCurrentProfileBox->SetText(RecProfilesListBox->Item(i));
}

// ---- preview -------------------------------------------------------------------------------

TForm1::TPreview TForm1::PreviewProfile(const String& name, String& description) {
    if (!FSettings->IsProfileName(name)) return TPreview::NoName;
    CBuProfile scratch;
    scratch.Clear();
    if (FSettings->FindProfile(name) < 0) return TPreview::Valid;  // a new profile
    const String path = ProfilePath(name);
    if (HeldElsewhere(path)) return TPreview::InUse;
    CFile ar(path);
    if (!ar.OpenForRead()) return TPreview::Invalid;
    try {
        scratch.Load(ar);
    } catch (const std::exception&) {
        return TPreview::Invalid;
    }
    FFilterAnswers.Synchronize(name, scratch.GetFilters(), FFilterList);
    description = scratch.GetDescription();
    return TPreview::Valid;
}

void TForm1::ShowPreview(TEdit* box, TRichEdit* display, TButton* next, bool recovery) {
    next->SetEnabled(false);
    display->SetText("");
    const String name = box->Text();
    String description;
    switch (PreviewProfile(name, description)) {
        case TPreview::NoName: break;
        case TPreview::Valid:
            display->SetText(description);
            next->SetEnabled(true);
            if (recovery) FSettings->RecoveryProfile = FSettings->ProfileSpelling(name);
            break;
        case TPreview::InUse:
            // Another program has it open: it is reported, and left where it is.
            ShowMsg("Unable to open profile " + name);
            break;
        case TPreview::Invalid:
            ShowMessageBox(Handle(), name + " is not a valid profile file (possibly corrupted).", FSettings->ProductName,
                           MB_OK);
            MoveFileA(ProfilePath(name).c_str(), TProgramFolderLayout(FProgramFolder).SetAsideProfileFile(name).c_str());
            box->SetText("");
            if (recovery)
                FillRecoveryProfiles();
            else
                FillAvailableProfiles();
            break;
    }
}

void TForm1::CurrentProfileBoxChange(TObject*) {
    // The steps past this page close while the box names another profile than the loaded one;
    // the preview then decides Next.
    UpdateStepAvailability();
    ShowPreview(CurrentProfileBox, BUDisplayRichEdit, SelProNextButton, false);
}

void TForm1::RecCurrentProfileBoxChange(TObject*) {
    ShowPreview(RecCurrentProfileBox, RecoverDisplayRichEdit, RecSelProNextButton, true);
    UpdateStepAvailability();
}

// ---- the backup profile ------------------------------------------------------------------

void TForm1::ReloadBackupProfile(bool tell) {
    LoadBackupProfile(tell);
    ShowProfileDescription();
}

// Text the program puts into the description is no edit of the user's.
void TForm1::ShowProfileDescription() {
    ProfileDescriptionRichEdit->SetText(FCurrentProfile->GetDescription());
    LeaveEditMode(&TForm1::SetEditProfileEditMode);
}

void TForm1::LoadBackupProfile(bool tell) {
    // The document belongs to the settings' current profile and to no other name: the run, the
    // mode button and the saves all go by it.
    const String name = FSettings->CurrentProfile;
    FCurrentProfile->Clear();
    FBackupProfileUnread = false;
    if (name.empty() || FSettings->FindProfile(name) < 0) return;
    CFile ar(ProfilePath(name));
    if (!ar.OpenForRead()) {
        // What was not read must never be saved over the file.
        FBackupProfileUnread = true;
        if (tell) ShowMsg("Unable to open profile " + name);
        return;
    }
    try {
        FCurrentProfile->Load(ar);
    } catch (const std::exception&) {
        // What was read stays; the profile keeps its mark of an incomplete load.
        return;
    }
    FFilterAnswers.Synchronize(name, FCurrentProfile->GetFilters(), FFilterList);
}

void TForm1::SelProNextButtonClick(TObject*) {
    // The step gates may have enabled the button over a name the preview refused.
    if (FSettings->WizardMode == wzBackup && FSettings->IsProfileName(CurrentProfileBox->Text())) {
        ShowPage(EditProfilePage);
        FSettings->SetCurrentProfile(CurrentProfileBox->Text());
        ReloadBackupProfile(true);
        CurrentProfileBox->SetText(FSettings->CurrentProfile);
        LastProfile0Box->SetText(FSettings->RecentProfiles[0]);
        LastProfile1Box->SetText(FSettings->RecentProfiles[1]);
        LastProfile2Box->SetText(FSettings->RecentProfiles[2]);
        BUDisplayRichEdit->SetText(FCurrentProfile->GetDescription());
    }
    UpdateStepAvailability();
}

void TForm1::SaveBackupProfile() {
    // The file the document was loaded from, whatever the name box shows by now.
    const String name = FSettings->CurrentProfile.empty() ? CurrentProfileBox->Text() : FSettings->CurrentProfile;
    if (FSettings->CurrentProfile.empty() || FBackupProfileUnread) {
        ShowMsg("Unable to save profile to " + name);
        return;
    }
    CFile ar(ProfilePath(name));
    if (!ar.OpenForWrite()) {
        ShowMsg("Unable to save profile to " + name);
        return;
    }
    try {
        FCurrentProfile->Save(ar, FFilterList);
    } catch (const std::exception&) {
        ShowMsg("Failed to save the profile");
    }
}

void TForm1::ProfileDescriptionRichEditChange(TObject*) {
    SetEditProfileEditMode(true);
    LockNavigation();
}

void TForm1::EditProOKButtonClick(TObject*) {
    FCurrentProfile->SetDescription(ProfileDescriptionRichEdit->Text());
    SaveBackupProfile();
    BUDisplayRichEdit->SetText(FCurrentProfile->GetDescription());
    SetEditProfileEditMode(false);
    UnlockNavigation();
}

void TForm1::EditProCancelButtonClick(TObject*) { ShowProfileDescription(); }

void TForm1::EditProfileButtonClick(TObject*) {
    PruneMissingEntries(FCurrentProfile);
    StartUpInstance(ProfEditDlg);
    ProfEditDlg->SetProfile(FCurrentProfile, &FFilterList, true);
    ProfEditDlg->SetCaption("Editing Profile '" + FSettings->CurrentProfile + "'");
    if (ProfEditDlg->ShowModal() != mrOk) return;
    FCurrentProfile->CopySelectionFrom(*ProfEditDlg->GetProfile());
    SaveBackupProfile();
}

void TForm1::BUNewProfileButtonClick(TObject*) {
    String name;
    bool ok = false;
    {
        auto dlg = MakeOneUseForm<TNewProfileDlg>(Application);
        dlg->FSettings = FSettings;
        ok = dlg->ShowModal() == mrOk;
        name = dlg->Edit1->Text();
    }
    if (ok) {
        // Current first: the box then names the loaded profile, and the steps past it open.
        FSettings->CurrentProfile = name;
        CurrentProfileBox->SetText(name);
        ReloadBackupProfile(false);  // a new name has no file yet: an empty document
        BUDisplayRichEdit->SetText(FCurrentProfile->GetDescription());
    } else {
        CurrentProfileBox->SetText(FSettings->CurrentProfile);
    }
}

// ---- summaries and the download ------------------------------------------------------------

void TForm1::ShowProfileSummary(const String& name) {
    if (!FSettings->IsProfileName(name)) return;
    CBuProfile scratch;
    scratch.Clear();
    if (FSettings->FindProfile(name) >= 0) {
        CFile ar(ProfilePath(name));
        if (!ar.OpenForRead()) {
            ShowMsg("Unable to open profile " + name);
            return;
        }
        bool loaded = true;
        try {
            scratch.Load(ar);
        } catch (const std::exception&) {
            ShowMsg("Failed to load the profile.");
            loaded = false;
        }
        if (loaded) FFilterAnswers.Synchronize(name, scratch.GetFilters(), FFilterList);
    }
    if (scratch.IsEmpty()) {
        ShowMsg("The profile is empty");
        return;
    }
    if (!SummaryDlg) return;
    SummaryDlg->SetProfile(&scratch, FFilterList);
    SummaryDlg->ShowModal();
}

void TForm1::BUSummaryButtonClick(TObject*) { ShowProfileSummary(CurrentProfileBox->Text()); }
void TForm1::RecSummaryButtonClick(TObject*) { ShowProfileSummary(RecCurrentProfileBox->Text()); }

void TForm1::ServerProfileButtonClick(TObject*) {
    if (RefusedDuringARun()) return;
    {
        auto dlg = MakeOneUseForm<TUpdateProfilesDlg>(Application);
        ProfileDownloadInput input;
        input.Settings = FSettings;
        input.RunActive = &FBusy;
        dlg->SetInput(input);
        dlg->Label83->SetCaption("- The 'List Available Profiles' button will connect to the " +
                                 FSettings->ProductName);
        // Automatic runs wait while the dialog may be logged on, and no longer, also when it fails.
        const TFlagScope held(FServerConnectionHeld);
        dlg->ShowModal();
        FillRecoveryProfiles();
    }
    // The dialog merged into the files: the copies in memory would otherwise overwrite them at
    // their next save.
    FFilterList.LoadMasterList();
    if (!FBackupProfileUnread) ReloadBackupProfile(false);
    ReloadRecoveryProfile();
}

void TForm1::ReloadRecoveryProfile() {
    // Versions chosen from the old copy may no longer be the profile's; the File Selector
    // offers the merged history.
    ForgetRecoveryChoice();
    FRecoveryProfile.Clear();
    const String name = RecCurrentProfileBox->Text();
    if (FSettings->IsProfileName(name) && FSettings->FindProfile(name) >= 0) {
        CFile ar(ProfilePath(name));
        if (ar.OpenForRead()) {
            try {
                FRecoveryProfile.Load(ar);
            } catch (const std::exception&) {
                // What was not read is never saved: a run reads the file again through the File Selector.
                FRecoveryProfile.Clear();
            }
        }
    }
    UpdateStepAvailability();
}
