/*
 * Exercises the main window of a backup and recovery program through a harness that builds it over
 * a scratch registry area of its own. The shell's notify-icon and ShellExecute entry points are
 * replaced by recorders in this file, so each test can check exactly which calls the window made
 * and with what record. Most tests write the settings object directly, then call
 * UpdateStepAvailability or click buttons, and read the result back from control state and active
 * pages. Message boxes are captured by a hook or recorder, or shown for real where the test checks
 * their z-order against the window.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "model/Gvariables.h"
#include "platform/Dialogs.h"
#include "tests/support/GuiSteps.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UnexpectedBoxes.h"
#include "tests/ui/MainWindowHarness.h"
#include "ui/MainForm.h"

namespace {

// One captured notify-icon call; the fields are copied out of the record because the pointer
// passed in only has to live for the call.
struct TrayCall {
    DWORD Message;
    DWORD Size;
    HWND Window;
    UINT Flags;
    UINT Callback;
    String Tip;
};
std::vector<TrayCall> gTrayCalls;

// Always reports success, so the window sees the icon as added or removed, and the test sees each
// call in order.
BOOL WINAPI RecordTray(DWORD message, NOTIFYICONDATAA* data) {
    gTrayCalls.push_back({message, data->cbSize, data->hWnd, data->uFlags, data->uCallbackMessage, data->szTip});
    return TRUE;
}

// Keeps only whether parameters and a folder were passed, because the sign-up test expects both to
// be absent.
struct ShellCall {
    String Verb;
    String File;
    bool Parameters;
    bool Folder;
    INT Show;
};
std::vector<ShellCall> gShellCalls;
// Any value above 32 is a ShellExecute success, so the default of 42 means the browser started and
// the window says nothing.
INT_PTR gShellResult = 42;

HINSTANCE WINAPI RecordShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show) {
    // A null verb or file is stored as an empty string so the String can be built at all.
    gShellCalls.push_back({verb ? verb : "", file ? file : "", parameters != nullptr, folder != nullptr, show});
    // ShellExecute reports its status code through the HINSTANCE return type, so the chosen code
    // is cast into one.
    return reinterpret_cast<HINSTANCE>(gShellResult);
}

// The size of the first notification-icon record, from its layout: everything up to a 64-byte tip.
constexpr size_t kTrayRecordSize = offsetof(NOTIFYICONDATAA, szTip) + 64;
// On 64-bit builds the first clause holds and the check passes; on 32-bit it pins the computed
// size to 88 bytes.
static_assert(sizeof(void*) != 4 || kTrayRecordSize == 88, "the 32-bit record is 88 bytes");

// The tray call recorder, with nothing recorded yet.
TShellNotifyFn FreshTrayRecord() {
    // Cleared before the harness builds the window, so the first entry recorded is the window's
    // own NIM_ADD.
    gTrayCalls.clear();
    return &RecordTray;
}

// The main window over an empty registry area of its own (a first start, unless stored says
// otherwise), with the tray calls recorded.
class MainWindow : public harness::Window {
public:
    // With stored left null, the registry area stays empty and the window starts as on a first
    // start.
    explicit MainWindow(const char* name, const std::function<void(GlobalVariables&)>& stored = nullptr)
        : harness::Window(name, stored, FreshTrayRecord()) {}
};

// Fills every setting the guides check: modem details, account, master flag and level-2 encryption
// with its password, so each page starts complete.
void StoreFullSettings(GlobalVariables& g) {
    g.UseModem = true;
    g.ModemName = "dialer";
    g.ModemNumber = "5550100";
    g.ModemPassword = "dialpass";
    g.PassiveMode = true;
    g.UserName = "alice01";
    g.AccountPassword = "secret77";
    g.MasterAccount = true;
    g.EncryptionLevel = 2;
    g.EncryptionPassword = "cipher99";
}

}  // namespace

// Every combination of the seven gates against the chain rules: a failed gate closes every
// later step of its chains, the recovery chain skips the backup encryption gate.
TEST(MainWindow, StepGatesFollowTheChains) {
    // The window starts over an empty area, and each round below sets every gate itself, so no
    // round depends on the one before.
    MainWindow w("StepGates");
    TForm1* f = w.Form;
    GlobalVariables& s = *f->FSettings;
    // The profile pages name the profile each guide loads (the boxes' own rule has its test).
    f->CurrentProfileBox->SetText("Work");
    // Both profile boxes already name "Work", so the profile gates depend only on the
    // CurrentProfile and RecoveryProfile settings set in the loop.
    f->RecCurrentProfileBox->SetText("Work");
    // 128 rounds cover every combination of seven gate bits, one bit each in the order of the
    // names on the next line.
    for (int bits = 0; bits < 128; ++bits) {
        // Bit 0 is the connection, 1 the account password, 2 the backup encryption password, 3 the
        // backup profile, 4 the recovery password, 5 the recovery profile and 6 the chosen
        // recovery files.
        const bool c = bits & 1, a = bits & 2, e = bits & 4, p = bits & 8, re = bits & 16, rp = bits & 32,
                   rf = bits & 64;
        // The connection gate counts as open only without the modem; the modem fields are blank,
        // so choosing the modem leaves it shut.
        s.UseModem = !c;
        s.ModemName = s.ModemNumber = s.ModemPassword = "";
        s.UserName = "alice01";
        s.AccountPassword = a ? "secret77" : "";
        s.EncryptionLevel = 2;
        s.EncryptionPassword = e ? "cipher99" : "";
        s.CurrentProfile = p ? "Work" : "";
        s.RecoveryEncryptionLevel = 2;
        s.RecoveryEncryptionPassword = re ? "cipher99" : "";
        s.RecoveryProfile = rp ? "Work" : "";
        s.RecoveryFilesChosen = rf;
        // Cleared each round, so a change flag left by one round does not carry into the next
        // call.
        s.SettingsChanged = false;
        f->UpdateStepAvailability();

        // Each link needs all the links before it, for example bits 11 (c, a, p set, e clear) give
        // l1 and l2 open but l3 and l4 shut, and the profile bit alone cannot open l4. The
        // recovery chain branches from l2, so the backup encryption bit never touches r3 to r5.
        const bool l1 = c, l2 = l1 && a, l3 = l2 && e, l4 = l3 && p, r3 = l2 && re, r4 = r3 && rp, r5 = r4 && rf;
        // Each group lists the buttons one gate opens; every button in a group must share the
        // group's expected Enabled state.
        const struct {
            bool open;
            std::vector<TControl*> controls;
        } groups[] = {
            {l1, {f->BUZVNIDButton, f->AutoZVNIDButton, f->RecoverZVNIDButton, f->ICPNextButton}},
            {l2, {f->BUEncryptionButton, f->RecoverEncryptionButton, f->AutoEncryptionButton, f->ZVNIDNextButton}},
            {l3, {f->BUSelectProfileButton, f->AutoSetScheduleButton, f->EncNextButton}},
            {l4, {f->BUEditProfileButton, f->BUStartBackupButton, f->SelProNextButton}},
            {r3, {f->RecoverSelectProfileButton, f->RecEncNextButton}},
            {r4, {f->RecSelProNextButton, f->RecoverSelectFilesButton}},
            {r5, {f->RecoverStartRecoveryButton, f->RecSelNextButton}},
        };
        for (size_t g = 0; g < std::size(groups); ++g)
            for (TControl* control : groups[g].controls)
                EXPECT_EQ(groups[g].open, control->Enabled()) << "gates " << bits << ", group " << g;
        // The current step is the first gate not yet met among connection, account and backup
        // encryption, for example bits 5 (c and e set, a clear) give 2. Profile and file bits
        // never move it past 4.
        const int backup = !c ? 1 : !a ? 2 : !e ? 3 : 4;
        // Recovery stops at step 3 once the connection and account are done, whatever the recovery
        // gates hold.
        const int recovery = !c ? 1 : !a ? 2 : 3;
        EXPECT_EQ(backup, f->FBackupStep) << "gates " << bits;
        EXPECT_EQ(backup, f->FAutomaticStep) << "gates " << bits;
        EXPECT_EQ(recovery, f->FRecoveryStep) << "gates " << bits;
    }
}

TEST(MainWindow, GuidesOpenOnTheirFirstIncompleteStep) {
    MainWindow w("GuideOpen");
    TForm1* f = w.Form;
    GlobalVariables& s = *f->FSettings;
    // Each case pairs one setting state with the page each guide should open on, given as member
    // pointers into TForm1 and read back with f->*.
    struct Case {
        bool network;
        const char* password;
        int encryption;
        TTabSheet* TForm1::*backup;
        TTabSheet* TForm1::*recovery;
        TTabSheet* TForm1::*automatic;
    } cases[] = {
        {false, "", 2, &TForm1::InternetConnectPage, &TForm1::InternetConnectPage, &TForm1::InternetConnectPage},
        {true, "", 2, &TForm1::ZVNIDPage, &TForm1::ZVNIDPage, &TForm1::ZVNIDPage},
        {true, "secret77", 2, &TForm1::EncryptionPage, &TForm1::RecoverEncryptionPage, &TForm1::EncryptionPage},
        {true, "secret77", 0, &TForm1::SelectProfilePage, &TForm1::RecoverEncryptionPage, &TForm1::AutoSchedulePage},
    };
    // The last case shows the modes differ: encryption level 0 lets the backup guide go past
    // encryption to profiles and the automatic guide to its schedule, while recovery still opens
    // on its own encryption page.
    for (const Case& k : cases) {
        s.UseModem = !k.network;
        s.ModemName = s.ModemNumber = s.ModemPassword = "";
        s.UserName = "alice01";
        s.AccountPassword = k.password;
        s.EncryptionLevel = k.encryption;
        s.EncryptionPassword = "";
        s.SettingsChanged = false;
        // Clicking a mode button works out the step from the settings as they stand, so no
        // separate UpdateStepAvailability call is needed.
        f->BackupSpeedButton->Click();
        EXPECT_EQ(f->*k.backup, f->ActionPageControl->ActivePage());
        EXPECT_EQ(f->BackupTabSheet, f->GuidePageControl->ActivePage());
        f->RecoverSpeedButton->Click();
        EXPECT_EQ(f->*k.recovery, f->ActionPageControl->ActivePage());
        f->AutomaticSpeedButton->Click();
        EXPECT_EQ(f->*k.automatic, f->ActionPageControl->ActivePage());
        // The automatic button leaves the wizard mode set, which is what the Next and Last buttons
        // later route by.
        EXPECT_EQ(wzAutomatic, s.WizardMode);
    }
}

TEST(MainWindow, NextAndLastFollowTheMode) {
    MainWindow w("Routing");
    TForm1* f = w.Form;
    using Page = TTabSheet* TForm1::*;
    using Button = TButton* TForm1::*;
    // Routing hangs on WizardMode, not on how the page was reached: the shared ZVNID and
    // encryption pages lead to different pages per mode, and a button with no target in the
    // current mode leaves the page as it is (recovery or none on EncryptionPage, automatic
    // EditProNext, recovery EditProLast).
    struct Case {
        int mode;
        Page from;
        Button button;
        Page to;
    } cases[] = {
        {wzBackup, &TForm1::InternetConnectPage, &TForm1::ICPNextButton, &TForm1::ZVNIDPage},
        {wzBackup, &TForm1::ZVNIDPage, &TForm1::ZVNIDNextButton, &TForm1::EncryptionPage},
        {wzAutomatic, &TForm1::ZVNIDPage, &TForm1::ZVNIDNextButton, &TForm1::EncryptionPage},
        {wzRecovery, &TForm1::ZVNIDPage, &TForm1::ZVNIDNextButton, &TForm1::RecoverEncryptionPage},
        {wzRecovery, &TForm1::ZVNIDPage, &TForm1::ZVNIDLastButton, &TForm1::InternetConnectPage},
        {wzBackup, &TForm1::EncryptionPage, &TForm1::EncNextButton, &TForm1::SelectProfilePage},
        {wzAutomatic, &TForm1::EncryptionPage, &TForm1::EncNextButton, &TForm1::AutoSchedulePage},
        {wzRecovery, &TForm1::EncryptionPage, &TForm1::EncNextButton, &TForm1::EncryptionPage},
        {wzNone, &TForm1::EncryptionPage, &TForm1::EncNextButton, &TForm1::EncryptionPage},
        {wzBackup, &TForm1::EncryptionPage, &TForm1::EncLastButton, &TForm1::ZVNIDPage},
        {wzBackup, &TForm1::SelectProfilePage, &TForm1::SelProLastButton, &TForm1::EncryptionPage},
        {wzBackup, &TForm1::EditProfilePage, &TForm1::EditProNextButton, &TForm1::StartBackupPage},
        {wzAutomatic, &TForm1::EditProfilePage, &TForm1::EditProNextButton, &TForm1::EditProfilePage},
        {wzBackup, &TForm1::EditProfilePage, &TForm1::EditProLastButton, &TForm1::SelectProfilePage},
        {wzRecovery, &TForm1::EditProfilePage, &TForm1::EditProLastButton, &TForm1::EditProfilePage},
        {wzBackup, &TForm1::StartBackupPage, &TForm1::StartBULastButton, &TForm1::EditProfilePage},
        {wzAutomatic, &TForm1::AutoSchedulePage, &TForm1::AutoSchedLastButton, &TForm1::EncryptionPage},
        {wzRecovery, &TForm1::RecoverEncryptionPage, &TForm1::RecEncNextButton, &TForm1::RecoverSelectProfilePage},
        {wzRecovery, &TForm1::RecoverEncryptionPage, &TForm1::RecEncLastButton, &TForm1::ZVNIDPage},
        {wzRecovery, &TForm1::RecoverSelectProfilePage, &TForm1::RecSelProNextButton, &TForm1::RecoverSelectFilesPage},
        {wzRecovery, &TForm1::RecoverSelectProfilePage, &TForm1::RecSelProLastButton, &TForm1::RecoverEncryptionPage},
        {wzRecovery, &TForm1::RecoverSelectFilesPage, &TForm1::RecSelNextButton, &TForm1::StartRecoveryPage},
        {wzRecovery, &TForm1::RecoverSelectFilesPage, &TForm1::RecSelLastButton, &TForm1::RecoverSelectProfilePage},
        {wzRecovery, &TForm1::StartRecoveryPage, &TForm1::StartRecLastButton, &TForm1::RecoverSelectFilesPage},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        f->FSettings->WizardMode = k.mode;
        // ShowPage switches pages directly without the step gates, so every route can be tried
        // from a fresh window.
        f->ShowPage(f->*k.from);
        (f->*k.button)->Click();
        EXPECT_EQ(f->*k.to, f->ActionPageControl->ActivePage()) << "case " << i;
    }
}

// A step button shows its page, whose show handler lights the step and keeps the button down.
TEST(MainWindow, StepButtonLightsItsStep) {
    MainWindow w("StepButton");
    TForm1* f = w.Form;
    f->FSettings->WizardMode = wzAutomatic;
    f->ShowPage(f->ActionStartPage);
    f->AutoZVNIDButton->Click();
    EXPECT_EQ(f->ZVNIDPage, f->ActionPageControl->ActivePage());
    // The four automatic steps are indexed from zero, and ZVNID is step 1: only its light, panel
    // and pressed button may show.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(i == 1, f->AutomaticSteps[i].Light->Visible()) << i;
        EXPECT_EQ(i == 1, f->AutomaticSteps[i].Panel->Visible()) << i;
        EXPECT_EQ(i == 1, f->AutomaticSteps[i].Button->Down()) << i;
    }
    // In the recovery mode the shared encryption page is not part of the guide: nothing lights.
    f->FSettings->WizardMode = wzRecovery;
    f->ShowPage(f->RecoverEncryptionPage);
    f->ShowPage(f->EncryptionPage);
    // The light that RecoverEncryptionPage set at recovery step 2 must still show after the shared
    // page is shown in recovery mode.
    EXPECT_TRUE(f->RecoverySteps[2].Light->Visible());
}

TEST(MainWindow, StartWithFullSettingsLeavesNoPageInEditMode) {
    // StoreFullSettings runs before the window reads the area, so the window starts as a returning
    // user would see it.
    MainWindow w("FullStart", StoreFullSettings);
    TForm1* f = w.Form;
    EXPECT_EQ("alice01", f->ZVNUserNameBox->Text());
    // The echo box shows the stored modem password, so the modem page needs no retyping to be
    // complete.
    EXPECT_EQ("dialpass", f->ModemPasswordEchoBox->Text());
    EXPECT_TRUE(f->ModemRadioButton->Checked());
    // Encryption level 2 is shown as the 128-bit choice.
    EXPECT_TRUE(f->Encryption128RadioButton->Checked());
    EXPECT_FALSE(f->AnyPageInEditMode());
    // With no page in edit mode, each Next and Last button stays visible for navigation.
    for (TControl* c : std::initializer_list<TControl*>{f->ICPNextButton, f->ZVNIDNextButton, f->ZVNIDLastButton,
                                                         f->EncNextButton, f->EncLastButton, f->EditProNextButton,
                                                         f->AutoSchedLastButton})
        EXPECT_TRUE(c->Visible());
    EXPECT_TRUE(f->SpeedButtonPanel->Enabled());
    // A stored user name keeps the sign-up group hidden.
    EXPECT_FALSE(f->RegisterButton->Visible());

    // A change puts the page into its edit state and locks the navigation.
    f->ZVNUserNameBox->SetText("bob0001");
    // Typing swaps the page's Next for its OK button until the change is confirmed, and the
    // disabled page controls keep the user on the page.
    EXPECT_TRUE(f->ZVNIDOKButton->Visible());
    EXPECT_FALSE(f->ZVNIDNextButton->Visible());
    EXPECT_FALSE(f->SpeedButtonPanel->Enabled());
    EXPECT_FALSE(f->GuidePageControl->Enabled());
}

TEST(MainWindow, FirstStartShowsTheSignUpGroup) {
    MainWindow w("FreshStart");
    TForm1* f = w.Form;
    // With nothing stored, the sign-up memo, button and its four labels all show on the start
    // page.
    for (TControl* c : std::initializer_list<TControl*>{f->RegisterMemo, f->RegisterButton, f->Label133, f->Label134,
                                                         f->Label135, f->Label136})
        EXPECT_TRUE(c->Visible());
    EXPECT_FALSE(f->AnyPageInEditMode());
}

// The sign-up page is built from the host and partner code of the settings; a shell result of
// 32 or less tells the user, anything above is success.
TEST(MainWindow, SignUpOpensThePageOfTheSettings) {
    // The second case shows how the address is built: the host goes in unchanged with its port,
    // while the partner code is percent-encoded ('&' to %26, '=' to %3D, space to %20), so it
    // cannot add its own query fields. The results 32 and 33 mark the edge between a told failure
    // and success.
    struct Case {
        const char* Host;
        const char* Partner;
        INT_PTR ShellResult;
        const char* Address;
        bool Told;
    } cases[] = {
        {"signup.quorvel.test", "QVDESK", 42, "https://signup.quorvel.test/sws.asp?PTN=QVDESK&SWS=SWS", false},
        {"127.0.0.9:8080", "A&SWS=x y", 33, "https://127.0.0.9:8080/sws.asp?PTN=A%26SWS%3Dx%20y&SWS=SWS", false},
        {"127.0.0.1", "", 32, "https://127.0.0.1/sws.asp?PTN=&SWS=SWS", true},
        {"127.0.0.1", "QVDESK", SE_ERR_NOASSOC, "https://127.0.0.1/sws.asp?PTN=QVDESK&SWS=SWS", true},
    };
    MainWindow w("SignUp");
    TForm1* f = w.Form;
    std::vector<String> shown;
    // The destructor puts back the shell function and message hook that were in place, also when
    // an ASSERT below leaves the test early.
    struct Restore {
        TShellExecuteFn Shell;
        TMessageHook Hook;
        ~Restore() {
            SetShellExecute(Shell);
            SetMessageHook(Hook);
        }
    } restore{SetShellExecute(&RecordShellExecute), SetMessageHook([&](const TMessageRequest& r) {
                  shown.push_back(r.Text);
                  // Every box is answered OK, and its text is kept for the check below.
                  return static_cast<int32_t>(mrOk);
              })};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        f->FSettings->SignUpHost = c.Host;
        f->FSettings->PartnerCode = c.Partner;
        gShellResult = c.ShellResult;
        gShellCalls.clear();
        shown.clear();
        f->RegisterButton->Click();
        // Exactly one ShellExecute call per click, with the "open" verb and no parameters or
        // folder.
        ASSERT_EQ(1u, gShellCalls.size());
        EXPECT_EQ("open", gShellCalls[0].Verb);
        EXPECT_EQ(c.Address, gShellCalls[0].File);
        EXPECT_FALSE(gShellCalls[0].Parameters);
        EXPECT_FALSE(gShellCalls[0].Folder);
        EXPECT_EQ(SW_SHOWNORMAL, gShellCalls[0].Show);
        if (c.Told) {
            ASSERT_EQ(1u, shown.size());
            EXPECT_EQ("Unable to start web browser. Make sure you have it properly installed on your system.", shown[0]);
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

TEST(MainWindow, EveryPasswordEditHidesWhatIsTyped) {
    MainWindow w("Passwords");
    TForm1* f = w.Form;
    for (TEdit* e : {f->ModemPasswordBox, f->ModemPasswordEchoBox, f->ZVNPasswordBox, f->EncryptionPasswordBox,
                     f->RecoverPasswordBox})
        EXPECT_NE(0, GetWindowLongA(e->Handle(), GWL_STYLE) & ES_PASSWORD) << e->Name;
}

TEST(MainWindow, TrayIconRecordAndShellRestart) {
    MainWindow w("Tray");
    TForm1* f = w.Form;
    // The only call so far is the add made while the window was being built.
    ASSERT_EQ(1u, gTrayCalls.size());
    const TrayCall& add = gTrayCalls[0];
    EXPECT_EQ(static_cast<DWORD>(NIM_ADD), add.Message);
    // The record size is the layout up to a 64-byte tip, not sizeof(NOTIFYICONDATAA), so the
    // record matches the oldest form of the call.
    EXPECT_EQ(kTrayRecordSize, add.Size);
    EXPECT_EQ(f->Handle(), add.Window);
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), add.Flags);
    EXPECT_EQ(32944u, add.Callback);
    EXPECT_EQ("QuorvelTests", add.Tip);

    // A change of the image deletes the icon and adds it again.
    f->FRunState.ShowTray(TRAY_PROBLEM);
    ASSERT_EQ(3u, gTrayCalls.size());
    EXPECT_EQ(static_cast<DWORD>(NIM_DELETE), gTrayCalls[1].Message);
    EXPECT_EQ(kTrayRecordSize, gTrayCalls[1].Size);
    EXPECT_EQ(f->Handle(), gTrayCalls[1].Window);
    EXPECT_EQ(static_cast<DWORD>(NIM_ADD), gTrayCalls[2].Message);

    // A restarted shell has forgotten the icon: it is only added again, with the image it showed.
    gTrayCalls.clear();
    // TaskbarCreated is the registered message the shell broadcasts when it starts again; the
    // window must answer with a single add and no delete.
    SendMessageA(f->Handle(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    ASSERT_EQ(1u, gTrayCalls.size());
    EXPECT_EQ(static_cast<DWORD>(NIM_ADD), gTrayCalls[0].Message);
    EXPECT_EQ(f->Handle(), gTrayCalls[0].Window);
    // The image after the re-add is the problem image set before, not the default one.
    EXPECT_EQ(TRAY_PROBLEM, f->FRunState.TrayImage());
}

TEST(MainWindow, SessionEndsOnlyWhenWindowsReallyEndsIt) {
    MainWindow w("EndSession");
    TForm1* f = w.Form;
    // The area starts without the TacMag value, so its presence later shows the session end wrote
    // settings.
    ScratchRegistry::Value before = w.Area().Read("General", "TacMag");
    EXPECT_FALSE(before.Exists);
    gTrayCalls.clear();

    // An end-session without a prior query must change nothing.
    SendMessageA(f->Handle(), WM_ENDSESSION, TRUE, 0);  // no question came first
    EXPECT_TRUE(gTrayCalls.empty());
    // The window agrees to the query by returning 1.
    EXPECT_EQ(1, SendMessageA(f->Handle(), WM_QUERYENDSESSION, 0, 0));
    // After a query, an end-session with FALSE means the session goes on, so the icon stays and
    // nothing is written.
    SendMessageA(f->Handle(), WM_ENDSESSION, FALSE, 0);  // another program refused
    EXPECT_TRUE(gTrayCalls.empty());
    EXPECT_FALSE(w.Area().Read("General", "TacMag").Exists);

    // Only a query followed by an end-session with TRUE removes the icon and writes the settings
    // before the handler returns.
    EXPECT_EQ(1, SendMessageA(f->Handle(), WM_QUERYENDSESSION, 0, 0));
    SendMessageA(f->Handle(), WM_ENDSESSION, TRUE, 0);
    ASSERT_EQ(1u, gTrayCalls.size());
    EXPECT_EQ(static_cast<DWORD>(NIM_DELETE), gTrayCalls[0].Message);
    EXPECT_TRUE(w.Area().Read("General", "TacMag").Exists) << "settings written inside the handler";
}

TEST(MainWindow, ExitIsRefusedWhileARunIsActive) {
    MainWindow w("ExitBusy");
    TForm1* f = w.Form;
    std::vector<String> shown;
    {
        guitest::BoxRecorder boxes;
        // The guard marks a manual run as active for this block only; the exit handler is called
        // while it lives.
        TRunGuard run(f->FRunState, TRunKind::Manual);
        f->ExitZVNClick(nullptr);
        // Copied out before the recorder is destroyed at the end of the block.
        shown = boxes.Shown;
    }
    ASSERT_EQ(1u, shown.size());
    EXPECT_NE(String::npos, shown[0].find("session is running"));
    // The refusal leaves the application running.
    EXPECT_FALSE(Application->Terminated());
}

using guitest::Above;

// A box of the open window waits for its answer while the user opens the tray menu and closes
// it again: the box stays in front of the window it holds, where it can still be answered.
TEST(MainWindow, ABoxStaysInFrontWhenTheTrayMenuOpens) {
    // Guards against a hang if a box or menu never closes.
    guitest::StartWatchdog(120);
    MainWindow w("BoxInFront");
    TForm1* f = w.Form;
    // Boxes are shown as real windows here, since their place in the z-order is what the test
    // checks.
    guitest::RealBoxes real;
    // A left click on the tray icon shows the main window.
    SendMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_LBUTTONUP);
    ASSERT_TRUE(f->Visible());
    bool menuClosed = false, inFrontBefore = false, inFrontAfter = false;
    // Runs later from inside ShowMessage's own message loop, while the box is up and waiting.
    guitest::Later([&] {
        HWND box = nullptr;
        // If no box appears, the callback gives up with the flags still false, and the
        // expectations below fail instead of hanging.
        if (!guitest::PumpUntil([&] { return (box = guitest::VisibleBox()) != nullptr; })) return;
        inFrontBefore = Above(box, f->Handle());
        // The menu's own loop runs the timer that closes it.
        guitest::Later([&] {
            EndMenu();
            menuClosed = true;
        });
        // A right-button-up on the tray icon opens the tray menu, whose handler blocks until
        // EndMenu.
        PostMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
        guitest::PumpUntil([&] { return menuClosed; });
        // The tray handler returns once the menu has closed.
        bool handled = false;
        // Queued after the menu has closed, this runs only once the tray handler has returned to
        // the pump.
        guitest::Later([&] { handled = true; });
        guitest::PumpUntil([&] { return handled; });
        inFrontAfter = Above(box, f->Handle());
        // Enter answers the box, which ends the ShowMessage call below and lets the test go on.
        guitest::PostKey(box, VK_RETURN);
    });
    ShowMessage("Held in front");
    EXPECT_TRUE(menuClosed);
    EXPECT_TRUE(inFrontBefore);
    EXPECT_TRUE(inFrontAfter) << "the tray menu sent the box behind the main window";
    f->Hide();
}

// With a box open over the window, the tray's left click and its menu's first item bring that
// box forward and leave the page the box was asked from as it was.
TEST(MainWindow, TheTraysLeftClickBringsAnOpenBoxForward) {
    guitest::StartWatchdog(120);
    MainWindow w("LeftClickBox");
    TForm1* f = w.Form;
    guitest::RealBoxes real;
    const struct {
        const char* what;
        std::function<void()> send;
    } cases[] = {
        {"left click", [f] { PostMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_LBUTTONUP); }},
        {"the menu's first item", [f] { PostMessageA(f->Handle(), WM_COMMAND, f->OpenZVN->Command(), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round shows the window again, since the second case may leave it in another state.
        SendMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_LBUTTONUP);
        // The backup guide opens on a page past ActionStartPage; the ASSERT makes sure a move back
        // to the start page would be seen.
        f->BackupSpeedButtonClick(nullptr);
        TTabSheet* const page = f->ActionPageControl->ActivePage();
        ASSERT_NE(page, f->ActionStartPage);
        bool inFront = false, sent = false;
        guitest::Later([&] {
            HWND box = nullptr;
            if (!guitest::PumpUntil([&] { return (box = guitest::VisibleBox()) != nullptr; })) return;
            // The tray left click or the menu's first-item command is posted while the box is
            // still up.
            c.send();
            bool handled = false;
            guitest::Later([&] { handled = true; });
            guitest::PumpUntil([&] { return handled; });
            sent = true;
            inFront = Above(box, f->Handle());
            guitest::PostKey(box, VK_RETURN);
        });
        // Blocks until the callback above answers the box with Enter.
        ShowMessage("Unable to open profile Gone");
        EXPECT_TRUE(sent);
        EXPECT_TRUE(inFront) << "the box stays in front";
        EXPECT_EQ(f->ActionPageControl->ActivePage(), page) << "and the page it was asked from stays";
    }
    f->Hide();
}

TEST(MainWindow, TooLongPasswordIsToldNotThrown) {
    MainWindow w("LongPassword");
    TForm1* f = w.Form;
    guitest::BoxRecorder boxes;
    // 40 characters is taken here as too long to store, so the store should fail.
    f->FSettings->EncryptionPassword = String(40, 'x');
    f->FSettings->SettingsChanged = true;
    // The failure is reported in one box instead of an exception leaving UpdateStepAvailability.
    EXPECT_NO_THROW(f->UpdateStepAvailability());
    EXPECT_EQ(1u, boxes.Shown.size());
    // The failed store leaves the change flag set.
    EXPECT_TRUE(f->FSettings->SettingsChanged) << "not stored, so still to be written";
    // Put back to a normal-length password before the window is torn down.
    f->FSettings->EncryptionPassword = "cipher99";
}

// "X" hides the window and forgets the recovery password and both profile names; with them
// gone the later steps close again.
TEST(MainWindow, CloseButtonForgetsTheRunDetails) {
    // The full settings, but without the modem and with encryption level 0, so the connection and
    // backup encryption gates need nothing typed.
    MainWindow w("CloseButton", [](GlobalVariables& g) {
        StoreFullSettings(g);
        g.UseModem = false;
        g.EncryptionLevel = 0;
    });
    TForm1* f = w.Form;
    // The window must be showing for the close button to hide it.
    SendMessageA(f->Handle(), WM_TRAYNOTIFY, 0, WM_LBUTTONUP);
    ASSERT_TRUE(f->Visible());
    f->BackupSpeedButton->Click();
    // Each value is set in both the box and the setting, since the later gates read the setting.
    f->CurrentProfileBox->SetText("Work");
    f->FSettings->CurrentProfile = "Work";
    f->RecCurrentProfileBox->SetText("Work");
    f->FSettings->RecoveryProfile = "Work";
    f->RecoverPasswordBox->SetText("cipher99");
    f->FSettings->RecoveryEncryptionPassword = "cipher99";
    f->UpdateStepAvailability();
    // Confirms the profile gate was open before the close, so the check after it shows the gate
    // closing again.
    ASSERT_TRUE(f->BUEditProfileButton->Enabled());

    // Closing hides the window and goes back to the start page, with no mode button left pressed.
    f->ExitSpeedButton->Click();
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(f->ActionStartPage, f->ActionPageControl->ActivePage());
    EXPECT_EQ(f->StartTabSheet, f->GuidePageControl->ActivePage());
    EXPECT_FALSE(f->BackupSpeedButton->Down());
    EXPECT_FALSE(f->RecoverSpeedButton->Down());
    EXPECT_FALSE(f->AutomaticSpeedButton->Down());
    EXPECT_EQ("", f->RecoverPasswordBox->Text());
    EXPECT_EQ("", f->FSettings->RecoveryEncryptionPassword);
    EXPECT_EQ("", f->FSettings->RecoveryProfile);
    EXPECT_EQ("", f->FSettings->CurrentProfile);
    EXPECT_FALSE(f->BUEditProfileButton->Enabled());
    EXPECT_FALSE(f->BUStartBackupButton->Enabled());
    // The recovery encryption gate shuts again because the recovery password has been cleared.
    EXPECT_FALSE(f->RecoverSelectProfileButton->Enabled()) << "128-bit recovery level without a password";
    EXPECT_FALSE(f->AnyPageInEditMode());
    // Close resets pages and run details but keeps WizardMode as the backup guide left it.
    EXPECT_EQ(wzBackup, f->FSettings->WizardMode) << "the mode stays as it was";
}

// A new user clicks into the sign-up text and presses Escape, then Tab: the start page and
// everything on it stay, and Tab leaves the text for the next control.
TEST(MainWindow, EscapeAndTabInTheSignUpTextLeaveTheStartPageWhole) {
    guitest::StartWatchdog(120);
    MainWindow w("EscapeInMemo");
    TForm1* f = w.Form;
    // Shows the window on the start page as a first start, where the sign-up memo is shown.
    f->OpenZVNClick(nullptr);
    ASSERT_TRUE(f->RegisterMemo->Showing());
    HWND page = f->ActionStartPage->Handle(), memo = f->RegisterMemo->Handle();
    // A posted button-down and button-up put the focus into the memo as a real click would.
    PostMessageA(memo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageA(memo, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    // A bounded wait for the focus; the ASSERT after it stops the test if the memo never got it.
    guitest::PumpUntil([&] { return guitest::FocusIn(f) == memo; }, 2000);
    ASSERT_EQ(guitest::FocusIn(f), memo);
    guitest::PostKey(memo, VK_ESCAPE);
    // The predicate never holds, so this just lets the Escape key and anything it sets off run for
    // a short while.
    guitest::PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(IsWindow(page) && IsWindowVisible(page)) << "the start page is still there";
    EXPECT_TRUE(IsWindow(memo) && IsWindowVisible(memo));
    EXPECT_TRUE(f->Showing());
    guitest::PostKey(memo, VK_TAB);
    // Tab must move focus out of the memo to another control of the same window, checked with
    // IsChild below.
    guitest::PumpUntil([&] { return guitest::FocusIn(f) != memo; }, 1000);
    EXPECT_NE(guitest::FocusIn(f), memo) << "Tab moves on";
    EXPECT_TRUE(IsChild(f->Handle(), guitest::FocusIn(f)));
    // Hides the window again so the next test starts without it showing.
    f->ExitSpeedButtonClick(nullptr);
}

