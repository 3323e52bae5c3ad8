// The main window: a guided wizard over two stacked page controls, the tray icon and its menu.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <functional>

#include "model/SynchronizeFilterDlgUnit.h"
#include "model/backup.h"
#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/Menus.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"
#include "platform/UpDown.h"
#include "ui/GuideSteps.h"
#include "ui/RecoveryChoice.h"
#include "ui/RunState.h"

class GlobalVariables;
class CBuProfile;
class CBuFiltList;

enum TWizardMode { wzBackup = 0, wzRecovery = 1, wzAutomatic = 2, wzNone = 10 };

constexpr UINT WM_TRAYNOTIFY = WM_APP + 0xB0;
constexpr UINT WM_RUNAUTOBACKUP = WM_APP + 0xB2;

// The shell call behind the tray icon; tests put their own in its place.
using TShellNotifyFn = BOOL(WINAPI*)(DWORD message, NOTIFYICONDATAA* data);
TShellNotifyFn SetShellNotify(TShellNotifyFn fn);

// The shell call that opens the sign-up page; tests put their own in its place.
using TShellExecuteFn = HINSTANCE(WINAPI*)(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                          LPCSTR folder, INT show);
TShellExecuteFn SetShellExecute(TShellExecuteFn fn);
// A page of the service's web site: its host is a setting of the build.
String ServicePageAddress(const GlobalVariables& settings, const String& page);
// Opens a web page with the shell; false when the shell reports failure.
bool OpenWebPage(const String& address);

// Makes the settings object of FormCreate (by default a plain GlobalVariables); tests point
// it at a registry area of their own.
using TSettingsFactory = std::function<GlobalVariables*()>;
TSettingsFactory SetSettingsFactory(TSettingsFactory factory);

// One step of a guide: its button, the light beside it and the panel that explains it.
struct TGuideStep {
    TSpeedButton* Button = nullptr;
    TImage* Light = nullptr;
    TPanel* Panel = nullptr;
};

// Asks for a changed password once more; true when the second typing matches. Tests put their
// own in place of the re-entry dialog.
using TConfirmPasswordFn = std::function<bool(const String& password)>;
TConfirmPasswordFn SetConfirmPassword(TConfirmPasswordFn fn);

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* owner);
    ~TForm1() override;
    void Dispatch(TMessage& msg) override;

    // ---- components ----
    TPanel* SpeedButtonPanel;
    TSpeedButton* BackupSpeedButton;
    TSpeedButton* RecoverSpeedButton;
    TSpeedButton* AutomaticSpeedButton;
    TSpeedButton* NetSpeedButton;
    TSpeedButton* AboutSpeedButton;
    TSpeedButton* MinimizeSpeedButton;
    TSpeedButton* ExitSpeedButton;
    TPanel* TopSplitterPanel;
    TPanel* GuidePagePanel;
    TPageControl* GuidePageControl;
    TPanel* BottomSplitterPanel;
    TPanel* ActionPagePanel;
    TPageControl* ActionPageControl;

    TTabSheet* BackupTabSheet;
    TTabSheet* RecoverTabSheet;
    TTabSheet* AutomaticTabSheet;
    TTabSheet* StartTabSheet;
    TImage* IntroLogoImage;
    TImage* IntroLogoImage2;
    TImage* StartArrows[3];
    TLabel* StartLabels[3];
    TPanel* BUControlPanel;
    TPanel* RecoverControlPanel;
    TPanel* AutoControlPanel;
    TGuideStep BackupSteps[kBackupStepCount];
    TGuideStep RecoverySteps[kRecoveryStepCount];
    TGuideStep AutomaticSteps[kAutomaticStepCount];
    TSpeedButton *BUConfigICButton, *BUZVNIDButton, *BUEncryptionButton, *BUSelectProfileButton,
        *BUEditProfileButton, *BUStartBackupButton;
    TSpeedButton *RecoverConfigICButton, *RecoverZVNIDButton, *RecoverEncryptionButton,
        *RecoverSelectProfileButton, *RecoverSelectFilesButton, *RecoverStartRecoveryButton;
    TSpeedButton *AutoConfigICButton, *AutoZVNIDButton, *AutoEncryptionButton, *AutoSetScheduleButton;
    // Guide panel lines that carry the product name.
    TLabel *Label15, *Label62, *Label96, *Label87, *Label99, *Label103, *Label88, *Label100, *Label104,
        *Label38, *Label68, *Label131, *Label132, *Label111;

    TTabSheet *ActionStartPage, *InternetConnectPage, *ZVNIDPage, *EncryptionPage, *SelectProfilePage,
        *EditProfilePage, *StartBackupPage, *AutoSchedulePage, *RecoverEncryptionPage,
        *RecoverSelectProfilePage, *RecoverSelectFilesPage, *StartRecoveryPage;

    TLabel* WelcomeLabel;
    TMemo* RegisterMemo;
    TButton* RegisterButton;
    TLabel *Label133, *Label134, *Label135, *Label136;

    TRadioButton *ModemRadioButton, *LanRadioButton;
    TButton *ModemConfigButton, *ProxyConfigButton;
    TGroupBox* GroupBox1;
    TLabel *ModemNameLabel, *ModemPhoneNumberLabel, *ModemPasswordLabel, *ModemPasswordEchoLabel;
    TEdit *ModemNameBox, *ModemPhoneNumberBox, *ModemPasswordBox, *ModemPasswordEchoBox;
    TCheckBox* PassiveBox;
    TEdit *ZVNUserNameBox, *ZVNPasswordBox;
    TCheckBox* PrimaryCheckBox;
    TRadioButton *EncryptionNoneRadioButton, *Encryption128RadioButton, *Encryption56RadioButton;
    TEdit* EncryptionPasswordBox;
    TRadioButton *RecoverNoneRadioButton, *Recover128RadioButton, *Recover56RadioButton;
    TEdit* RecoverPasswordBox;
    TEdit* CurrentProfileBox;
    TListBox* AvailableProfilesListBox;
    TButton* EditProfileButton;
    TPanel* PausePanel;
    TEdit* RecCurrentProfileBox;

    TButton *ICPNextButton, *ZVNIDNextButton, *EncNextButton, *SelProNextButton, *EditProNextButton,
        *RecEncNextButton, *RecSelProNextButton, *RecSelNextButton;
    TButton *ZVNIDLastButton, *EncLastButton, *SelProLastButton, *EditProLastButton, *StartBULastButton,
        *RecEncLastButton, *RecSelProLastButton, *RecSelLastButton, *StartRecLastButton,
        *AutoSchedLastButton;
    TButton *ICPOKButton, *ICPCancelButton, *ZVNIDOKButton, *ZVNIDCancelButton, *EncOKButton,
        *EncCancelButton, *EditProOKButton, *EditProCancelButton, *RecEncOKButton, *RecEncCancelButton,
        *AutoSchedOKButton, *AutoSchedCancelButton;

    TImageList* IconList;
    TImageList* GuideImages;  // 0 the step light, 1 the start arrow
    TPopupMenu* IconPopupMenu;
    TMenuItem *OpenZVN, *CDRecover, *ViewLogFile, *ExitZVN;
    TTimer* AutoBUTimer;

    // ---- members ----
    // Every change of the busy flag, of the schedule timer around a run and of the tray image.
    TRunState FRunState{[this](int image) { AddTrayIcon(image); }, [this] { RemoveTrayIcon(); }};
    const bool& FBusy = FRunState.BusyFlag();
    int FBackupStep = 1, FRecoveryStep = 1, FAutomaticStep = 1;
    // The Windows session ends: the program agreed to the end and was told it comes.
    bool FSessionEnding = false;
    // A close asked of the program while a run lasted: it ends when the run has ended.
    bool FEndAfterRun = false;
    // The close was asked from outside: no one is there to answer a box as the program ends.
    bool FClosedFromOutside = false;
    bool FCDRecoverOpen = false;
    bool FLogViewerOpen = false;
    HWND FCDRecoverWnd = nullptr;
    HWND FLogViewerWnd = nullptr;
    GlobalVariables* FSettings = nullptr;
    CBuProfile* FCurrentProfile = nullptr;
    CBuProfile FBackupProfile;
    CBuFiltList FFilterList;
    // What the user answered to the filter question: a profile read again is not asked again.
    TFilterAnswers FFilterAnswers;
    TRecoveryChoice FRecoveryChoice;
    const CBuFileList* const FRecoverySelection = &FRecoveryChoice.Versions();
    CBuProfile FRecoveryProfile;
    String FProgramFolder;

    // ---- start-up and shell (MainForm.cpp) ----
    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    // taskkill without /f: the program ends as the tray's Exit ends it, but says no farewell.
    void CloseAskedFromOutside() override;
    void FormDestroy(TObject* Sender);
    // The program ends: the schedule stops and any due session is dropped, before anything is freed.
    void StopForProgramEnd();
    // The shell calls behind FRunState's tray image; nothing else calls them.
    void AddTrayIcon(int image);
    void RemoveTrayIcon();
    void WMTrayIcon(TMessage& msg);
    void WMQueryEndSession(TMessage& msg);
    void WMEndSession(TMessage& msg);
    // Sends the end of the Windows session to every other window of the program.
    void TellOtherWindowsTheSessionEnds();
    // The box or modal window the user answers while the main window waits for it, or null.
    HWND WindowHoldingMain();
    // While a run is active: brings its session window to the front, true. False otherwise.
    bool RunWindowToFront();
    // While a box or modal window holds the main window: brings it forward, true.
    bool HolderToFront();
    // While a run is active: brings its window forward and says so in a box that does not hold
    // the run up, true.
    bool RefusedDuringARun(const char* text = nullptr);   // null: "... Please wait until it has finished."
    void OpenZVNClick(TObject* Sender);
    void ExitZVNClick(TObject* Sender);
    void ExitSpeedButtonClick(TObject* Sender);
    void MinimizeSpeedButtonClick(TObject* Sender);
    void RegisterButtonClick(TObject* Sender);
    // Writes the settings, telling the user when a password cannot be stored.
    bool WriteSettingsOrTell();

    // ---- wizard (MainForm.cpp) ----
    void BackupSpeedButtonClick(TObject* Sender);
    void RecoverSpeedButtonClick(TObject* Sender);
    void AutomaticSpeedButtonClick(TObject* Sender);
    void OpenBackupGuide();
    void OpenRecoveryGuide();
    void OpenAutomaticGuide();
    void UpdateStepAvailability();
    void GoToNextBackupStep();
    void GoToNextRecoveryStep();
    void GoToNextAutomaticStep();
    void ShowPage(TTabSheet* page) { ActionPageControl->SetActivePage(page); }
    void ShowBackupLight(int n);
    void ShowRecoveryLight(int n);
    void ShowAutomaticLight(int n);
    void ShowBackupPanel(int n);
    void ShowRecoveryPanel(int n);
    void ShowAutomaticPanel(int n);
    void ShowGuideStep(int mode, int n);
    void InternetConnectPageShow(TObject* Sender);
    // ---- guides read from their tables (GuideSteps.cpp) ----
    void BindGuideSteps();
    // Runs `handler` after what the page already does when it is shown (its step's light first).
    void AddPageShow(TTabSheet* page, TNotifyEvent handler);
    void ShowStepOfPage(TTabSheet* page);
    // Next (+1) or Last (-1) from a page, in the guide of the current mode.
    void StepFrom(TTabSheet* page, int delta);
    void GoToGuideStep(int mode);
    void ShowGuideLight(int mode, int n);
    void ShowGuidePanel(int mode, int n);
    void AvailableProfilesListBoxClick(TObject* Sender);
    void SetConnectionEditMode(bool on);
    void SetAccountEditMode(bool on);
    void SetEncryptionEditMode(bool on);
    void SetRecEncryptionEditMode(bool on);
    void SetEditProfileEditMode(bool on);
    void SetScheduleEditMode(bool on);
    void LockNavigation();
    void UnlockNavigation();
    // True when some settings page shows Save and Cancel.
    bool AnyPageInEditMode() const;

    // ---- settings pages (SettingsPages.cpp) ----
    static bool IsValidName(const String& text);
    bool ConfirmPassword(const String& password);
    void BindSettingsPages();
    void FillConnectionPage();
    void FillEncryptionPage();
    void ICPOKButtonClick(TObject* Sender);
    void ICPCancelButtonClick(TObject* Sender);
    void ModemConfigButtonClick(TObject* Sender);
    void ProxyConfigButtonClick(TObject* Sender);
    void ZVNIDOKButtonClick(TObject* Sender);
    void ZVNIDCancelButtonClick(TObject* Sender);
    void EncOKButtonClick(TObject* Sender);
    void EncCancelButtonClick(TObject* Sender);
    void RecEncOKButtonClick(TObject* Sender);
    void RecEncCancelButtonClick(TObject* Sender);
    void SetRecoveryLevel(int level);
    // A message box of the pages' checks, captioned with the product name.
    void SettingsMessage(const String& text);
    bool CheckTypedPassword(TEdit* box);
    bool PasswordConfirmed(TEdit* box, const String& stored);
    void LeaveEditMode(void (TForm1::*toggle)(bool));

    // ---- schedule page (SchedulePage.cpp) and automatic runner (AutoRunner.cpp) ----
    TComboBox* ABSProfile[7];
    TComboBox* ABSDayBox[7];
    TEdit* TimeNumber[7];
    TUpDown* UpDown[7];
    TEdit* TimeString[7];
    TCheckBox* ABSEnabled[7];
    // Set by the profile download while it is logged on to the server: automatic runs wait.
    bool FServerConnectionHeld = false;
    static String MinutesToTimeText(int minutes);
    void BuildSchedulePage();
    void TimeNumberChange(int row);
    void FillScheduleProfiles();
    void ScheduleToPage();
    void PageToSchedule();
    bool ScheduleTimesValid();
    void AutoSchedulePageShow(TObject* Sender);
    void AutoSchedOKButtonClick(TObject* Sender);
    void AutoSchedCancelButtonClick(TObject* Sender);
    void AutoBUTimerTimer(TObject* Sender);
    void RunAutomaticBackup();
    bool AutoRunMustWait() const;
    // Shows a fresh backup session window over the profile's changed files, with the tray
    // image of the run.
    void ShowBackupSessionWindow(TRunGuard& run, const String& name, CBuProfile& profile, CBuFileList& changed,
                                 bool automatic);
    // Why a due profile is not run, in the order the checks are made.
    enum class TRefusal { None, NotFound, InUse, OpenedElsewhere, Corrupted, NoFiles };
    // The checks up to the loaded profile; its file is closed again when this returns.
    TRefusal LoadDueProfile(const String& name, CBuProfile& profile);
    void LogRefusal(const String& name, TRefusal refusal);

    // ---- profile pages (ProfilePages.cpp) ----
    TEdit *LastProfile0Box, *LastProfile1Box, *LastProfile2Box;
    TRichEdit* BUDisplayRichEdit;
    TButton *BUNewProfileButton, *BUSummaryButton;
    TRichEdit* ProfileDescriptionRichEdit;
    TEdit *RecLastProfile0Box, *RecLastProfile1Box, *RecLastProfile2Box;
    TListBox* RecProfilesListBox;
    TRichEdit* RecoverDisplayRichEdit;
    TButton *RecSummaryButton, *ServerProfileButton;
    // Whether the file of the current profile (the settings' CurrentProfile) could not be read
    // at all: the document is then empty and is never saved over that file.
    bool FBackupProfileUnread = false;
    enum class TPreview { NoName, Valid, Invalid, InUse };
    void BuildProfilePages();
    String ProfilePath(const String& name) const;
    void FillAvailableProfiles();
    void FillRecoveryProfiles();
    void SelectProfilePageShow(TObject* Sender);
    void RecoverSelectProfilePageShow(TObject* Sender);
    void RecProfilesListBoxClick(TObject* Sender);
    TPreview PreviewProfile(const String& name, String& description);
    void ShowPreview(TEdit* box, TRichEdit* display, TButton* next, bool recovery);
    void CurrentProfileBoxChange(TObject* Sender);
    void RecCurrentProfileBoxChange(TObject* Sender);
    void ReloadBackupProfile(bool tell);  // the document := the current profile's file, shown
    void LoadBackupProfile(bool tell);
    void ShowProfileDescription();
    void SaveBackupProfile();
    void SelProNextButtonClick(TObject* Sender);
    void ProfileDescriptionRichEditChange(TObject* Sender);
    void EditProOKButtonClick(TObject* Sender);
    void EditProCancelButtonClick(TObject* Sender);
    void EditProfileButtonClick(TObject* Sender);
    void BUNewProfileButtonClick(TObject* Sender);
    void ShowProfileSummary(const String& name);
    void BUSummaryButtonClick(TObject* Sender);
    void RecSummaryButtonClick(TObject* Sender);
    void ServerProfileButtonClick(TObject* Sender);
    // After the download merged into the files: the recovery choice is forgotten and the
    // recovery profile is read again from its file.
    void ReloadRecoveryProfile();
    // ---- recovery from CD (MainFormCDRecover.cpp) ----
    void CDRecoverClick(TObject* Sender);
    // ---- run control (RunControl.cpp, RunControlBuild.cpp) ----
    TLabel *NumNewFilesLabel, *SizeNewFilesLabel;
    TButton *BackupNowButton, *BackupStatsButton;
    TButton* SelectRecoverFilesButton;
    TRadioButton *ReplaceFileRadioButton, *RenameFileRadioButton;
    TEdit* AltDirEdit;
    TButton* AltDirButton;
    TLabel *RecoverNumFilesLabel, *RecoverSizeFilesLabel;
    TButton* RecoverNowButton;
    void BuildRunControl();
    void StartBackupPageShow(TObject* Sender);
    void BackupStatsButtonClick(TObject* Sender);
    void BackupNowButtonClick(TObject* Sender);
    // Reads filt.list again when its last reading failed; tell: a failure shows its box too.
    void ReadUnreadMasterList(bool tell);
    void RecoverSelectFilesPageShow(TObject* Sender);
    void SelectRecoverFilesButtonClick(TObject* Sender);
    void AltDirButtonClick(TObject* Sender);
    void StartRecoveryPageShow(TObject* Sender);
    void RecoverNowButtonClick(TObject* Sender);
    // Forgets the chosen versions, with the counts the page shows of them.
    void ForgetRecoveryChoice();
    // Forgets chosen versions that belong to another profile than the recovery guide's.
    void ForgetOtherProfilesChoice();
    // "Recover Now!" and the guide's files-chosen gate, from the recovery choice.
    void ShowRecoveryChoice();
    void ViewLogFileClick(TObject* Sender);
    void NetSpeedButtonClick(TObject* Sender);
    void AboutSpeedButtonClick(TObject* Sender);

    // ---- layout (Position.cpp) ----
    void LayOutWindow();
    void FormResize(TObject* Sender);
    void PlaceStepPanels();
    void SetProductCaptions();
    void PlaceStepButtons();
    void EnableModemControls(bool on);

private:
    void BuildTopPanel();
    void BuildGuides();
    void BuildGuide(TTabSheet* sheet, int index, TPanel*& control, const TGuideTable& guide);
    void BuildActionPages();
    void BuildTray();
    TTabSheet* AddPage(const String& heading);
    TButton* NavButton(TTabSheet* page, const String& caption, TTabSheet* target);
    void BindEditEntry();
    void ReturnToStartPage();
    UINT FTaskbarCreated = 0;
};

extern TForm1* Form1;
