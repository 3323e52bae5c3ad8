#include "ui/MainForm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "model/SynchronizeFilterDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/WindowsSessionEnd.h"
#include "ui/ProfileEditDlg.h"

TForm1* Form1 = nullptr;

namespace {
TShellNotifyFn gShellNotify = &Shell_NotifyIconA;
TShellExecuteFn gShellExecute = &ShellExecuteA;
TSettingsFactory gSettingsFactory;

// A query value with every character but the unreserved ones escaped, so a partner code
// cannot add or cut query keys.
String QueryValue(const String& text) {
    static const char hex[] = "0123456789ABCDEF";
    String out;
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

const char kWaitForTheRun[] = "A backup or recovery session is running. Please wait until it has finished.";
const char kExitAfterTheRun[] = "A backup or recovery session is running. Please exit after it has finished.";

String SignUpPageAddress(const GlobalVariables& settings) {
    return ServicePageAddress(settings, "sws.asp") + "?PTN=" + QueryValue(settings.PartnerCode) + "&SWS=SWS";
}

}  // namespace

TShellNotifyFn SetShellNotify(TShellNotifyFn fn) {
    TShellNotifyFn old = gShellNotify;
    gShellNotify = fn ? fn : &Shell_NotifyIconA;
    return old;
}

TShellExecuteFn SetShellExecute(TShellExecuteFn fn) {
    TShellExecuteFn old = gShellExecute;
    gShellExecute = fn ? fn : &ShellExecuteA;
    return old;
}

String ServicePageAddress(const GlobalVariables& settings, const String& page) {
    return "https://" + settings.SignUpHost + "/" + page;
}

bool OpenWebPage(const String& address) {
    HINSTANCE r = gShellExecute(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(r) > 32;
}

TSettingsFactory SetSettingsFactory(TSettingsFactory factory) {
    TSettingsFactory old = std::move(gSettingsFactory);
    gSettingsFactory = std::move(factory);
    return old;
}

TForm1::TForm1(TComponent* owner) : TForm(owner) {
    SetBorderStyle(bsSingle);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    BuildTopPanel();
    BuildGuides();
    BuildActionPages();
    BuildTray();
    BindGuideSteps();
    BindSettingsPages();
    BuildRunControl();
    AutoBUTimer = new TTimer(this);
    AutoBUTimer->SetInterval(5000);
    BuildSchedulePage();
    OnResize = Bind(this, &TForm1::FormResize);
    OnCreate = Bind(this, &TForm1::FormCreate);
    OnClose = Bind(this, &TForm1::FormClose);
    OnDestroy = Bind(this, &TForm1::FormDestroy);
    FTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");
}

TForm1::~TForm1() = default;

// ---- start-up and shell ----------------------------------------------------------

void TForm1::FormCreate(TObject*) {
    FSettings = gSettingsFactory ? gSettingsFactory() : new GlobalVariables();
    FRunState.Attach(*AutoBUTimer, *FSettings, Handle());
    FRunState.OnRunEnded = [this] {
        if (FEndAfterRun) Close();
    };
    const String& pn = FSettings->ProductName;
    SetCaption(pn);
    NetSpeedButton->SetCaption(pn + " Online");
    OpenZVN->Caption = pn;
    FRunState.AddTray();
    LayOutWindow();
    PlaceStepPanels();
    IntroLogoImage->Show();
    SetProductCaptions();

    // The module's own path: the command line may name the program any way it likes.
    String folder = GetProgramFolder();
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    FProgramFolder = folder;
    FSettings->ProgramFolder = folder;

    FSettings->ReadSettings();
    FSettings->ScanProfiles();

    FillConnectionPage();

    ZVNUserNameBox->SetText(FSettings->UserName);
    if (FSettings->UserName.empty()) {
        for (TControl* c : std::initializer_list<TControl*>{RegisterMemo, Label133, Label134, Label135, Label136,
                                                             RegisterButton})
            c->Show();
    }
    ZVNPasswordBox->SetText(FSettings->AccountPassword);
    PrimaryCheckBox->SetChecked(FSettings->MasterAccount);

    FillEncryptionPage();

    // Filling the boxes ran their change handlers; the pages hold no edits yet.
    UnlockNavigation();
    SetConnectionEditMode(false);
    SetAccountEditMode(false);
    SetEncryptionEditMode(false);
    SetEditProfileEditMode(false);
    SetScheduleEditMode(false);

    PlaceStepButtons();
    FRunState.FollowSchedule();
    FFilterList.LoadMasterList();
    FCurrentProfile = &FBackupProfile;
    FCDRecoverOpen = false;
    FLogViewerOpen = false;
    ShowRecoveryChoice();
}

void TForm1::FormClose(TObject*, TCloseAction& action) {
    // Asked of the program (the tray's Exit, a close from outside): a run keeps what it
    // borrowed until its end, and the program ends after it. The end of the Windows session
    // has cut its run short already.
    if (FBusy && !FSessionEnding) {
        FEndAfterRun = true;
        action = caNone;
        return;
    }
    if (FClosedFromOutside && ProfEditDlg) ProfEditDlg->EndWithoutFarewell();
    StopForProgramEnd();
}

void TForm1::CloseAskedFromOutside() {
    FClosedFromOutside = true;
    Close();
}

void TForm1::StopForProgramEnd() {
    // Nothing may start while the forms are freed: their boxes' loops still serve the timer.
    FRunState.EndProgram();
    if (FSettings) FSettings->ForgetDueSessions();
}

void TForm1::FormDestroy(TObject*) {
    StopForProgramEnd();
    FRunState.RemoveTray();
    if (FSettings) WriteSettingsOrTell();
    delete FSettings;
    FSettings = nullptr;
    SetWindowState(wsMinimized);
}

bool TForm1::WriteSettingsOrTell() {
    try {
        FSettings->WriteSettings();
        return true;
    } catch (const Exception& e) {
        ShowMessage(e.Message());
        return false;
    }
}

void TForm1::AddTrayIcon(int image) {
    NOTIFYICONDATAA data;
    std::memset(&data, 0, sizeof data);
    // The first version of the record, whose size depends on the pointer size of the build.
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = Handle();
    data.uID = 0;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    HICON icon = IconList->GetIcon(image);
    data.hIcon = icon;
    const String tip = FSettings ? FSettings->ProductName : String("Quorvel");
    std::strncpy(data.szTip, tip.c_str(), sizeof data.szTip - 1);
    gShellNotify(NIM_ADD, &data);
    if (icon) DestroyIcon(icon);
}

void TForm1::RemoveTrayIcon() {
    NOTIFYICONDATAA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = Handle();
    gShellNotify(NIM_DELETE, &data);
}

void TForm1::Dispatch(TMessage& msg) {
    switch (msg.Msg) {
        case WM_QUERYENDSESSION: WMQueryEndSession(msg); return;
        case WM_ENDSESSION: WMEndSession(msg); return;
        case WM_TRAYNOTIFY: WMTrayIcon(msg); return;
        case WM_RUNAUTOBACKUP: RunAutomaticBackup(); return;
        case WM_CLOSE:
            // Alt+F4 and a close asked from outside hide the window as "X" does; only the tray's
            // Exit and the end of the Windows session end the program. Not under the box or
            // modal window that holds this one, whose caller goes on with the page afterwards.
            if (Showing() && IsWindowEnabled(Handle())) ExitSpeedButtonClick(nullptr);
            msg.Result = 0;
            return;
        default: break;
    }
    if (FTaskbarCreated != 0 && msg.Msg == FTaskbarCreated) {
        // The shell restarted and forgot every icon: there is nothing to delete.
        FRunState.AddTray();
        msg.Result = 0;
        return;
    }
    TForm::Dispatch(msg);
}

void TForm1::WMQueryEndSession(TMessage& msg) { msg.Result = WindowsSessionEnd::Agree(); }

void TForm1::WMEndSession(TMessage& msg) {
    msg.Result = 0;
    // Without the program's agreement first, or called off: nothing ends.
    if (!WindowsSessionEnd::Ends(msg.WParam)) return;
    FSessionEnding = true;
    // Windows tells every window in an order of its own and may end the process as soon as
    // this returns: the program's other windows are told here first (a running session ends as
    // its Abort would end it, with what it sent recorded; the profile editor will say no
    // farewell), then everything is stored.
    TellOtherWindowsTheSessionEnds();
    StopForProgramEnd();
    FRunState.RemoveTray();
    if (FSettings) WriteSettingsOrTell();
    Close();
}

namespace {
BOOL CALLBACK CollectWindow(HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}
}  // namespace

void TForm1::TellOtherWindowsTheSessionEnds() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND h : windows)
        if (h != Handle() && IsWindow(h)) SendMessageA(h, WM_ENDSESSION, TRUE, 0);
}

void TForm1::ReturnToStartPage() {
    Show();
    ShowPage(AutoSchedulePage);
    GuidePageControl->SetActivePage(AutomaticTabSheet);
    ShowPage(ActionStartPage);
    GuidePageControl->SetActivePage(StartTabSheet);
    PlaceStepPanels();
}

namespace {
struct THolderSearch {
    HWND main;
    HWND found;
};
BOOL CALLBACK FindHolder(HWND h, LPARAM p) {
    auto* search = reinterpret_cast<THolderSearch*>(p);
    if (h == search->main || !IsWindowVisible(h) || !IsWindowEnabled(h)) return TRUE;
    search->found = h;
    return FALSE;
}
}  // namespace

HWND TForm1::WindowHoldingMain() {
    // A modal window disables the others, a box its owner: the one left enabled is answered.
    if (IsWindowEnabled(Handle())) return nullptr;
    THolderSearch search{Handle(), nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindHolder, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool TForm1::RunWindowToFront() {
    if (!FBusy) return false;
    // The run owns the profiles, the lists, the queue and the connection: the main window
    // waits, and its session window is the one the user meets.
    if (HWND session = FRunState.SessionWindow()) SetForegroundWindow(session);
    // A refusal waiting for its answer stays the window the user meets.
    NoticeToFront();
    return true;
}

bool TForm1::HolderToFront() {
    const HWND holder = WindowHoldingMain();
    if (!holder) return false;
    SetForegroundWindow(holder);
    return true;
}

bool TForm1::RefusedDuringARun(const char* text) {
    if (!FBusy) return false;
    RunWindowToFront();
    // A box of its own thread: a modal one here would hold up the run it waits for.
    ShowNotice(text ? text : kWaitForTheRun, ApplicationTitle());
    return true;
}

void TForm1::WMTrayIcon(TMessage& msg) {
    switch (static_cast<UINT>(msg.LParam)) {
        case WM_LBUTTONUP:
            OpenZVNClick(nullptr);   // the left click is the menu's first item
            return;
        case WM_RBUTTONUP: {
            POINT p;
            if (!GetCursorPos(&p)) return;
            IconPopupMenu->PopupComponent = this;
            // A box or a modal window that holds the main window stays in front of it: the
            // menu takes the foreground from that window and gives it back to it.
            const HWND holder = WindowHoldingMain();
            SetForegroundWindow(holder ? holder : Handle());
            IconPopupMenu->Popup(p.x, p.y);
            if (holder && IsWindow(holder)) SetForegroundWindow(holder);
            if (FCDRecoverOpen && FCDRecoverWnd) SetForegroundWindow(FCDRecoverWnd);
            if (FLogViewerOpen && FLogViewerWnd) SetForegroundWindow(FLogViewerWnd);
            RunWindowToFront();
            return;
        }
        default: return;
    }
}

void TForm1::OpenZVNClick(TObject*) {
    if (FLogViewerOpen || FCDRecoverOpen || RunWindowToFront() || HolderToFront()) return;
    ReturnToStartPage();
}

void TForm1::ExitZVNClick(TObject*) {
    // The run borrows the settings, the profiles and the filter list.
    if (RefusedDuringARun(kExitAfterTheRun)) return;
    Close();
    Application->Terminate();
}

void TForm1::ExitSpeedButtonClick(TObject*) {
    if (FBusy) return;   // the run holds the documents this clears
    Hide();
    ExitSpeedButton->SetDown(false);
    ShowPage(ActionStartPage);
    GuidePageControl->SetActivePage(StartTabSheet);
    BackupSpeedButton->ReleaseGroup();
    WriteSettingsOrTell();
    RecoverPasswordBox->SetText("");
    FSettings->RecoveryEncryptionPassword = "";
    SetRecEncryptionEditMode(false);
    RecCurrentProfileBox->SetText("");
    FSettings->RecoveryProfile = "";
    CurrentProfileBox->SetText("");
    FSettings->CurrentProfile = "";
    ReloadBackupProfile(false);  // no name, no document; unlocks the navigation too
    UpdateStepAvailability();
}

void TForm1::MinimizeSpeedButtonClick(TObject*) { Application->Minimize(); }

void TForm1::RegisterButtonClick(TObject*) {
    if (!OpenWebPage(SignUpPageAddress(*FSettings)))
        ShowMessage("Unable to start web browser. Make sure you have it properly installed on your system.");
}

// ---- wizard ------------------------------------------------------------------------

void TForm1::BackupSpeedButtonClick(TObject*) {
    // The name the profile was chosen under, not whatever the profile box shows now: a run
    // stores the document under that name.
    if (!FSettings->CurrentProfile.empty()) ReloadBackupProfile(false);
    FSettings->WizardMode = wzBackup;
    GuidePageControl->SetActivePage(BackupTabSheet);
    OpenBackupGuide();
}

void TForm1::RecoverSpeedButtonClick(TObject*) {
    FSettings->WizardMode = wzRecovery;
    GuidePageControl->SetActivePage(RecoverTabSheet);
    OpenRecoveryGuide();
}

void TForm1::AutomaticSpeedButtonClick(TObject*) {
    FSettings->WizardMode = wzAutomatic;
    GuidePageControl->SetActivePage(AutomaticTabSheet);
    OpenAutomaticGuide();
}

void TForm1::OpenBackupGuide() {
    UpdateStepAvailability();
    GoToNextBackupStep();
}
void TForm1::OpenRecoveryGuide() {
    UpdateStepAvailability();
    GoToNextRecoveryStep();
}
void TForm1::OpenAutomaticGuide() {
    UpdateStepAvailability();
    GoToNextAutomaticStep();
}

void TForm1::AvailableProfilesListBoxClick(TObject*) {
    const int i = AvailableProfilesListBox->ItemIndex();
    if (i >= 0) CurrentProfileBox->SetText(AvailableProfilesListBox->Item(i));
}

static void SetEditButtons(bool on, std::initializer_list<TControl*> navigation,
                           std::initializer_list<TControl*> saveCancel) {
    for (TControl* c : navigation) c->SetVisible(!on);
    for (TControl* c : saveCancel) c->SetVisible(on);
}

void TForm1::SetConnectionEditMode(bool on) { SetEditButtons(on, {ICPNextButton}, {ICPOKButton, ICPCancelButton}); }
void TForm1::SetAccountEditMode(bool on) {
    SetEditButtons(on, {ZVNIDNextButton, ZVNIDLastButton}, {ZVNIDOKButton, ZVNIDCancelButton});
}
void TForm1::SetEncryptionEditMode(bool on) {
    SetEditButtons(on, {EncNextButton, EncLastButton}, {EncOKButton, EncCancelButton});
}
void TForm1::SetRecEncryptionEditMode(bool on) {
    SetEditButtons(on, {RecEncNextButton, RecEncLastButton}, {RecEncOKButton, RecEncCancelButton});
}
void TForm1::SetEditProfileEditMode(bool on) {
    SetEditButtons(on, {EditProNextButton, EditProLastButton}, {EditProOKButton, EditProCancelButton});
    EditProfileButton->SetEnabled(!on);
}
void TForm1::SetScheduleEditMode(bool on) {
    SetEditButtons(on, {AutoSchedLastButton}, {AutoSchedOKButton, AutoSchedCancelButton});
}

void TForm1::LockNavigation() {
    SpeedButtonPanel->SetEnabled(false);
    GuidePageControl->SetEnabled(false);
}
void TForm1::UnlockNavigation() {
    SpeedButtonPanel->SetEnabled(true);
    GuidePageControl->SetEnabled(true);
}

bool TForm1::AnyPageInEditMode() const {
    for (TControl* c : {ICPOKButton, ZVNIDOKButton, EncOKButton, EditProOKButton, RecEncOKButton, AutoSchedOKButton})
        if (c->Visible()) return true;
    return !SpeedButtonPanel->Enabled() || !GuidePageControl->Enabled();
}
