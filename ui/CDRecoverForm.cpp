/*
 * Recovers chosen file versions from a backup profile stored on a CD, in the five numbered steps
 * the constructor lays out: load a profile, give and verify a password, choose versions, pick a
 * destination, then run. FProfile holds the loaded profile and FSelection the chosen versions.
 * FStatus keeps one status per FSelection index; the recovery loop fills it and WriteSummary reads
 * it. While FRunning is set, the step handlers return at once and Dispatch refuses to close the
 * form. Each version is copied or deciphered from FCDFolder into one temporary zip and extracted
 * from there, and that zip is deleted before the next version.
 */
#include "ui/CDRecoverForm.h"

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
#include "sessions/ArchiveRestore.h"
#include "sessions/DiskSpace.h"
#include "sessions/SessionSummary.h"
#include "ui/DirSelectDlg.h"
#include "ui/PasswordDlg.h"
#include "ui/RecoveryDlg.h"

TCDRecoverForm* CDRecoverForm = nullptr;

namespace {
// The program's start-up dialogs; a test may put its own in their place.
TCDRecoverDialogs StartupDialogs() {
    TCDRecoverDialogs d;
    // Returns mrCancel when no RecoveryDlg exists. On mrOk it adds every version the dialog holds
    // to chosen, because the dialog's own selection is emptied by its next SetSource.
    d.ChooseVersions = [](CBuFileList& history, const String& profileName, CBuFileList& chosen) {
        if (!RecoveryDlg) return static_cast<int>(mrCancel);
        RecoveryDlg->SetSource(&history, profileName);
        const int result = RecoveryDlg->ShowModal();
        if (result == mrOk) {
            const CBuFileList* selection = RecoveryDlg->GetSelection();
            for (int32_t i = 0; i < selection->GetCount(); ++i) chosen.AddCopy(*selection->GetAt(i), false);
        }
        return result;
    };
    // The dialog's modal result is ignored and only the text in its box counts. With no
    // PasswordDlg the answer is empty, so any non-empty password fails to match.
    d.ReenterPassword = []() -> String {
        if (!PasswordDlg) return String();
        PasswordDlg->ShowModal();
        return PasswordDlg->Password->Text();
    };
    // A fresh folder dialog is made on each call, and the deleter frees it even when ShowModal
    // throws. The incoming folder is written only on OK.
    d.ChooseFolder = [](String& folder) {
        std::unique_ptr<TDirSelectDlg, void (*)(TDirSelectDlg*)> dlg(CreateForm<TDirSelectDlg>(Application),
                                                                     [](TDirSelectDlg* f) { f->Free(); });
        const bool ok = dlg->ShowModal() == mrOk;
        if (ok) folder = dlg->Edit1->Text();
        return ok;
    };
    return d;
}
}  // namespace

// Built once, on the first call. Callers get a reference, so they can swap single dialogs for the
// rest of the run.
TCDRecoverDialogs& CDRecoverDialogs() {
    static TCDRecoverDialogs dialogs = StartupDialogs();
    return dialogs;
}

namespace {
const char kNotProcessed[] = "Not Processed";
const char kFileSizeError[] = "File Size Error";
const char kDecryptionError[] = "Decryption Error";
const char kDecompressionError[] = "Decompression Error";
// Space in KB that must stay free on the program folder's drive besides the file itself.
constexpr double kReserveKB = 10000;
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
    // Original Folders is the default, which is why the alternate-folder controls start disabled.
    ReplaceFileRadioButton->SetChecked(true);
    AltDirEdit->SetEnabled(false);
    AltDirButton->SetEnabled(false);

    GroupBox5 = Make<TGroupBox>(this, 10, 434, 500, 72, "5)  Start the recovery process.");
    CDRecoverNowButton = Make<TButton>(GroupBox5, 14, 26, 130, 28, "Recover Now!");
    CDRecoverNowButton->SetEnabled(false);
    ProgressGauge = Make<TCGauge>(GroupBox5, 160, 30, 320, 22);
    ProgressGauge->SetRange(0, 100);
    ProgressGauge->SetForeColor(clBlue);

    // OK and Abort take the same spot. CDRecoverNowButtonClick shows one of them at a time.
    OKButton = Make<TButton>(this, 215, 520, 90, 28, "OK");
    AbortButton = Make<TButton>(this, 215, 520, 90, 28, "Abort");
    AbortButton->SetVisible(false);
    AbortButton->SetEnabled(false);

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->Title = "Ostrane";
    OpenDialog1->Filter = "ZVN Profiles|*.bup";
    OpenDialog1->DefaultExt = "bup";
    // The zip kit has no owner component; the unique_ptr frees it along with the form.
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

// Must come before the form is shown. The trailing backslash is stripped so that FProgramFolder +
// "\\Recovered Files" has exactly one separator. FSettings may stay null; Tell and WriteSummary
// check for that.
void TCDRecoverForm::SetInput(const CDRecoveryInput& input) {
    FProgramFolder = ExcludeTrailingBackslash(input.ProgramFolder);
    FFilterList = input.FilterList;
    FSettings = input.Settings;
}

// Masking with 0xFFF0 drops the low four bits, which Windows uses internally in WM_SYSCOMMAND
// values, so every form of SC_CLOSE is caught.
void TCDRecoverForm::Dispatch(TMessage& msg) {
    // A run holds the form until it ends: the title bar's close waits too.
    if (FRunning && (msg.Msg == WM_CLOSE || (msg.Msg == WM_SYSCOMMAND && (msg.WParam & 0xFFF0) == SC_CLOSE))) {
        msg.Result = 0;
        return;
    }
    TForm::Dispatch(msg);
}

// The product name is the box's caption, or empty when FSettings is null.
void TCDRecoverForm::Tell(const String& text) {
    ShowMessageBox(Handle(), text, FSettings ? FSettings->ProductName : String(), MB_OK);
}

void TCDRecoverForm::FormShow(TObject*) { ResetForm(); }

// FPasswordUnverified is cleared after the password box is emptied, so a change event fired by
// that emptying does not leave the flag set. FLevel goes back to 0 to match the unchecked box.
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
    AltDirEdit->SetCaption(FProgramFolder + "\\Recovered Files");
}

// Select Files needs three things: a profile name, no password edit still waiting for
// verification, and a password whenever decryption is checked. For example, with decryption on and
// "abc" just typed, the box stays disabled until Verify Password is clicked.
void TCDRecoverForm::UpdateControls() {
    FileSelectButton->SetEnabled(!ProfileBox->Text().empty() && !FPasswordUnverified &&
                                 !(EncryptionCheckBox->Checked() && PasswordBox->Text().empty()));
}

// Cancelling the open dialog or choosing a missing file still runs UpdateControls at the end.
void TCDRecoverForm::GetProfileButtonClick(TObject*) {
    if (FRunning) return;
    if (OpenDialog1->Execute() && FileExists(OpenDialog1->FileName)) {
        const String file = OpenDialog1->FileName;
        const String name = ExtractFileName(file);
        // Drops the four-character ".bup" extension, so "Work.bup" gives "Work". A name of four
        // characters or fewer gives an empty profile name, which keeps Select Files disabled.
        FProfileName = name.size() > 4 ? name.substr(0, name.size() - 4) : String();
        ProfileBox->SetCaption(FProfileName);
        // RecoverSelectedFiles appends each version's archive name to this folder, which ends in a
        // backslash.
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
        } catch (const std::exception&) {
            loaded = false;
        }
        // Covers both a file that will not open and a load that throws. The profile and the name
        // box are emptied, so the later steps stay locked.
        if (!loaded) {
            FProfile->Clear();
            Tell("Could not load the profile.");
            ProfileBox->SetCaption("");
        }
    }
    UpdateControls();
}

// Any edit, including a cleared box, requires a new verification before Select Files is enabled
// again.
void TCDRecoverForm::PasswordBoxChange(TObject*) { FPasswordUnverified = true; }

// On a mismatch the password box is emptied; the flag is then cleared after the emptying for the
// same reason as in ResetForm. With decryption on, the empty box still keeps Select Files
// disabled.
void TCDRecoverForm::VerifyPasswordButtonClick(TObject*) {
    if (FRunning) return;
    if (FPasswordUnverified) {
        const auto& ask = CDRecoverDialogs().ReenterPassword;
        const String again = ask ? ask() : String();
        if (again != PasswordBox->Text()) {
            Tell("Passwords do not match!");
            PasswordBox->SetCaption("");
        }
        FPasswordUnverified = false;
    }
    UpdateControls();
}

// FLevel is passed as is to DecipherArchive; at 0, DecryptArchive does a plain copy instead.
void TCDRecoverForm::EncryptionCheckBoxClick(TObject*) {
    const bool on = EncryptionCheckBox->Checked();
    PasswordBox->SetEnabled(on);
    VerifyPasswordButton->SetEnabled(on);
    FLevel = on ? 2 : 0;
    UpdateControls();
}

// Refuses a profile with no history before any dialog is shown.
void TCDRecoverForm::FileSelectButtonClick(TObject*) {
    if (FRunning) return;
    CBuFileList& history = FProfile->GetHistory();
    if (history.GetCount() == 0) {
        Tell("There are no files available to recover in this profile!");
        return;
    }
    const auto& choose = CDRecoverDialogs().ChooseVersions;
    CBuFileList chosen;
    const int result = choose ? choose(history, ProfileBox->Text(), chosen) : static_cast<int>(mrCancel);
    // Only an accepted choice replaces the form's own copy.
    if (result == mrOk) {
        FSelection.Clear();
        for (int32_t i = 0; i < chosen.GetCount(); ++i) FSelection.AddCopy(*chosen.GetAt(i), false);
    }
    // Any result other than mrCancel keeps an earlier selection usable. Each new pass resets
    // FStatus to one "Not Processed" entry per selected version, index for index.
    if (result != mrCancel && FSelection.GetCount() > 0) {
        CDRecoverNowButton->SetEnabled(true);
        FStatus.Clear();
        FProcessed.Clear();
        for (int32_t i = 0; i < FSelection.GetCount(); ++i) FStatus.Add(kNotProcessed);
    } else {
        CDRecoverNowButton->SetEnabled(false);
    }
    UpdateControls();
}

// Both radio buttons land here and read the Rename button's state, so either click sets the
// alternate-folder controls correctly.
void TCDRecoverForm::RenameFileRadioButtonClick(TObject*) {
    const bool alt = RenameFileRadioButton->Checked();
    AltDirEdit->SetEnabled(alt);
    AltDirButton->SetEnabled(alt);
}

void TCDRecoverForm::ReplaceFileRadioButtonClick(TObject* Sender) { RenameFileRadioButtonClick(Sender); }

void TCDRecoverForm::AltDirButtonClick(TObject*) {
    if (FRunning) return;
    const auto& choose = CDRecoverDialogs().ChooseFolder;
    String folder = AltDirEdit->Text();
    // Cancel leaves the folder shown as it was.
    if (choose && choose(folder)) AltDirEdit->SetCaption(folder);
}

// The alternate folder is checked only when it is the chosen destination.
void TCDRecoverForm::CDRecoverNowButtonClick(TObject*) {
    if (FRunning) return;
    if (RenameFileRadioButton->Checked() && !IsFullDrivePath(AltDirEdit->Text())) {
        Tell("Please enter the alternate folder as a full path with its drive, such as D:\\Recovered Files.");
        return;
    }
    // Set before the buttons swap, so the handlers and Dispatch refuse their work while the loop
    // pumps messages in IsAborted.
    FRunning = true;
    FAborted = false;
    OKButton->SetVisible(false);
    OKButton->SetEnabled(false);
    AbortButton->SetVisible(true);
    AbortButton->SetEnabled(true);
    AbortButton->SetFocus();
    try {
        RecoverSelectedFiles();
    } catch (...) {
        FRunning = false;
        throw;
    }
    // The summary is written after an aborted run too. Recover Now is then disabled, so running
    // again needs a fresh Select Files.
    WriteSummary();
    CDRecoverNowButton->SetEnabled(false);
    OKButton->SetVisible(true);
    OKButton->SetEnabled(true);
    AbortButton->SetVisible(false);
    AbortButton->SetEnabled(false);
    OKButton->SetFocus();
    FRunning = false;
}

// Only raises the flag; the loop sees it after the current file is done.
void TCDRecoverForm::AbortButtonClick(TObject*) { FAborted = true; }

void TCDRecoverForm::OKButtonClick(TObject*) { SetModalResult(mrOk); }

bool TCDRecoverForm::IsAborted() {
    // Only this form's own messages (Abort): the schedule timer, the
    // automatic-session message and the tray menu wait until the run is over.
    Application->ProcessMessagesOf(this);
    return FAborted;
}

// The loop runs per version: record its path, check space, copy or decipher it into the temporary
// zip, extract it, delete the zip and advance the gauge. After an abort the rest of the paths are
// still added to FProcessed, and their status stays "Not Processed".
void TCDRecoverForm::RecoverSelectedFiles() {
    const int32_t total = FSelection.GetCount();
    int32_t done = 0;
    // Versions chosen before the status list was last filled keep their index.
    while (FStatus.Count() < total) FStatus.Add(kNotProcessed);
    for (int32_t i = 0; i < total; ++i) FStatus.Put(i, kNotProcessed);
    FProcessed.Clear();
    ForceFolderPath(TempFolder());
    int32_t i = 0;
    for (; i < total; ++i) {
        const CBuFile& version = *FSelection.GetAt(i);
        FProcessed.Add(version.GetPath());
        // For example, 50000 KB free leaves 40000 KB for the file.
        const double freeKB = DriveFreeKB(FProgramFolder) - kReserveKB;
        // The size is cut to 32 bits and then to whole KB, so 5000 bytes counts as 4 KB.
        const double sizeKB = static_cast<double>(static_cast<uint32_t>(version.GetSize()) / 1024u);
        if (sizeKB > freeKB) {
            FStatus.Put(i, kFileSizeError);
        } else if (!DecryptArchive(FCDFolder + version.GetVersion())) {
            FStatus.Put(i, kDecryptionError);
        } else {
            FStatus.Put(i, ExtractArchive(version.GetPath()));
        }
        // Attributes are cleared first because Windows will not delete a read-only file.
        FileSetAttr(TempZipPath(), 0);
        FileDelete(TempZipPath());
        ++done;
        // With total 4, the second file puts the gauge at 50.
        ProgressGauge->SetProgress(done * 100 / total);
        ProgressGauge->Repaint();
        if (IsAborted()) {
            // Steps past the file just done so that the tail loop below does not add its path a
            // second time.
            ++i;
            break;
        }
    }
    for (; i < total; ++i) FProcessed.Add(FSelection.GetAt(i)->GetPath());
}

// Any temporary zip left from an earlier file is removed before the new one is written.
bool TCDRecoverForm::DecryptArchive(const String& source) {
    const String target = TempZipPath();
    FileSetAttr(target, 0);
    FileDelete(target);
    if (FLevel == 0) {
        // A copy from a CD keeps the read-only mark, which the zip kit cannot open.
        if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) return false;
        const int32_t attr = FileGetAttr(target);
        // A negative FileGetAttr result means the attributes could not be read, so they are left
        // alone.
        if (attr >= 0 && (attr & faReadOnly)) FileSetAttr(target, attr & ~faReadOnly);
        return true;
    }
    // The password is cut to at most 255 characters.
    return DecipherArchive(FLevel, PasswordBox->Text().substr(0, 255), source, target);
}

// An empty alternate folder asks for the original location. Each result becomes a status string:
// not an archive is reported as a decryption error, since the temporary zip holds whatever
// deciphering produced. A failed extraction is reported as a decompression error.
String TCDRecoverForm::ExtractArchive(const String& path) {
    // The CD form keeps an older copy in every folder, its own one too.
    const bool original = ReplaceFileRadioButton->Checked();
    bool elsewhere = false;
    const String folder = RestoreFolderFor(path, original ? String() : AltDirEdit->Text(),
                                           FProgramFolder + "\\Recovered Files", true, elsewhere);
    switch (RestoreSingleFile(*AzZipKit1, TempZipPath(), folder, ExtractFileName(path), TExistingCopy::KeepOlder)) {
        case TRestoreResult::NotAnArchive:
            return kDecryptionError;
        case TRestoreResult::Failed:
            return kDecompressionError;
        case TRestoreResult::Restored:
            break;
    }
    return CDStatusSuccess;
}

// Statuses are matched to FSelection by index, and an index with no status entry is written as
// "Not Processed". Every line is appended to the log in the program folder.
void TCDRecoverForm::WriteSummary() {
    TSummaryInput in;
    in.Kind = TSessionKind::CDRecovery;
    in.ProfileName = ProfileBox->Text();
    in.ProductName = FSettings ? FSettings->ProductName : String();
    in.ProgramFolder = FProgramFolder;
    in.CompletedAt = SummaryCompletedAt();
    in.Aborted = FAborted;
    for (int32_t i = 0; i < FSelection.GetCount(); ++i) {
        in.Paths.push_back(FSelection.GetAt(i)->GetPath());
        in.CDStatuses.push_back(i < FStatus.Count() ? FStatus[i] : String(kNotProcessed));
    }
    const String folder = FProgramFolder;
    WriteSessionSummary(in, [&folder](const String& line) { AppendLogLine(folder, line); });
}
