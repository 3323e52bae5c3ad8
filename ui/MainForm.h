// The main window: a guided wizard over two stacked page controls, the tray icon and its menu.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <functional>

#include "model/backup.h"
#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/Menus.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"

class GlobalVariables;

enum TWizardMode { wzBackup = 0, wzRecovery = 1, wzAutomatic = 2, wzNone = 10 };

constexpr UINT WM_TRAYNOTIFY = WM_APP + 0xB0;
constexpr UINT WM_RUNAUTOBACKUP = WM_APP + 0xB2;

constexpr int TRAY_IDLE = 0;
constexpr int TRAY_RUNNING = 1;
constexpr int TRAY_PROBLEM = 2;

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
    TGuideStep BackupSteps[6];
    TGuideStep RecoverySteps[6];
    TGuideStep AutomaticSteps[4];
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
    bool FBusy = false;
    int FBackupStep = 1, FRecoveryStep = 1, FAutomaticStep = 1;
    bool FSessionEnding = false;
    bool FCDRecoverOpen = false;
    bool FLogViewerOpen = false;
    HWND FCDRecoverWnd = nullptr;
    HWND FLogViewerWnd = nullptr;
    GlobalVariables* FSettings = nullptr;
    CBuProfile* FCurrentProfile = nullptr;
    CBuProfile FBackupProfile;
    CBuFiltList FFilterList;
    CBuFileList* FRecoverySelection = nullptr;
    CBuProfile FRecoveryProfile;
    String FProgramFolder;
    int FTrayImage = TRAY_IDLE;  // the image the icon shows, for a shell restart

    // ---- start-up and shell (MainForm.cpp) ----
    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void AddTrayIcon(int image);
    void RemoveTrayIcon();
    void WMTrayIcon(TMessage& msg);
    void WMQueryEndSession(TMessage& msg);
    void WMEndSession(TMessage& msg);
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
    void PressStep(TGuideStep* steps, int count, int n);
    void ShowBackupLight(int n);
    void ShowRecoveryLight(int n);
    void ShowAutomaticLight(int n);
    void ShowBackupPanel(int n);
    void ShowRecoveryPanel(int n);
    void ShowAutomaticPanel(int n);
    void ShowGuideStep(int mode, int n);
    void InternetConnectPageShow(TObject* Sender);
    void ZVNIDPageShow(TObject* Sender);
    void EncryptionPageShow(TObject* Sender);
    void ZVNIDNextButtonClick(TObject* Sender);
    void EncNextButtonClick(TObject* Sender);
    void EditProNextButtonClick(TObject* Sender);
    void EditProLastButtonClick(TObject* Sender);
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

    // ---- run control (RunControl.cpp, RunControlBuild.cpp) ----
    TLabel *NumNewFilesLabel, *SizeNewFilesLabel;
    TButton *BackupNowButton, *BackupStatsButton;
    TButton* SelectRecoverFilesButton;
    TRadioButton *ReplaceFileRadioButton, *RenameFileRadioButton;
    TEdit* AltDirEdit;
    TButton* AltDirButton;
    TLabel *RecoverNumFilesLabel, *RecoverSizeFilesLabel;
    TButton* RecoverNowButton;
    String FRecoverySelectionProfile;  // the recovery profile the chosen versions belong to
    void BuildRunControl();
    void StartBackupPageShow(TObject* Sender);
    void BackupStatsButtonClick(TObject* Sender);
    void BackupNowButtonClick(TObject* Sender);
    void RecoverSelectFilesPageShow(TObject* Sender);
    void SelectRecoverFilesButtonClick(TObject* Sender);
    void AltDirButtonClick(TObject* Sender);
    void StartRecoveryPageShow(TObject* Sender);
    void RecoverNowButtonClick(TObject* Sender);
    // Forgets chosen versions that belong to another profile than the recovery guide's.
    void ForgetOtherProfilesChoice();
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
    void BuildGuide(TTabSheet* sheet, int index, TPanel*& control, TGuideStep* steps, int count,
                    const char* const* captions, const char* const* headings);
    void BuildActionPages();
    void BuildTray();
    TTabSheet* AddPage(const String& heading);
    TButton* NavButton(TTabSheet* page, const String& caption, TTabSheet* target);
    void BindEditEntry();
    void ReturnToStartPage();
    UINT FTaskbarCreated = 0;
};

extern TForm1* Form1;
