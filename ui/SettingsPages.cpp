// The connection, account, encryption and recovery encryption pages: each works on its controls
// as on a copy of the settings; only "Save Changes" checks them and stores them.
#include <windows.h>

#include "model/Gvariables.h"
#include "ui/MainForm.h"
#include "ui/ModemConfigDlg.h"
#include "ui/PasswordDlg.h"
#include "ui/ProxyConfigDlg.h"

namespace {
// The fewest characters allowed for a user name and for any typed password.
constexpr size_t kShortest = 6;

const char kUserTooShort[] = "The username entered is too short!  Please use 6-18 characters.";
const char kPasswordTooShort[] = "The password entered is too short!  Please use 6-18 characters.";
const char kPasswordTooLong[] = "The password entered is too long!  Please use at most 39 characters.";
const char kInvalidName[] = "Invalid name!  Please use only letters and numbers.";
const char kInvalidPassword[] = "Invalid password!  Please use only letters and numbers.";
const char kNoMatch[] = "Passwords do not match!  Please try again.";

// Empty unless SetConfirmPassword set it; while it is empty, ConfirmPassword asks again with the
// dialog.
TConfirmPasswordFn gConfirmPassword;
}  // namespace

// Swaps in a new confirmation hook and hands back the previous one, so a caller can restore it; an
// empty function returns to the dialog.
TConfirmPasswordFn SetConfirmPassword(TConfirmPasswordFn fn) {
    TConfirmPasswordFn old = std::move(gConfirmPassword);
    gConfirmPassword = std::move(fn);
    return old;
}

// Serves both names and passwords: the same NameCheckMarks apply to each.
bool TForm1::IsValidName(const String& text) { return PassesCharacterCheck(text, NameCheckMarks); }

bool TForm1::ConfirmPassword(const String& password) {
    if (gConfirmPassword) return gConfirmPassword(password);
    // Whichever button closed the dialog, what was typed decides.
    return AskPasswordAgain() == password;
}

void TForm1::SettingsMessage(const String& text) {
    // The caption falls back to an empty text while no settings are attached.
    ShowMessageBox(text, FSettings ? FSettings->ProductName : String(), MB_OK);
}

// The checks every typed password passes before it is stored; on a failure the box is emptied.
bool TForm1::CheckTypedPassword(TEdit* box) {
    const String text = box->Text();
    const char* fault = nullptr;
    // The checks run in order and the first failure wins: five characters that also contain a bad
    // one are reported as too short.
    if (text.size() < kShortest)
        fault = kPasswordTooShort;
    else if (text.size() > static_cast<size_t>(GlobalVariables::MaxPasswordLength))
        fault = kPasswordTooLong;
    else if (!IsValidName(text))
        fault = kInvalidPassword;
    if (!fault) return true;
    SettingsMessage(fault);
    box->SetText("");
    return false;
}

// A changed password is typed once more before anything of the page is stored.
bool TForm1::PasswordConfirmed(TEdit* box, const String& stored) {
    // A password equal to the stored one needs no retyping; CheckTypedPassword has already made
    // sure the box holds at least six characters.
    if (box->Text() == stored || ConfirmPassword(box->Text())) return true;
    SettingsMessage(kNoMatch);
    box->SetText("");
    return false;
}

// Takes the page's own edit-mode setter, so every page leaves edit mode and unlocks navigation the
// same way.
void TForm1::LeaveEditMode(void (TForm1::*toggle)(bool)) {
    (this->*toggle)(false);
    UnlockNavigation();
}

void TForm1::BindSettingsPages() {
    ICPOKButton->OnClick = Bind(this, &TForm1::ICPOKButtonClick);
    ICPCancelButton->OnClick = Bind(this, &TForm1::ICPCancelButtonClick);
    ModemConfigButton->OnClick = Bind(this, &TForm1::ModemConfigButtonClick);
    ProxyConfigButton->OnClick = Bind(this, &TForm1::ProxyConfigButtonClick);
    ZVNIDOKButton->OnClick = Bind(this, &TForm1::ZVNIDOKButtonClick);
    ZVNIDCancelButton->OnClick = Bind(this, &TForm1::ZVNIDCancelButtonClick);
    EncOKButton->OnClick = Bind(this, &TForm1::EncOKButtonClick);
    EncCancelButton->OnClick = Bind(this, &TForm1::EncCancelButtonClick);
    RecEncOKButton->OnClick = Bind(this, &TForm1::RecEncOKButtonClick);
    RecEncCancelButton->OnClick = Bind(this, &TForm1::RecEncCancelButtonClick);
    // The recovery level is stored as soon as a button is clicked, with no Save step, using the
    // same 0, 1, 2 numbering as EncryptionLevel.
    RecoverNoneRadioButton->OnClick = [this](TObject*) { SetRecoveryLevel(0); };
    Recover56RadioButton->OnClick = [this](TObject*) { SetRecoveryLevel(1); };
    Recover128RadioButton->OnClick = [this](TObject*) { SetRecoveryLevel(2); };
}

// ---- connection page -----------------------------------------------------------------

void TForm1::ICPOKButtonClick(TObject*) {
    // Only the modem or LAN choice is read from this page; the modem values were already stored by
    // ModemConfigButtonClick.
    FSettings->UseModem = ModemRadioButton->Checked();
    EnableModemControls(FSettings->UseModem);
    FSettings->SettingsChanged = true;
    LeaveEditMode(&TForm1::SetConnectionEditMode);
    UpdateStepAvailability();
}

void TForm1::FillConnectionPage() {
    ModemRadioButton->SetChecked(FSettings->UseModem);
    // Both buttons are set, so the page matches the stored choice whichever button was checked
    // before.
    LanRadioButton->SetChecked(!FSettings->UseModem);
    EnableModemControls(FSettings->UseModem);
    ModemNameBox->SetText(FSettings->ModemName);
    ModemPhoneNumberBox->SetText(FSettings->ModemNumber);
    ModemPasswordBox->SetText(FSettings->ModemPassword);
    ModemPasswordEchoBox->SetText(FSettings->ModemPassword);
    PassiveBox->SetChecked(FSettings->PassiveMode);
}

// Refills every control from the settings, including the modem values a dialog stored, then leaves
// edit mode.
void TForm1::ICPCancelButtonClick(TObject*) {
    FillConnectionPage();
    LeaveEditMode(&TForm1::SetConnectionEditMode);
    UpdateStepAvailability();
}

// What the two dialogs store stays when the page's changes are cancelled, so it is written with
// the page's Save or Cancel like the page's own values: the dialogs then show what is stored.
void TForm1::ModemConfigButtonClick(TObject*) {
    auto d = MakeOneUseForm<TModemConfigDlg>(Application);
    d->FSettings = FSettings;
    d->NameEdit->SetText(FSettings->ModemName);
    d->Password1Edit->SetText(FSettings->ModemPassword);
    d->Password2Edit->SetText(FSettings->ModemPassword);
    d->NumberEdit->SetText(FSettings->ModemNumber);
    // A dialog closed any way other than OK changes nothing and leaves the page's edit mode as it
    // was.
    if (d->ShowModal() != mrOk) return;
    FSettings->ModemName = d->NameEdit->Text();
    // Only the number is trimmed; the name and password are stored as typed.
    FSettings->ModemNumber = Trim(d->NumberEdit->Text());
    FSettings->ModemPassword = d->Password1Edit->Text();
    FSettings->SettingsChanged = true;
    SetConnectionEditMode(true);
    LockNavigation();
}

void TForm1::ProxyConfigButtonClick(TObject*) {
    auto d = MakeOneUseForm<TProxyConfigDlg>(Application);
    d->Address->SetText(FSettings->FirewallHost);
    // The port is shown as its number and the proxy type as the combo position, the same forms
    // that are read back after OK.
    d->Port->SetText(IntToStr(FSettings->FirewallPort));
    d->UserName->SetText(FSettings->FirewallUsername);
    d->Password->SetText(FSettings->FirewallPassword);
    d->Type->SetItemIndex(FSettings->FirewallType);
    d->UseProxyBox->SetChecked(FSettings->UseProxy);
    d->ProxyDirectModeBox->SetChecked(FSettings->ProxyDirectMode);
    d->PassiveBox->SetChecked(FSettings->PassiveMode);
    d->FSettings = FSettings;
    d->Label8->SetCaption(FSettings->ProductName + ", use the Passive Connection Mode.");
    if (d->ShowModal() != mrOk) return;
    FSettings->FirewallHost = d->Address->Text();
    int32_t port = 0;
    // A port text that does not read as a port is replaced by a default from the proxy type: type
    // 0 gives 80 and any other type gives 1080, so an empty port with type 1 stores 1080.
    FSettings->FirewallPort =
        ReadPortText(d->Port->Text(), port) == TPortText::Port ? port : d->Type->ItemIndex() == 0 ? 80 : 1080;
    FSettings->FirewallUsername = d->UserName->Text();
    FSettings->FirewallPassword = d->Password->Text();
    FSettings->FirewallType = d->Type->ItemIndex();
    FSettings->UseProxy = d->UseProxyBox->Checked();
    FSettings->ProxyDirectMode = d->ProxyDirectModeBox->Checked();
    FSettings->PassiveMode = d->PassiveBox->Checked();
    FSettings->SettingsChanged = true;
    SetConnectionEditMode(true);
    LockNavigation();
}

// ---- account page --------------------------------------------------------------------

void TForm1::ZVNIDOKButtonClick(TObject*) {
    const String user = ZVNUserNameBox->Text();
    bool done = false;
    // The user length, the password length and the user's characters are checked first.
    // CheckTypedPassword then adds the upper limit and the password's characters before the
    // retyping. Each failure empties the box in question, and the page stays in edit mode.
    if (user.size() < kShortest) {
        SettingsMessage(kUserTooShort);
        ZVNUserNameBox->SetText("");
    } else if (ZVNPasswordBox->Text().size() < kShortest) {
        SettingsMessage(kPasswordTooShort);
        ZVNPasswordBox->SetText("");
    } else if (!IsValidName(user)) {
        SettingsMessage(kInvalidName);
        ZVNUserNameBox->SetText("");
    } else if (CheckTypedPassword(ZVNPasswordBox) &&
               PasswordConfirmed(ZVNPasswordBox, FSettings->AccountPassword)) {
        FSettings->UserName = user;
        // Only after every check and the retyping are the name, password and account flag stored
        // together.
        FSettings->AccountPassword = ZVNPasswordBox->Text();
        FSettings->MasterAccount = PrimaryCheckBox->Checked();
        FSettings->SettingsChanged = true;
        done = true;
    }
    if (done) LeaveEditMode(&TForm1::SetAccountEditMode);
    // Step availability is refreshed whether or not the changes were stored.
    UpdateStepAvailability();
}

void TForm1::ZVNIDCancelButtonClick(TObject*) {
    ZVNUserNameBox->SetText(FSettings->UserName);
    ZVNPasswordBox->SetText(FSettings->AccountPassword);
    PrimaryCheckBox->SetChecked(FSettings->MasterAccount);
    LeaveEditMode(&TForm1::SetAccountEditMode);
    UpdateStepAvailability();
}

// ---- encryption page -----------------------------------------------------------------

void TForm1::EncOKButtonClick(TObject*) {
    bool done = false;
    // With no encryption chosen, the password box is neither checked nor stored, and the stored
    // password is kept.
    if (EncryptionNoneRadioButton->Checked()) {
        FSettings->EncryptionLevel = 0;
        done = true;
    } else if (CheckTypedPassword(EncryptionPasswordBox) &&
               PasswordConfirmed(EncryptionPasswordBox, FSettings->EncryptionPassword)) {
        // The 128 button gives 2 and the 56 button gives 1; with neither checked the level is 0.
        FSettings->EncryptionLevel = Encryption128RadioButton->Checked() ? 2 : Encryption56RadioButton->Checked() ? 1 : 0;
        FSettings->EncryptionPassword = EncryptionPasswordBox->Text();
        FSettings->SettingsChanged = true;
        done = true;
    }
    if (done) LeaveEditMode(&TForm1::SetEncryptionEditMode);
    UpdateStepAvailability();
}

void TForm1::FillEncryptionPage() {
    switch (FSettings->EncryptionLevel) {
        case 0: EncryptionNoneRadioButton->SetChecked(true); break;
        case 1: Encryption56RadioButton->SetChecked(true); break;
        case 2: Encryption128RadioButton->SetChecked(true); break;
        // A level outside 0 to 2 leaves the radio buttons as they were.
        default: break;
    }
    EncryptionPasswordBox->SetText(FSettings->EncryptionPassword);
}

void TForm1::EncCancelButtonClick(TObject*) {
    FillEncryptionPage();
    LeaveEditMode(&TForm1::SetEncryptionEditMode);
    UpdateStepAvailability();
}

// ---- recovery encryption page ----------------------------------------------------------

void TForm1::SetRecoveryLevel(int level) {
    FSettings->RecoveryEncryptionLevel = level;
    UpdateStepAvailability();
}

void TForm1::RecEncOKButtonClick(TObject*) {
    // Only the password is stored here; the level was stored by the radio buttons when they were
    // clicked.
    if (CheckTypedPassword(RecoverPasswordBox) &&
        PasswordConfirmed(RecoverPasswordBox, FSettings->RecoveryEncryptionPassword)) {
        FSettings->RecoveryEncryptionPassword = RecoverPasswordBox->Text();
        LeaveEditMode(&TForm1::SetRecEncryptionEditMode);
    }
    UpdateStepAvailability();
}

void TForm1::RecEncCancelButtonClick(TObject*) {
    RecoverPasswordBox->SetText("");
    // Cancel clears the stored recovery password as well as the box, so a password saved earlier
    // is forgotten.
    FSettings->RecoveryEncryptionPassword = "";
    LeaveEditMode(&TForm1::SetRecEncryptionEditMode);
    UpdateStepAvailability();
}
