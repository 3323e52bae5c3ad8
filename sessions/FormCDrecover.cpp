/*
 * Recovers chosen versions from a profile on a CD. The user loads a .bup profile, optionally gives
 * and verifies a password, picks versions from its history, chooses the original folders or an
 * alternate one, and starts the run. CDRecoverNowButtonClick holds the controls with a TRunLock
 * while RecoverSelectedFiles restores each version through RestoreVersion with copy intake and
 * keep-always rules, and then writes the summary once. IsAborted serves only this form's messages
 * between versions, so Abort, or a Windows session end reaching Dispatch and CutShort, stops the
 * run after the version in hand.
 */
#include "sessions/FormCDrecover.h"

#include <windows.h>

#include "engine/zip/AzZipKit.h"
#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/FileSearch.h"
#include "platform/Gauge.h"
#include "platform/OpenDialog.h"
#include "platform/StdCtrls.h"
#include "platform/WindowsSessionEnd.h"
#include "sessions/DiskSpace.h"
#include "model/ProgramFolderLayout.h"
#include "sessions/SessionSummary.h"

TCDRecoverForm* CDRecoverForm = nullptr;

// One set of dialog hooks for the whole program, made on first use. A hook left empty is handled
// as a cancel by each caller.
TCDRecoverDialogs& CDRecoverDialogs() {
    static TCDRecoverDialogs dialogs;
    return dialogs;
}

namespace {
// A run holds the controls that decide it: disabled while it goes on, given
// back exactly as they were afterwards, also when the run throws. Abort
// stands in the place of OK meanwhile.
class TRunLock {
public:
    // Each control's enabled state is recorded before it is disabled, so the destructor restores
    // exactly that state. AltDirEdit, disabled under Original Folders, stays disabled after the
    // run.
    explicit TRunLock(TCDRecoverForm& form) : FForm(form) {
        form.FRunning = true;
        form.OKButton->SetVisible(false);
        form.OKButton->SetEnabled(false);
        form.AbortButton->SetVisible(true);
        form.AbortButton->SetEnabled(true);
        form.AbortButton->SetFocus();
        for (TControl* c : form.RunControls()) {
            FWasEnabled.emplace_back(c, c->Enabled());
            c->SetEnabled(false);
        }
    }
    // This also runs when RecoverSelectedFiles or WriteSummary throws, so FRunning is never left
    // set and OK always comes back.
    ~TRunLock() {
        for (const auto& [control, enabled] : FWasEnabled) control->SetEnabled(enabled);
        FForm.OKButton->SetVisible(true);
        FForm.OKButton->SetEnabled(true);
        FForm.AbortButton->SetVisible(false);
        FForm.AbortButton->SetEnabled(false);
        FForm.FRunning = false;
    }
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

private:
    TCDRecoverForm& FForm;
    std::vector<std::pair<TControl*, bool>> FWasEnabled;
};
}  // namespace

TCDRecoverForm::TCDRecoverForm(TComponent* owner) : TForm(owner), FProfile(std::make_unique<CBuProfile>()) {
    SetCaption("Recovery From CDROM");
    SetBorderStyle(bsSizeable);
    SetPosition(poScreenCenter);
    SetClientSize(520, 560);

    // left, top, width, height
    GroupBox1 = Make<TGroupBox>(this, 10, 8, 500, 64, "1)  Select a Profile from  the recovery CDROM");
    ProfileBox = Make<TEdit>(GroupBox1, 14, 26, 300, 22);
    ProfileBox->SetReadOnly(true);
    GetProfileButton = Make<TButton>(GroupBox1, 330, 23, 150, 28, "Select a Profile ");

    GroupBox2 = Make<TGroupBox>(this, 10, 80, 500, 92,
                                "2)  Provide a password if required (passwords must also be verified).");
    EncryptionCheckBox = Make<TCheckBox>(GroupBox2, 14, 24, 200, 20, "Decryption Required");
    PasswordBox = Make<TEdit>(GroupBox2, 14, 54, 300, 22);
    PasswordBox->SetPasswordChar('*');
    PasswordBox->SetEnabled(false);
    VerifyPasswordButton = Make<TButton>(GroupBox2, 330, 51, 150, 28, "Verify Password");
    VerifyPasswordButton->SetEnabled(false);

    GroupBox3 = Make<TGroupBox>(this, 10, 180, 500, 60,
                                "3)  Select the file(s) you want to recover from the selected Profile.");
    FileSelectButton = Make<TButton>(GroupBox3, 14, 22, 150, 28, "Select Files");
    FileSelectButton->SetEnabled(false);

    GroupBox4 = Make<TGroupBox>(this, 10, 248, 500, 178, "4)  Select where to put the recovered files:");
    ReplaceFileRadioButton = Make<TRadioButton>(GroupBox4, 14, 22, 200, 20, "Original Folders");
    Make<TLabel>(GroupBox4, 34, 42, 450, 16, "- This will restore the files to where they were backed up from, ");
    Make<TLabel>(GroupBox4, 34, 58, 450, 16, "  and will replace the existing version of the files.");
    RenameFileRadioButton = Make<TRadioButton>(GroupBox4, 14, 80, 200, 20, "Alternate Folder");
    Make<TLabel>(GroupBox4, 34, 100, 450, 16, "- This will restore the files to an alternate directory,");
    Make<TLabel>(GroupBox4, 34, 116, 450, 16, "  and will rename any duplicate files found.");
    AltDirLabel = Make<TLabel>(GroupBox4, 14, 136, 150, 16, "Alternate Directory");
    AltDirEdit = Make<TEdit>(GroupBox4, 14, 152, 300, 22);
    AltDirButton = Make<TButton>(GroupBox4, 320, 149, 170, 28, "Select Alternate Directory");
    ReplaceFileRadioButton->SetChecked(true);
    AltDirEdit->SetEnabled(false);
    AltDirButton->SetEnabled(false);

    GroupBox5 = Make<TGroupBox>(this, 10, 434, 500, 72, "5)  Start the recovery process.");
    CDRecoverNowButton = Make<TButton>(GroupBox5, 14, 26, 130, 28, "Recover Now!");
    CDRecoverNowButton->SetEnabled(false);
    ProgressGauge = Make<TCGauge>(GroupBox5, 160, 30, 320, 22);
    ProgressGauge->SetRange(0, 100);
    ProgressGauge->SetForeColor(clBlue);

    OKButton = Make<TButton>(this, 215, 520, 90, 28, "OK");
    AbortButton = Make<TButton>(this, 215, 520, 90, 28, "Abort");
    AbortButton->SetVisible(false);
    AbortButton->SetEnabled(false);

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->Title = "Ostrane";
    OpenDialog1->Filter = "ZVN Profiles|*.bup";
    OpenDialog1->DefaultExt = "bup";
    AzZipKit1 = std::make_unique<TAzZipKit>(nullptr);
    AzZipKit1->SetAutoSave(false);
    AzZipKit1->SetDOSMode(false);

    OnShow = Bind(this, &TCDRecoverForm::FormShow);
    GetProfileButton->OnClick = Bind(this, &TCDRecoverForm::GetProfileButtonClick);
    PasswordBox->OnChange = Bind(this, &TCDRecoverForm::PasswordBoxChange);
    VerifyPasswordButton->OnClick = Bind(this, &TCDRecoverForm::VerifyPasswordButtonClick);
    EncryptionCheckBox->OnClick = Bind(this, &TCDRecoverForm::EncryptionCheckBoxClick);
    FileSelectButton->OnClick = Bind(this, &TCDRecoverForm::FileSelectButtonClick);
    RenameFileRadioButton->OnClick = Bind(this, &TCDRecoverForm::RenameFileRadioButtonClick);
    ReplaceFileRadioButton->OnClick = Bind(this, &TCDRecoverForm::ReplaceFileRadioButtonClick);
    AltDirButton->OnClick = Bind(this, &TCDRecoverForm::AltDirButtonClick);
    CDRecoverNowButton->OnClick = Bind(this, &TCDRecoverForm::CDRecoverNowButtonClick);
    AbortButton->OnClick = Bind(this, &TCDRecoverForm::AbortButtonClick);
    OKButton->OnClick = Bind(this, &TCDRecoverForm::OKButtonClick);
}

TCDRecoverForm::~TCDRecoverForm() = default;

void TCDRecoverForm::SetInput(const CDRecoveryInput& input) {
    // The trailing backslash is removed so that every path built from this folder adds exactly one
    // separator.
    FProgramFolder = ExcludeTrailingBackslash(input.ProgramFolder);
    FFilterList = input.FilterList;
    FSettings = input.Settings;
}

void TCDRecoverForm::Dispatch(TMessage& msg) {
    if (msg.Msg == WM_ENDSESSION) {
        // The process may end as soon as this returns, while the run is still below this call
        // (it serves the form's messages between versions): the run ends here.
        if (FRunning && WindowsSessionEnd::Ends(msg.WParam)) CutShort();
        // The message is answered here whether or not a run is going on; TForm never receives it.
        msg.Result = 0;
        return;
    }
    // A run holds the form until it ends: the title bar's close waits too.
    if (FRunning && (msg.Msg == WM_CLOSE || (msg.Msg == WM_SYSCOMMAND && (msg.WParam & 0xFFF0) == SC_CLOSE))) {
        msg.Result = 0;
        return;
    }
    TForm::Dispatch(msg);
}

void TCDRecoverForm::Tell(const String& text) {
    // Without settings the box has an empty title.
    ShowMessageBox(Handle(), text, FSettings ? FSettings->ProductName : String(), MB_OK);
}

void TCDRecoverForm::FormShow(TObject*) { ResetForm(); }

// Every showing starts from nothing: no profile, password or abort. The alternate folder is reset
// to the program folder's Recovered Files.
void TCDRecoverForm::ResetForm() {
    ProfileBox->SetCaption("");
    if (EncryptionCheckBox->Checked()) EncryptionCheckBox->SetChecked(false);
    PasswordBox->SetCaption("");
    FProfile->Clear();
    FPasswordUnverified = false;
    FAborted = false;
    FLevel = 0;
    UpdateControls();
    ProgressGauge->SetProgress(0);
    AltDirEdit->SetCaption(TProgramFolderLayout(FProgramFolder).RecoveredFolder());
}

void TCDRecoverForm::UpdateControls() {
    // Selecting files needs a loaded profile, a password unchanged since verification, and a
    // password at all when decryption is checked.
    FileSelectButton->SetEnabled(!ProfileBox->Text().empty() && !FPasswordUnverified &&
                                 !(EncryptionCheckBox->Checked() && PasswordBox->Text().empty()));
}

void TCDRecoverForm::GetProfileButtonClick(TObject*) {
    if (FRunning) return;
    if (OpenDialog1->Execute() && FileExists(OpenDialog1->FileName)) {
        const String file = OpenDialog1->FileName;
        const String name = ExtractFileName(file);
        // The profile name is the file name less its last four characters, so "home.bup" gives
        // "home"; a name of four characters or fewer gives "".
        FProfileName = name.size() > 4 ? name.substr(0, name.size() - 4) : String();
        ProfileBox->SetCaption(FProfileName);
        // The profile's own folder, with its trailing backslash, is where RestoreVersion looks for
        // each version's archive.
        FCDFolder = IncludeTrailingBackslash(ExtractFileDir(file));
        FProfile->Clear();
        bool loaded = false;
        try {
            CFile ar(file);
            if (ar.OpenForRead()) {
                FProfile->Load(ar);
                if (FFilterList) SynchronizeFilterLists(&FProfile->GetFilters(), FFilterList);
                loaded = true;
            }
        } catch (const EAbort&) {
            throw;   // the program ends during the filter question: nothing to tell
        } catch (const std::exception&) {
            loaded = false;
        }
        // The profile box is emptied as well, so UpdateControls keeps file selection off.
        if (!loaded) {
            FProfile->Clear();
            Tell("Could not load the profile.");
            ProfileBox->SetCaption("");
        }
    }
    UpdateControls();
}

// Any edit blocks file selection until Verify Password is pressed again.
void TCDRecoverForm::PasswordBoxChange(TObject*) { FPasswordUnverified = true; }

void TCDRecoverForm::VerifyPasswordButtonClick(TObject*) {
    if (FRunning) return;
    if (FPasswordUnverified) {
        const auto& ask = CDRecoverDialogs().ReenterPassword;
        const String again = ask ? ask() : String();
        // Typing "abc" and re-entering "abd" empties the box. With decryption checked, the empty
        // box still keeps Select Files off, although the flag is cleared below.
        if (again != PasswordBox->Text()) {
            Tell("Passwords do not match!");
            PasswordBox->SetCaption("");
        }
        FPasswordUnverified = false;
    }
    UpdateControls();
}

void TCDRecoverForm::EncryptionCheckBoxClick(TObject*) {
    const bool on = EncryptionCheckBox->Checked();
    PasswordBox->SetEnabled(on);
    VerifyPasswordButton->SetEnabled(on);
    // Checking decryption always means level 2; level 1 is never chosen from this form.
    FLevel = on ? 2 : 0;
    UpdateControls();
}

void TCDRecoverForm::FileSelectButtonClick(TObject*) {
    if (FRunning) return;
    CBuFileList& history = FProfile->GetHistory();
    if (history.GetCount() == 0) {
        Tell("There are no files available to recover in this profile!");
        return;
    }
    const auto& choose = CDRecoverDialogs().ChooseVersions;
    CBuFileList chosen;
    // With no hook installed the choice counts as cancelled.
    const int result = choose ? choose(history, ProfileBox->Text(), chosen) : static_cast<int>(mrCancel);
    // Only an accepted choice replaces the form's own copy.
    if (result == mrOk) {
        FSelection.CopyFrom(chosen);
    }
    // A result other than OK or Cancel keeps the earlier selection and may re-enable Recover Now
    // with it. An accepted empty choice disables the button.
    if (result != mrCancel && FSelection.GetCount() > 0) {
        CDRecoverNowButton->SetEnabled(true);
        FStatus.assign(static_cast<size_t>(FSelection.GetCount()), rsNotProcessed);
        FProcessed.Clear();
    } else {
        CDRecoverNowButton->SetEnabled(false);
    }
    UpdateControls();
}

void TCDRecoverForm::RenameFileRadioButtonClick(TObject*) {
    const bool alt = RenameFileRadioButton->Checked();
    AltDirEdit->SetEnabled(alt);
    AltDirButton->SetEnabled(alt);
}

// Both radio buttons use one handler, which reads only Rename's check.
void TCDRecoverForm::ReplaceFileRadioButtonClick(TObject* Sender) { RenameFileRadioButtonClick(Sender); }

void TCDRecoverForm::AltDirButtonClick(TObject*) {
    if (FRunning) return;
    const auto& choose = CDRecoverDialogs().ChooseFolder;
    String folder = AltDirEdit->Text();
    // Cancel leaves the folder shown as it was.
    if (choose && choose(folder)) AltDirEdit->SetCaption(folder);
}

void TCDRecoverForm::CDRecoverNowButtonClick(TObject*) {
    if (FRunning) return;
    // This is checked before anything is locked, so a bad alternate folder leaves the form as it
    // was.
    if (RenameFileRadioButton->Checked() && !IsFullDrivePath(AltDirEdit->Text())) {
        Tell(AltFolderNotFullMessage);
        return;
    }
    FAborted = false;
    FCutShort = false;
    FSummaryWritten = false;
    {
        TRunLock lock(*this);
        RecoverSelectedFiles();
        WriteSummary();
    }
    // This must follow the lock's end, because TRunLock re-enables Recover Now. The button stays
    // off until a new selection is made.
    CDRecoverNowButton->SetEnabled(false);
    OKButton->SetFocus();
}

std::vector<TControl*> TCDRecoverForm::RunControls() const {
    return {GetProfileButton,       EncryptionCheckBox,    PasswordBox, VerifyPasswordButton, FileSelectButton,
            ReplaceFileRadioButton, RenameFileRadioButton, AltDirEdit,  AltDirButton,         CDRecoverNowButton};
}

// The flag is seen at the run's next IsAborted call, after the version in hand.
void TCDRecoverForm::AbortButtonClick(TObject*) { FAborted = true; }

void TCDRecoverForm::CutShort() {
    // As Abort ends it, after the version in hand: nothing more is restored once the run looks
    // at the flag again, and what was restored is in the summary now.
    FAborted = true;
    FCutShort = true;
    // The summary is written now because the process may end. FSummaryWritten turns the run's own
    // later WriteSummary call into a no-op.
    WriteSummary();
}

void TCDRecoverForm::OKButtonClick(TObject*) { SetModalResult(mrOk); }

bool TCDRecoverForm::IsAborted() {
    // Only this form's own messages (Abort): the schedule timer, the
    // automatic-session message and the tray menu wait until the run is over.
    Application->ProcessMessagesOf(this);
    return FAborted;
}

TRestoreRules TCDRecoverForm::RestoreRules() const {
    TRestoreRules rules;
    rules.ProgramFolder = FProgramFolder;
    rules.Level = FLevel;
    rules.Password = PasswordBox->Text();
    rules.Intake = TArchiveIntake::Copy;
    rules.WorkZip = TempZipPath();
    // An empty folder means each version goes back to the folder it came from.
    rules.AltFolder = ReplaceFileRadioButton->Checked() ? String() : AltDirEdit->Text();
    rules.KeepFolders = true;
    rules.OlderCopies = TOlderCopyRule::KeepAlways;
    return rules;
}

void TCDRecoverForm::RecoverSelectedFiles() {
    const int32_t total = FSelection.GetCount();
    int32_t done = 0;
    FStatus.assign(static_cast<size_t>(total), rsNotProcessed);
    FProcessed.Clear();
    ForceFolderPath(TempFolder());
    const TRestoreRules rules = RestoreRules();
    // One record per run, so several chosen versions of one path end with the newest at the path,
    // whatever their order.
    THomeVersions atHome;
    int32_t i = 0;
    for (; i < total; ++i) {
        const CBuFile& version = *FSelection.GetAt(i);
        RecoveryFileStatus& status = FStatus[static_cast<size_t>(i)];
        FProcessed.Add(version.GetPath());
        // Space is checked before each version. With 50,000 KB free and 10,000 KB reserved, a
        // 45,000 KB version gets rsNoDiskSpace and the run goes on with the next.
        const double freeKB = DriveFreeKB(FProgramFolder) - DiskReserveKB;
        // The size is taken as 32-bit unsigned and divided down to whole kilobytes: 5,000 bytes
        // gives 4.
        const double sizeKB = static_cast<double>(static_cast<uint32_t>(version.GetSize()) / 1024u);
        if (sizeKB > freeKB) {
            status = rsNoDiskSpace;
        } else {
            bool elsewhere = false;   // the CD recovery has no note for it
            status = RestoreVersion(*AzZipKit1, rules, atHome, FCDFolder, version.GetVersion(), version.GetPath(),
                                    elsewhere);
        }
        ++done;
        // For example, 3 of 8 done shows 37 percent.
        ProgressGauge->SetProgress(done * 100 / total);
        ProgressGauge->Repaint();
        // Abort is checked only after a version is finished. i is stepped past it so the loop
        // below does not add its path again.
        if (IsAborted()) {
            ++i;
            break;
        }
    }
    // The versions never reached still get their path recorded; their status stays rsNotProcessed.
    for (; i < total; ++i) FProcessed.Add(FSelection.GetAt(i)->GetPath());
}

void TCDRecoverForm::WriteSummary() {
    // CutShort and the normal end of a run may both call this; only the first call writes.
    if (FSummaryWritten) return;
    FSummaryWritten = true;
    TSummaryInput in;
    in.Kind = TSessionKind::CDRecovery;
    in.ProfileName = ProfileBox->Text();
    in.ProductName = FSettings ? FSettings->ProductName : String();
    in.ProgramFolder = FProgramFolder;
    in.CompletedAt = SummaryCompletedAt();
    in.Aborted = FAborted;
    in.CutShort = FCutShort;
    for (int32_t i = 0; i < FSelection.GetCount(); ++i) in.Paths.push_back(FSelection.GetAt(i)->GetPath());
    in.Statuses.assign(FStatus.begin(), FStatus.end());   // RecoverSelectedFiles made one per chosen version
    const String folder = FProgramFolder;
    // Each summary line is appended to the log in the program folder.
    WriteSessionSummary(in, [&folder](const String& line) { AppendLogLine(folder, line); });
}
