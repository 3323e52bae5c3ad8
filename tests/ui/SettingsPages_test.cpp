// The connection, account, encryption and recovery encryption pages: what Save checks, what it
// stores in the registry and what Cancel puts back.
#include "tests/support/UnexpectedBoxes.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/ModemConfigDlg.h"
#include "ui/ProxyConfigDlg.h"

namespace {

using harness::Boxes;
using harness::Window;

// Drives TForm1's settings pages through harness::Window, which seeds the stored settings from
// StoredAccount or a lambda and lets a test read back, via Stored, what the registry then holds.
// Boxes records the text and caption of each message box, and Reentry answers the password
// re-entry step, so each table row can check message, cleared fields, edit state and stored values
// in one pass. The dialog tests run real message loops instead: steps are queued with guitest, the
// opener button is clicked, and Shown and InDialog find and drive the modal form. The message
// constants must match the form's texts exactly, because the tests compare whole strings.
const char kUserTooShort[] = "The username entered is too short!  Please use 6-18 characters.";
const char kPasswordTooShort[] = "The password entered is too short!  Please use 6-18 characters.";
const char kPasswordTooLong[] = "The password entered is too long!  Please use at most 39 characters.";
const char kInvalidName[] = "Invalid name!  Please use only letters and numbers.";
const char kInvalidPassword[] = "Invalid password!  Please use only letters and numbers.";
const char kNoMatch[] = "Passwords do not match!  Please try again.";
// Forty characters, one more than the 39 that the too-long message allows.
const char kFortyCharacters[] = "k234567890123456789012345678901234567890";

// The baseline every test starts from: a network connection, an account, level 2 and an encryption
// password, so a refused Save can be detected by these values staying unchanged.
void StoredAccount(GlobalVariables& g) {
    g.UseModem = false;
    g.UserName = "alice01";
    g.AccountPassword = "secret77";
    g.EncryptionLevel = 2;
    g.EncryptionPassword = "cipher99";
}

// The answers the re-entry step gives, and how often it was asked.
struct Reentry {
    // Installs a hook for the whole lifetime of the object; each request records the password it
    // was asked about and returns the same fixed answer.
    explicit Reentry(bool answer) {
        SetConfirmPassword([this, answer](const String& p) {
            Asked.push_back(p);
            return answer;
        });
    }
    // Removes the hook, so a later Window or row does not reach a lambda whose captured this is
    // gone.
    ~Reentry() { SetConfirmPassword(nullptr); }
    // One entry per re-entry request; its size tells whether Save asked at all.
    std::vector<String> Asked;
};

// The modal dialog the connection page opened, once it is shown.
template <class T>
T* Shown() {
    // Null both when the answering form is another type and when it exists but is not yet visible,
    // so waiting on this waits for the dialog to be on screen.
    T* d = dynamic_cast<T*>(guitest::AnsweringForm());
    return d && d->Visible() ? d : nullptr;
}

// Opens a dialog with a click on its button and runs the user's steps in it; true when the
// dialog closed.
template <class T>
bool InDialog(TButton* opener, std::deque<guitest::TStep> steps) {
    // The steps are queued before the click and begin with a wait for the dialog, so none of them
    // runs before the dialog it drives is shown.
    steps.push_front(guitest::WaitFor([] { return Shown<T>() != nullptr; }));
    guitest::RunSteps(std::move(steps));
    harness::Click(opener);
    // A step list that leaves the dialog open makes this time out and return false, which the
    // callers assert on.
    const bool closed = guitest::PumpUntil([] { return !guitest::AnsweringForm(); });
    // The condition is never true, so this just pumps for the fixed 150 to let messages posted
    // during the close settle before the next check.
    guitest::PumpUntil([] { return false; }, 150);
    return closed;
}

}  // namespace

// The table fixes the exact accept or reject result for each string, including punctuation and
// non-ASCII cases that the "letters and numbers" message would not predict.
TEST(SettingsPages, NameCheckKnowsLettersDigitsAndMarks) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", false},          {"abc123", true},      {"ab cd", false},     {"ab-cd", false},
        {"ab-c_d", true},     {"a_b-c", true},       {"x@y", true},        {"a.b", true},
        {"$", true},          {"\xe9t\xe9", false},  {"\xe9_", true},      {"tab\there", false},
        {"ABCxyz09", true},   {"a b c d e f g h i j k l m n o p q r s t", false},
    };
    // The quoted text in the failure output makes empty and whitespace cases visible.
    for (const auto& c : cases) EXPECT_EQ(c.valid, TForm1::IsValidName(c.text)) << "'" << c.text << "'";
}

// Each row: what the user typed, the re-entry answer, the message, and what the registry holds
// afterwards. A failed step stores nothing of the page.
TEST(SettingsPages, AccountSaveChecksThenStoresEverything) {
    // Rows are checked in order by the form: name length, password length, name characters,
    // password characters, maximum length, then re-entry; the first failure alone is shown.
    const struct {
        const char* user;
        const char* password;
        bool reentry;
        const char* message;  // "" for none
        bool emptiedUser, emptiedPassword;
        const char* storedUser;
        const char* storedPassword;
        int asked;
    } cases[] = {
        {"alice", "secret77", true, kUserTooShort, true, false, "alice01", "secret77", 0},
        {"bobby1", "short", true, kPasswordTooShort, false, true, "alice01", "secret77", 0},
        {"bob by1", "secret77", true, kInvalidName, true, false, "alice01", "secret77", 0},
        {"bobby1", "pass word", true, kInvalidPassword, false, true, "alice01", "secret77", 0},
        {"bobby1", "p1234567890123456789012345678901234567890", true, kPasswordTooLong, false, true, "alice01",
         "secret77", 0},
        {"bobby1", "newpass1", false, kNoMatch, false, true, "alice01", "secret77", 1},
        {"bobby1", "newpass1", true, "", false, false, "bobby1", "newpass1", 1},
        {"bobby1", "secret77", true, "", false, false, "bobby1", "secret77", 0},
        {"bobby1_with_a_long_name", "a23456789012345678901234567890123456789", true, "", false, false,
         "bobby1_with_a_long_name", "a23456789012345678901234567890123456789", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String(c.user) + " / " + c.password);
        // A fresh Window per row, so each starts from StoredAccount and a failed row cannot leak
        // into the next.
        Window w("AccountSave", StoredAccount);
        TForm1* f = w.Form;
        Reentry again(c.reentry);
        Boxes boxes;
        f->ZVNUserNameBox->SetText(c.user);
        f->ZVNPasswordBox->SetText(c.password);
        // Setting the text alone must switch the page into its edit state, or the Save button
        // would not be there to click.
        ASSERT_TRUE(f->ZVNIDOKButton->Visible()) << "typing entered the edit state";
        f->ZVNIDOKButton->Click();
        // An empty message marks a row that should pass.
        const bool failed = *c.message != 0;
        ASSERT_EQ(failed ? 1u : 0u, boxes.Shown.size());
        if (failed) {
            EXPECT_EQ(c.message, boxes.Shown[0]);
            EXPECT_EQ("QuorvelTests", boxes.Captions[0]);
        }
        // Re-entry is asked only when the password differs from the stored one: "secret77" gives
        // 0, "newpass1" gives 1.
        EXPECT_EQ(static_cast<size_t>(c.asked), again.Asked.size());
        // A failed name check empties only the name box, a failed password or re-entry check only
        // the password box.
        EXPECT_EQ(c.emptiedUser, f->ZVNUserNameBox->Text().empty());
        EXPECT_EQ(c.emptiedPassword, f->ZVNPasswordBox->Text().empty());
        // The speed button panel stays disabled while the page is in its edit state.
        EXPECT_EQ(failed, f->ZVNIDOKButton->Visible()) << "a failed Save stays in the edit state";
        EXPECT_EQ(failed, !f->SpeedButtonPanel->Enabled());
        // Rows that fail must leave alice01/secret77 in the registry, and the 23-character name in
        // the last row is expected to be stored with no message.
        w.Stored([&](GlobalVariables& g) {
            EXPECT_EQ(c.storedUser, g.UserName);
            EXPECT_EQ(c.storedPassword, g.AccountPassword);
        });
    }
}

TEST(SettingsPages, AccountCancelPutsTheStoredValuesBack) {
    Window w("AccountCancel", StoredAccount);
    TForm1* f = w.Form;
    f->ZVNUserNameBox->SetText("someone");
    // An empty password is put back as well, from the stored value.
    f->ZVNPasswordBox->SetText("");
    f->ZVNIDCancelButton->Click();
    EXPECT_EQ("alice01", f->ZVNUserNameBox->Text());
    EXPECT_EQ("secret77", f->ZVNPasswordBox->Text());
    EXPECT_FALSE(f->AnyPageInEditMode());
    EXPECT_TRUE(f->ZVNIDNextButton->Visible());
}

TEST(SettingsPages, EncryptionSaveStoresLevelAndPasswordTogether) {
    // The in-memory level and the registry level are checked separately because choosing none
    // changes the first at once but leaves the second at 2.
    const struct {
        bool none;
        const char* password;
        bool reentry;
        const char* message;
        int level;              // in memory afterwards
        int storedLevel;        // in the registry afterwards
        const char* storedPassword;
    } cases[] = {
        // Level none keeps the password and waits for the next write.
        {true, "", true, "", 0, 2, "cipher99"},
        {false, "abc", true, kPasswordTooShort, 2, 2, "cipher99"},
        {false, "new pass", true, kInvalidPassword, 2, 2, "cipher99"},
        {false, "newpass12", false, kNoMatch, 2, 2, "cipher99"},
        {false, "newpass12", true, "", 2, 2, "newpass12"},
        {false, kFortyCharacters, true, kPasswordTooLong, 2, 2, "cipher99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        Window w("EncryptionSave", [](GlobalVariables& g) {
            StoredAccount(g);
        });
        TForm1* f = w.Form;
        Reentry again(c.reentry);
        Boxes boxes;
        // Only the none case changes the radio button; every other row keeps the stored level 2.
        if (c.none) f->EncryptionNoneRadioButton->SetChecked(true);
        f->EncryptionPasswordBox->SetText(c.password);
        f->EncOKButton->Click();
        EXPECT_EQ(*c.message ? 1u : 0u, boxes.Shown.size());
        if (!boxes.Shown.empty()) {
            EXPECT_EQ(c.message, boxes.Shown[0]);
        }
        // A failed Save leaves the level in memory at 2.
        EXPECT_EQ(c.level, f->FSettings->EncryptionLevel);
        w.Stored([&](GlobalVariables& g) {
            EXPECT_EQ(c.storedLevel, g.EncryptionLevel);
            EXPECT_EQ(c.storedPassword, g.EncryptionPassword);
        });
    }
}

// The unchanged level-1 setting is shown through the hidden button and saved back as it was.
TEST(SettingsPages, EncryptionCancelShowsTheStoredLevel) {
    Window w("EncryptionCancel", [](GlobalVariables& g) {
        StoredAccount(g);
        g.EncryptionLevel = 1;
    });
    TForm1* f = w.Form;
    // Level 1 selects the 56-bit button, which is hidden.
    EXPECT_TRUE(f->Encryption56RadioButton->Checked());
    f->Encryption128RadioButton->SetChecked(true);
    f->EncryptionPasswordBox->SetText("other123");
    f->EncCancelButton->Click();
    EXPECT_TRUE(f->Encryption56RadioButton->Checked());
    EXPECT_FALSE(f->Encryption128RadioButton->Checked());
    // Cancel restores the stored password as well as the level.
    EXPECT_EQ("cipher99", f->EncryptionPasswordBox->Text());
    Reentry again(true);
    f->EncryptionPasswordBox->SetText("cipher99");
    // Saving the unchanged password keeps level 1 and needs no re-entry, so Asked stays empty.
    f->EncOKButton->Click();
    EXPECT_EQ(1, f->FSettings->EncryptionLevel);
    EXPECT_TRUE(again.Asked.empty());
}

TEST(SettingsPages, RecoveryPageLevelStoresAtOncePasswordOnSave) {
    Window w("RecoveryPage", StoredAccount);
    TForm1* f = w.Form;
    // The recovery button leads to the encryption page only in recovery mode.
    f->FSettings->WizardMode = wzRecovery;
    f->RecoverSpeedButton->Click();
    ASSERT_EQ(f->RecoverEncryptionPage, f->ActionPageControl->ActivePage());
    // The level buttons write RecoveryEncryptionLevel directly: none gives 0 and 128-bit gives 2.
    f->RecoverNoneRadioButton->SetChecked(true);
    EXPECT_EQ(0, f->FSettings->RecoveryEncryptionLevel);
    EXPECT_FALSE(f->AnyPageInEditMode()) << "the level buttons do not enter the edit state";
    EXPECT_TRUE(f->RecoverSelectProfileButton->Enabled()) << "level none opens the next step";
    f->Recover128RadioButton->SetChecked(true);
    EXPECT_EQ(2, f->FSettings->RecoveryEncryptionLevel);
    // At 128-bit the next step stays closed until a password has been saved.
    EXPECT_FALSE(f->RecoverSelectProfileButton->Enabled()) << "128-bit without a password";

    Boxes boxes;
    f->RecoverNoneRadioButton->SetChecked(true);
    f->RecoverPasswordBox->SetText("abc");
    f->RecEncOKButton->Click();
    // The password is checked even though level none needs no password.
    ASSERT_EQ(1u, boxes.Shown.size()) << "Save wants a valid password at level none too";
    EXPECT_EQ(kPasswordTooShort, boxes.Shown[0]);
    f->Recover128RadioButton->SetChecked(true);
    {
        Reentry again(true);
        f->RecoverPasswordBox->SetText("cipher99");
        f->RecEncOKButton->Click();
    }
    // The saved recovery password lives only in FSettings; the registry value stays empty.
    EXPECT_EQ("cipher99", f->FSettings->RecoveryEncryptionPassword);
    EXPECT_TRUE(f->RecoverSelectProfileButton->Enabled());
    w.Stored([](GlobalVariables& g) { EXPECT_EQ("", g.RecoveryEncryptionPassword) << "never written"; });

    f->RecoverPasswordBox->SetText("changed1");
    // Cancel empties the box and the setting and closes the next step again, unlike the other
    // pages, which restore.
    f->RecEncCancelButton->Click();
    EXPECT_EQ("", f->RecoverPasswordBox->Text());
    EXPECT_EQ("", f->FSettings->RecoveryEncryptionPassword) << "Cancel clears, it does not restore";
    EXPECT_FALSE(f->RecoverSelectProfileButton->Enabled());
}

TEST(SettingsPages, ConnectionSaveAndCancel) {
    Window w("Connection", [](GlobalVariables& g) {
        StoredAccount(g);
        g.UseModem = true;
        g.ModemName = "dialer";
    });
    TForm1* f = w.Form;
    // The connection page is shown in backup mode; checking the network button alone enters its
    // edit state and disables the guide pages.
    f->FSettings->WizardMode = wzBackup;
    f->ShowPage(f->InternetConnectPage);
    f->LanRadioButton->SetChecked(true);
    EXPECT_TRUE(f->ICPOKButton->Visible());
    EXPECT_FALSE(f->GuidePageControl->Enabled());
    // Cancel puts back the stored modem choice and the modem name box enabled with it.
    f->ICPCancelButton->Click();
    EXPECT_TRUE(f->ModemRadioButton->Checked());
    EXPECT_FALSE(f->LanRadioButton->Checked());
    EXPECT_TRUE(f->ModemNameBox->Enabled());
    EXPECT_FALSE(f->AnyPageInEditMode());

    f->LanRadioButton->SetChecked(true);
    f->ICPOKButton->Click();
    EXPECT_FALSE(f->FSettings->UseModem);
    EXPECT_FALSE(f->ModemNameBox->Enabled());
    EXPECT_FALSE(f->AnyPageInEditMode());
    EXPECT_TRUE(f->BUZVNIDButton->Enabled()) << "a network connection opens step 2";
    // Unlike the encryption level, the connection choice reaches the registry as soon as Save is
    // clicked.
    w.Stored([](GlobalVariables& g) { EXPECT_FALSE(g.UseModem) << "Save writes at once"; });
}

// As a user meets it: typed characters put the page into its edit state, a click on Save shows
// the real message box, Enter closes it, and the page keeps its state.
TEST(SettingsPages, TypingAndClickingSaveOnTheAccountPage) {
    // Real input and message boxes can hang, so a watchdog bounds the test.
    guitest::StartWatchdog(120);
    Window w("AccountTyped", StoredAccount);
    TForm1* f = w.Form;
    f->Show();
    f->BackupSpeedButton->Click();
    f->ShowPage(f->ZVNIDPage);
    f->ZVNUserNameBox->SetFocus();
    // Selecting all the text makes the typed "bob" replace "alice01" instead of being appended to
    // it.
    SendMessageA(f->ZVNUserNameBox->Handle(), EM_SETSEL, 0, -1);
    harness::Type(f->ZVNUserNameBox, "bob");
    ASSERT_TRUE(guitest::PumpUntil([&] { return f->ZVNUserNameBox->Text() == "bob"; }));
    EXPECT_TRUE(f->ZVNIDOKButton->Visible());
    EXPECT_FALSE(f->ZVNIDNextButton->Visible());
    EXPECT_FALSE(f->SpeedButtonPanel->Enabled());

    String seen;
    guitest::RealBoxes real;
    // Queued before the click: it waits for the real box, keeps its text and presses Enter, since
    // the box blocks until answered.
    guitest::Later([&] {
        guitest::PumpUntil([&] { return harness::VisibleBox() != nullptr; });
        HWND box = harness::VisibleBox();
        if (!box) return;
        seen = harness::BoxText(box);
        guitest::PostKey(box, VK_RETURN);
    });
    harness::Click(f->ZVNIDOKButton);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(kUserTooShort, seen);
    EXPECT_TRUE(guitest::PumpUntil([&] { return harness::VisibleBox() == nullptr; }));
    // The failed name check empties the box and keeps the edit state, just as in the table test.
    EXPECT_EQ("", f->ZVNUserNameBox->Text());
    EXPECT_TRUE(f->ZVNIDOKButton->Visible());
    // Cancel restores the stored name and re-enables the speed buttons.
    harness::Click(f->ZVNIDCancelButton);
    EXPECT_TRUE(guitest::PumpUntil([&] { return f->ZVNUserNameBox->Text() == "alice01"; }));
    EXPECT_TRUE(f->SpeedButtonPanel->Enabled());
    f->Hide();
}

// Only a decimal port from 1 to 65535 is stored; a text that is no number gives the default of
// the firewall type; any other number is refused with the dialog's message and stores nothing.
TEST(SettingsPages, ProxyPortIsADecimalNumber) {
    // Each row opens the proxy dialog once; the watchdog covers all of them.
    guitest::StartWatchdog(180);
    Window w("ProxyPort", [](GlobalVariables& g) {
        StoredAccount(g);
        g.FirewallPort = 3128;
    });
    TForm1* f = w.Form;
    f->Show();
    f->FSettings->WizardMode = wzBackup;
    f->ShowPage(f->InternetConnectPage);
    const struct {
        const char* typed;
        bool refused;
        int32_t port;  // in the settings afterwards
    } cases[] = {
        {"$FFFFF", true, 3128}, {"$-1", true, 3128}, {"70000", true, 3128}, {"-21", true, 3128},
        {"abc", false, 1080},   {" 8080 ", false, 8080},
    };
    // Each row types over the port, presses Enter, and presses Escape only if the dialog is still
    // open; an open dialog means the port was refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Boxes boxes;
        bool stayedOpen = false;
        ASSERT_TRUE(InDialog<TProxyConfigDlg>(
            f->ProxyConfigButton,
            {guitest::Do([&] { guitest::TypeOver(Shown<TProxyConfigDlg>()->Port, c.typed); }),
             guitest::Do([&] { guitest::PostKey(Shown<TProxyConfigDlg>()->Port->Handle(), VK_RETURN); }),
             guitest::Do([&] {
                 if (TProxyConfigDlg* d = Shown<TProxyConfigDlg>()) {
                     stayedOpen = true;
                     // Escape closes the refused dialog, so InDialog still returns true and the
                     // row can go on.
                     guitest::PostKey(d->Port->Handle(), VK_ESCAPE);
                 }
             })}));
        EXPECT_EQ(c.refused, stayedOpen);
        EXPECT_EQ(boxes.Shown, c.refused ? std::vector<String>{"Please enter a port number from 1 to 65535."}
                                         : std::vector<String>{});
        // Refused rows keep 3128; "abc" is expected to give 1080 and " 8080 " to give 8080,
        // surrounding spaces allowed.
        EXPECT_EQ(c.port, f->FSettings->FirewallPort);
        // Reset so every row starts from 3128.
        f->FSettings->FirewallPort = 3128;
    }
    f->Hide();
}

// What the modem and proxy dialogs stored stays when the page's changes are cancelled, and it is
// what the registry holds: the proxy dialog opens again with the stored tick.
TEST(SettingsPages, DialogValuesStayStoredAfterCancel) {
    guitest::StartWatchdog(180);
    Window w("DialogsStored", StoredAccount);
    TForm1* f = w.Form;
    f->Show();
    f->FSettings->WizardMode = wzBackup;
    f->ShowPage(f->InternetConnectPage);
    // Choosing modem puts the page into its edit state before either dialog is opened.
    harness::Click(f->ModemRadioButton);
    ASSERT_TRUE(guitest::PumpUntil([&] { return f->ModemRadioButton->Checked(); }));
    // Ticks passive mode and closes with OK, which stores it.
    ASSERT_TRUE(InDialog<TProxyConfigDlg>(
        f->ProxyConfigButton, {guitest::Do([] { harness::Click(Shown<TProxyConfigDlg>()->PassiveBox); }),
                               guitest::Do([] { harness::Click(Shown<TProxyConfigDlg>()->OKBtn); })}));
    // Enter in the name box closes the modem dialog and stores the new name.
    ASSERT_TRUE(InDialog<TModemConfigDlg>(
        f->ModemConfigButton,
        {guitest::Do([] { guitest::TypeOver(Shown<TModemConfigDlg>()->NameEdit, "dialer2"); }),
         guitest::Do([] { guitest::PostKey(Shown<TModemConfigDlg>()->NameEdit->Handle(), VK_RETURN); })}));
    EXPECT_TRUE(f->ICPCancelButton->Visible());
    // Cancel undoes only the page's own radio choice; what the dialogs stored stays.
    harness::Click(f->ICPCancelButton);
    ASSERT_TRUE(guitest::PumpUntil([&] { return !f->AnyPageInEditMode(); }));
    EXPECT_TRUE(f->LanRadioButton->Checked()) << "the page's own choice is put back";
    // The registry has both dialog values but still no modem, since the page was never saved.
    w.Stored([](GlobalVariables& g) {
        EXPECT_TRUE(g.PassiveMode);
        EXPECT_EQ("dialer2", g.ModemName);
        EXPECT_FALSE(g.UseModem);
    });
    bool ticked = false;
    ASSERT_TRUE(InDialog<TProxyConfigDlg>(f->ProxyConfigButton, {guitest::Do([&] {
                                              TProxyConfigDlg* d = Shown<TProxyConfigDlg>();
                                              ticked = d->PassiveBox->Checked();
                                              // Escape closes the reopened dialog without storing
                                              // anything; only the tick it showed is kept.
                                              guitest::PostKey(d->OKBtn->Handle(), VK_ESCAPE);
                                          })}));
    EXPECT_TRUE(ticked);
    f->Hide();
}
