// The main window's controls, built once by the constructor: one table per part of the window.
#include "ui/MainForm.h"

#include "platform/FixedLabel.h"

namespace {
// The start sheet's logos: the product name drawn large, or a line under it.
HBITMAP DrawLogo(const String& text, int width, int height, int points, bool bold, COLORREF color) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    HFONT font = CreateFontA(-MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL,
                             FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextA(dc, text.c_str(), -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}

// Lines under the headings; the product name goes in later (SetProductCaptions).
const std::vector<String> kConnectionLines = {
    "In order to back up your files, the program needs to know how your computer is",
    "connected to the internet, and any passwords that may be required if you are using", "a modem."};
const std::vector<String> kAccountLines = {
    "Your identification is the name and password provided to you with",
    "the program.  Your ID is unique to you, and allows you to access", "your backup account."};
const std::vector<String> kEncryptionLines = {
    "The program will encrypt (encode) your data if you require your data to be secure.",
    "If you choose to encrypt your data, you will also need to provide a password.  We ",
    "strongly recommend that you write down your password and keep it in a safe place."};
const std::vector<String> kEncryptionStorageLines = {
    "You can also store your password on the web-site in our Secure", "Password Storage System."};

TLabel* AddLine(TControl* panel, int index, const String& text) {
    TLabel* l = MakeFixedLabel(panel, 6, 30 + 15 * index, 428, 15, text);
    TFont font = l->Font();
    font.Name = "MS Sans Serif";  // the guide texts are long lines; this face is the narrower one
    l->SetFont(font);
    return l;
}

// Returns only the body labels, not the heading, so element 0 is the first body line. An empty
// list gives a heading and an empty vector.
std::vector<TLabel*> FillPanel(TPanel* panel, const String& heading, const std::vector<String>& lines) {
    TLabel* h = MakeFixedLabel(panel, 8, 8, 424, 18, heading);
    h->SetFontStyle(fsBold);
    std::vector<TLabel*> out;
    for (size_t i = 0; i < lines.size(); ++i) out.push_back(AddLine(panel, static_cast<int>(i), lines[i]));
    return out;
}
// The encryption choice of the backup and the recovery sheet: the question, the levels (128-bit
// chosen, the 56-bit one hidden) and the password under them.
struct TEncryptionChoice {
    TRadioButton* None;
    TRadioButton* High;
    TRadioButton* Good;
    TEdit* Password;
};

// Stacks the options 22 pixels apart at y 66, 88 and 110. Each call makes a new set on its page,
// so the backup and recovery sheets never share buttons.
TEncryptionChoice MakeEncryptionChoice(TTabSheet* page, const String& question, const String& passwordPrompt) {
    TEncryptionChoice c;
    MakeFixedLabel(page, 20, 44, 400, 16, question);
    c.None = Make<TRadioButton>(page, 40, 66, 400, 20, "Low security (no encryption of data).");
    c.High = Make<TRadioButton>(page, 40, 88, 400, 20, "High security (128-bit encryption of data).");
    c.Good = Make<TRadioButton>(page, 40, 110, 400, 20, "Good security (56-bit encryption of data). ");
    // The 56-bit option is hidden and 128-bit is checked. The password prompt at y 118 therefore
    // follows the visible options.
    c.Good->Hide();
    c.High->SetChecked(true);
    MakeFixedLabel(page, 20, 118, 400, 16, passwordPrompt);
    c.Password = Make<TEdit>(page, 40, 138, 220, 21);
    return c;
}
}  // namespace

// Panels aligned to the top take heights 30, 3, 208 and 3, which is 244 pixels above the action
// panel. The action panel takes all the rest of the client area.
void TForm1::BuildTopPanel() {
    SpeedButtonPanel = new TPanel(this);
    SpeedButtonPanel->SetHeight(30);
    SpeedButtonPanel->SetAlign(alTop);
    // Each row points at the form field that receives the created button, with its caption, left
    // edge and width.
    struct Row {
        TSpeedButton** button;
        const char* caption;
        int left, width;
    } rows[] = {
        {&BackupSpeedButton, "Setup / Backup Now!", 4, 140},
        {&RecoverSpeedButton, "Recovery ", 148, 100},
        {&AutomaticSpeedButton, "Set Automatic Backup", 252, 150},
        {&NetSpeedButton, "Online", 420, 120},
        {&AboutSpeedButton, "About", 544, 70},
        {&MinimizeSpeedButton, "_", 660, 26},
        {&ExitSpeedButton, "X", 690, 26},
    };
    // All seven buttons sit at y 3 with height 24, inside the 30-pixel panel.
    for (const Row& r : rows) *r.button = Make<TSpeedButton>(SpeedButtonPanel, r.left, 3, r.width, 24, r.caption);
    // Group index 1 makes these three act as one exclusive set, so pressing one releases the other
    // two. The online, about, minimize and exit buttons stay outside the group.
    for (TSpeedButton* b : {BackupSpeedButton, RecoverSpeedButton, AutomaticSpeedButton}) b->SetGroupIndex(1);
    // Only five of the seven buttons get a click handler here. The online and about buttons get
    // none in this method.
    BackupSpeedButton->OnClick = Bind(this, &TForm1::BackupSpeedButtonClick);
    RecoverSpeedButton->OnClick = Bind(this, &TForm1::RecoverSpeedButtonClick);
    AutomaticSpeedButton->OnClick = Bind(this, &TForm1::AutomaticSpeedButtonClick);
    MinimizeSpeedButton->OnClick = Bind(this, &TForm1::MinimizeSpeedButtonClick);
    ExitSpeedButton->OnClick = Bind(this, &TForm1::ExitSpeedButtonClick);

    TopSplitterPanel = new TPanel(this);
    TopSplitterPanel->SetHeight(3);
    TopSplitterPanel->SetAlign(alTop);
    GuidePagePanel = new TPanel(this);
    GuidePagePanel->SetHeight(208);
    GuidePagePanel->SetAlign(alTop);
    BottomSplitterPanel = new TPanel(this);
    BottomSplitterPanel->SetHeight(3);
    BottomSplitterPanel->SetAlign(alTop);
    ActionPagePanel = new TPanel(this);
    ActionPagePanel->SetAlign(alClient);
    ActionPagePanel->SetBevelOuter(bvNone);
}

// Builds one guide sheet. The sheet gets a "Start" marker, and a control panel with one row per
// step. Each row is a status light plus a speed button, and each step also gets a hidden white
// text panel. The three parts go into the step array that the table returns for this form. The
// step array must have at least guide.Count entries. GuideImages must already exist, so
// BuildGuides creates it first.
void TForm1::BuildGuide(TTabSheet* sheet, int index, TPanel*& control, const TGuideTable& guide) {
    const int count = guide.Count;
    TGuideStep* steps = guide.Steps(*this);
    // The arrow uses image index 1, the second color added in BuildGuides.
    StartArrows[index] = Make<TImage>(sheet, 115, 5, 16, 16);
    HICON arrow = GuideImages->GetIcon(1);
    StartArrows[index]->SetIcon(arrow);
    // DestroyIcon releases the handle that GetIcon returned once the image has been given it.
    DestroyIcon(arrow);
    StartLabels[index] = MakeFixedLabel(sheet, 145, 3, 40, 16, "Start");
    StartLabels[index]->SetFontStyle(fsBold);
    // The panel height fits all rows: six steps give 26 * 6 + 8 = 164 pixels.
    control = Make<TPanel>(sheet, 10, 30, 250, 26 * count + 8);
    control->SetBevelOuter(bvNone);
    for (int i = 0; i < count; ++i) {
        // The light sits at y 8 + 26 * i, which is 4 pixels lower than its button. That centres
        // the 16-pixel icon against the 24-pixel button.
        TImage* light = Make<TImage>(control, 4, 8 + 26 * i, 16, 16);
        HICON icon = GuideImages->GetIcon(0);
        light->SetIcon(icon);
        DestroyIcon(icon);
        // Only the lights of steps 1 and 2 start visible; every other light is created hidden.
        light->SetVisible(i == 1 || i == 2);
        TSpeedButton* b = Make<TSpeedButton>(control, 24, 4 + 26 * i, 220, 24, guide.Rows[i].Caption);
        // Group 10 + index gives each guide its own exclusive set: 10, 11 and 12. These are
        // separate from the top bar's group 1.
        b->SetGroupIndex(10 + index);
        b->OnMouseMove = [](TObject*, TShiftState, int, int) {};
        // Every text panel is 436 by 120 at the sheet's origin, and all start hidden. This way one
        // can be shown at a time in the same place.
        TPanel* panel = Make<TPanel>(sheet, 0, 0, 436, 120);
        panel->SetBevelOuter(bvLowered);
        panel->SetColor(clWhite);
        panel->SetAlignment(taLeftJustify);
        panel->SetVisible(false);
        steps[i] = TGuideStep{b, light, panel};
    }
}

// Order matters here. The image list must exist before BuildGuide reads icons from it, and
// GuidePagePanel comes from BuildTopPanel. The tab sheets are created in order backup, recovery,
// automatic, start.
void TForm1::BuildGuides() {
    GuideImages = new TImageList(this, 16, 16);
    // Index 0 (green) is the step light and index 1 (blue) is the start arrow.
    GuideImages->AddColor(RGB(0, 200, 0));
    GuideImages->AddColor(RGB(0, 0, 160));
    GuidePageControl = new TPageControl(GuidePagePanel);
    BackupTabSheet = new TTabSheet(GuidePageControl);
    RecoverTabSheet = new TTabSheet(GuidePageControl);
    AutomaticTabSheet = new TTabSheet(GuidePageControl);
    StartTabSheet = new TTabSheet(GuidePageControl);
    BuildGuide(BackupTabSheet, 0, BUControlPanel, kGuides[0]);
    BuildGuide(RecoverTabSheet, 1, RecoverControlPanel, kGuides[1]);
    BuildGuide(AutomaticTabSheet, 2, AutoControlPanel, kGuides[2]);
    // The text panel of recovery step 4 is the only one made visible here.
    RecoverySteps[4].Panel->SetVisible(true);

    // These tables copy the step buttons into the form's named button fields, in guide order.
    // Backup and recovery have six steps each and automatic has four.
    TSpeedButton** backup[6] = {&BUConfigICButton, &BUZVNIDButton, &BUEncryptionButton, &BUSelectProfileButton,
                                &BUEditProfileButton, &BUStartBackupButton};
    TSpeedButton** recovery[6] = {&RecoverConfigICButton, &RecoverZVNIDButton, &RecoverEncryptionButton,
                                  &RecoverSelectProfileButton, &RecoverSelectFilesButton,
                                  &RecoverStartRecoveryButton};
    TSpeedButton** automatic[4] = {&AutoConfigICButton, &AutoZVNIDButton, &AutoEncryptionButton,
                                   &AutoSetScheduleButton};
    for (int i = 0; i < 6; ++i) *backup[i] = BackupSteps[i].Button;
    for (int i = 0; i < 6; ++i) *recovery[i] = RecoverySteps[i].Button;
    for (int i = 0; i < 4; ++i) *automatic[i] = AutomaticSteps[i].Button;

    // Fills a step's text panel with the heading from its guide table row and the given lines. It
    // returns the body labels, not the heading.
    auto fill = [](TGuideStep& s, const char* heading, const std::vector<String>& lines) {
        return FillPanel(s.Panel, heading, lines);
    };
    // Element 0 is the first body line. Its text still lacks the product name, which is filled in
    // later.
    Label15 = fill(BackupSteps[0], kGuides[0].Rows[0].Heading, kConnectionLines)[0];
    Label62 = fill(RecoverySteps[0], kGuides[1].Rows[0].Heading, kConnectionLines)[0];
    Label96 = fill(AutomaticSteps[0], kGuides[2].Rows[0].Heading, kConnectionLines)[0];
    // The account text keeps its first two lines in fields, because those are the lines that carry
    // the product name.
    auto a = fill(BackupSteps[1], kGuides[0].Rows[1].Heading, kAccountLines);
    Label87 = a[0];
    Label88 = a[1];
    a = fill(RecoverySteps[1], kGuides[1].Rows[1].Heading, kAccountLines);
    Label99 = a[0];
    Label100 = a[1];
    a = fill(AutomaticSteps[1], kGuides[2].Rows[1].Heading, kAccountLines);
    Label103 = a[0];
    Label104 = a[1];
    Label38 = fill(BackupSteps[2], kGuides[0].Rows[2].Heading, kEncryptionLines)[0];
    // Adds two more lines at indexes 3 and 4 (y 75 and 90), under the three encryption lines. Both
    // are hidden at once.
    Label131 = AddLine(BackupSteps[2].Panel, 3, kEncryptionStorageLines[0]);
    Label132 = AddLine(BackupSteps[2].Panel, 4, kEncryptionStorageLines[1]);
    Label131->Hide();
    Label132->Hide();
    Label68 = fill(AutomaticSteps[2], kGuides[2].Rows[2].Heading, kEncryptionLines)[0];
    // The profile and final-step texts are not kept in fields; their labels are reached only
    // through their panels.
    fill(BackupSteps[3], kGuides[0].Rows[3].Heading,
         {"A backup profile is a list of files and directories that you want to have backed up.",
          "For example, you can create different profiles to back up different projects or types",
          "of data.  See the 'Tips' section below on how to create a new profile."});
    fill(BackupSteps[4], kGuides[0].Rows[4].Heading,
         {"This step enables you to select the specific files and directories that you want to", "be backed up."});
    fill(BackupSteps[5], kGuides[0].Rows[5].Heading,
         {"This is the last step - just click on the 'Backup Now!' button to start your backup!"});
    fill(RecoverySteps[2], kGuides[1].Rows[2].Heading,
         {"In order to successfully recover a backup file, you must specify if encryption was",
          "used when that backup was created (and provide the password if necessary).  "});
    fill(RecoverySteps[3], kGuides[1].Rows[3].Heading,
         {"Select the profile that was used to back up the file(s) that you want to recover."});
    fill(RecoverySteps[4], kGuides[1].Rows[4].Heading, {"Select the files that you want to recover."});
    fill(RecoverySteps[5], kGuides[1].Rows[5].Heading,
         {"This is the last step - just click on the 'Recover Now!' button to start your file recovery!"});
    // Element 0 is the first of four schedule lines.
    Label111 = fill(AutomaticSteps[3], kGuides[2].Rows[3].Heading,
                    {"The program can run up to seven backup sessions automatically.  Each session",
                     "can back up a profile that you select, either daily or on the day of the week that you",
                     "choose.  It is recommended to set the automatic backup sessions to run after business",
                     "hours or at night."})[0];

    // The large logo is drawn at 36 points in bold and hidden. Only the 12-point line under it
    // stays visible on the start sheet.
    IntroLogoImage = Make<TImage>(StartTabSheet, 0, 0, 360, 70);
    IntroLogoImage->SetBitmap(DrawLogo("Quorvel", 360, 70, 36, true, RGB(0, 60, 140)));
    IntroLogoImage->Hide();
    IntroLogoImage2 = Make<TImage>(StartTabSheet, 0, 0, 360, 30);
    IntroLogoImage2->SetBitmap(DrawLogo("Online backup for your files", 360, 30, 12, false, RGB(60, 60, 60)));
}

// Appends a sheet to the action page control, so sheet order follows call order. An empty heading
// adds no label, which the start page uses.
TTabSheet* TForm1::AddPage(const String& heading) {
    TTabSheet* page = new TTabSheet(ActionPageControl);
    if (!heading.empty()) {
        TLabel* h = MakeFixedLabel(page, 20, 14, 600, 22, heading);
        h->SetFontStyle(fsBold);
        h->SetFontSize(11);
    }
    return page;
}

// Creates the button at 0,0 with size 130 by 25. A target gets a click handler that shows that
// sheet, captured by value. A null target gets no handler, and every call in this document passes
// null.
TButton* TForm1::NavButton(TTabSheet* page, const String& caption, TTabSheet* target) {
    TButton* b = Make<TButton>(page, 0, 0, 130, 25, caption);
    if (target) b->OnClick = [this, target](TObject*) { ShowPage(target); };
    return b;
}

// ActionPagePanel from BuildTopPanel must exist first. BindEditEntry runs last because it hooks
// events on controls created here.
void TForm1::BuildActionPages() {
    ActionPageControl = new TPageControl(ActionPagePanel);
    ActionStartPage = AddPage("");
    InternetConnectPage = AddPage("Configure Internet Connection");
    ZVNIDPage = AddPage("Configure Name and Password");
    EncryptionPage = AddPage("Configure Encryption Settings");
    SelectProfilePage = AddPage("Select Backup Profile");
    EditProfilePage = AddPage("Edit Backup Profile");
    StartBackupPage = AddPage("Start Backup Procedure");
    AutoSchedulePage = AddPage("Set Automatic Backup Schedule");
    RecoverEncryptionPage = AddPage("Enter Recovery Encryption Settings");
    RecoverSelectProfilePage = AddPage("Select Backup Profile");
    RecoverSelectFilesPage = AddPage("Select Files to Recover");
    StartRecoveryPage = AddPage("Start Recovery Procedure");

    // Start page and its sign-up group (shown only while no user name is stored).
    WelcomeLabel = MakeFixedLabel(ActionStartPage, 20, 14, 680, 22,
                                "Choose a task with the buttons at the top of the window.");
    WelcomeLabel->SetFontStyle(fsBold);
    RegisterMemo = Make<TMemo>(ActionStartPage, 20, 48, 420, 80);
    RegisterMemo->SetReadOnly(true);
    RegisterMemo->SetText(
        "If you do not have a user name and password yet, register your account with Quorvel: press the "
        "button below and fill in the sign-up form. Your user name and password will be sent to you by e-mail.");
    RegisterButton = Make<TButton>(ActionStartPage, 20, 140, 180, 26, "Register with Quorvel");
    RegisterButton->OnClick = Bind(this, &TForm1::RegisterButtonClick);
    Label133 = MakeFixedLabel(ActionStartPage, 470, 56, 70, 16, "Email:");
    Label134 = MakeFixedLabel(ActionStartPage, 470, 80, 70, 16, "Toll-free:");
    Label135 = MakeFixedLabel(ActionStartPage, 545, 56, 170, 16, "support@quorvel.com");
    Label136 = MakeFixedLabel(ActionStartPage, 545, 80, 170, 16, "1-800-555-0142");
    // The sign-up memo, button and four contact labels all start hidden.
    for (TControl* c : std::initializer_list<TControl*>{RegisterMemo, RegisterButton, Label133, Label134, Label135,
                                                         Label136})
        c->Hide();

    // Connection page.
    MakeFixedLabel(InternetConnectPage, 20, 44, 600, 16, "Select the type of internet connection that you will be using.");
    ModemRadioButton = Make<TRadioButton>(InternetConnectPage, 40, 70, 460, 20,
                                          "Modem (Dial-up modems that use telephone lines.)");
    LanRadioButton = Make<TRadioButton>(InternetConnectPage, 40, 96, 460, 20,
                                        "Network (LANs or other modems such as cable, xDSL, ISDN.)");
    ModemConfigButton = Make<TButton>(InternetConnectPage, 520, 68, 170, 25, "Configure Dial-up Modem");
    ProxyConfigButton = Make<TButton>(InternetConnectPage, 520, 100, 170, 25, "Configure Firewall/Proxy");
    // The dial-up group starts hidden, and so does the firewall check box below it.
    GroupBox1 = Make<TGroupBox>(InternetConnectPage, 40, 130, 460, 110, "Dial-up");
    GroupBox1->Hide();
    ModemNameLabel = MakeFixedLabel(GroupBox1, 10, 20, 120, 16, "User Name");
    ModemNameBox = Make<TEdit>(GroupBox1, 140, 18, 160, 20);
    ModemPhoneNumberLabel = MakeFixedLabel(GroupBox1, 10, 44, 120, 16, "Phone Number");
    ModemPhoneNumberBox = Make<TEdit>(GroupBox1, 140, 42, 160, 20);
    ModemPasswordLabel = MakeFixedLabel(GroupBox1, 10, 68, 120, 16, "Password");
    ModemPasswordBox = Make<TEdit>(GroupBox1, 140, 66, 160, 20);
    ModemPasswordEchoLabel = MakeFixedLabel(GroupBox1, 310, 68, 60, 16, "Again");
    ModemPasswordEchoBox = Make<TEdit>(GroupBox1, 370, 66, 80, 20);
    PassiveBox = Make<TCheckBox>(InternetConnectPage, 40, 250, 640, 20, "I have a firewall.");
    PassiveBox->Hide();
    ICPNextButton = NavButton(InternetConnectPage, "Go To Next Step", nullptr);
    ICPOKButton = NavButton(InternetConnectPage, "Save Changes", nullptr);
    ICPCancelButton = NavButton(InternetConnectPage, "Cancel Changes", nullptr);
    InternetConnectPage->OnShow = Bind(this, &TForm1::InternetConnectPageShow);

    // Account page.
    MakeFixedLabel(ZVNIDPage, 40, 60, 100, 16, "User Name");
    ZVNUserNameBox = Make<TEdit>(ZVNIDPage, 150, 58, 220, 21);
    MakeFixedLabel(ZVNIDPage, 40, 92, 100, 16, "Password");
    ZVNPasswordBox = Make<TEdit>(ZVNIDPage, 150, 90, 220, 21);
    PrimaryCheckBox = Make<TCheckBox>(ZVNIDPage, 150, 122, 200, 20, "Primary Computer");
    PrimaryCheckBox->Hide();
    ZVNIDNextButton = NavButton(ZVNIDPage, "Go To Next Step", nullptr);
    ZVNIDLastButton = NavButton(ZVNIDPage, "Go To Last Step", nullptr);
    ZVNIDOKButton = NavButton(ZVNIDPage, "Save Changes", nullptr);
    ZVNIDCancelButton = NavButton(ZVNIDPage, "Cancel Changes", nullptr);

    // Encryption page.
    const TEncryptionChoice encryption = MakeEncryptionChoice(
        EncryptionPage, "Select the level of encryption security required.", "Enter a password for data encryption.");
    EncryptionNoneRadioButton = encryption.None;
    Encryption128RadioButton = encryption.High;
    Encryption56RadioButton = encryption.Good;
    EncryptionPasswordBox = encryption.Password;
    MakeFixedLabel(EncryptionPage, 20, 170, 680, 16,
                 "- Protecting your data with encryption is strongly recommended if you need to keep it private.");
    MakeFixedLabel(EncryptionPage, 20, 188, 680, 16,
                 "- An encryption password must have between six and eighteen characters.  The characters");
    MakeFixedLabel(EncryptionPage, 20, 204, 680, 16,
                 "that you choose must be a mix of numbers, upper or lower case letters (no special characters). ");
    EncNextButton = NavButton(EncryptionPage, "Go To Next Step", nullptr);
    EncLastButton = NavButton(EncryptionPage, "Go To Last Step", nullptr);
    EncOKButton = NavButton(EncryptionPage, "Save Changes", nullptr);
    EncCancelButton = NavButton(EncryptionPage, "Cancel Changes", nullptr);

    // Backup profile pages.
    SelProNextButton = NavButton(SelectProfilePage, "Go To Next Step", nullptr);
    SelProLastButton = NavButton(SelectProfilePage, "Go To Last Step", nullptr);

    EditProNextButton = NavButton(EditProfilePage, "Go To Next Step", nullptr);
    EditProLastButton = NavButton(EditProfilePage, "Go To Last Step", nullptr);
    EditProOKButton = NavButton(EditProfilePage, "Save Changes", nullptr);
    EditProCancelButton = NavButton(EditProfilePage, "Cancel Changes", nullptr);

    // The pause panel on the backup start sheet starts hidden.
    PausePanel = Make<TPanel>(StartBackupPage, 40, 60, 560, 40);
    PausePanel->Hide();
    StartBULastButton = NavButton(StartBackupPage, "Go To Last Step", nullptr);

    AutoSchedLastButton = NavButton(AutoSchedulePage, "Go To Last Step", nullptr);
    AutoSchedOKButton = NavButton(AutoSchedulePage, "Save Changes", nullptr);
    AutoSchedCancelButton = NavButton(AutoSchedulePage, "Cancel Changes", nullptr);

    // Recovery pages.
    const TEncryptionChoice recovery = MakeEncryptionChoice(
        RecoverEncryptionPage, "Select the level of encryption that was used:", "Enter the password that was used:");
    RecoverNoneRadioButton = recovery.None;
    Recover128RadioButton = recovery.High;
    Recover56RadioButton = recovery.Good;
    RecoverPasswordBox = recovery.Password;
    MakeFixedLabel(RecoverEncryptionPage, 20, 176, 680, 16,
                 "- Enter the same encryption settings that were used to back up the files that you are now recovering.");
    RecEncNextButton = NavButton(RecoverEncryptionPage, "Go To Next Step", nullptr);
    RecEncLastButton = NavButton(RecoverEncryptionPage, "Go To Last Step", nullptr);
    RecEncOKButton = NavButton(RecoverEncryptionPage, "Save Changes", nullptr);
    RecEncCancelButton = NavButton(RecoverEncryptionPage, "Cancel Changes", nullptr);

    RecSelProNextButton = NavButton(RecoverSelectProfilePage, "Go To Next Step", nullptr);
    RecSelProLastButton = NavButton(RecoverSelectProfilePage, "Go To Last Step", nullptr);
    // BuildProfilePages runs after the recovery profile buttons are made and before the recovery
    // file buttons.
    BuildProfilePages();

    RecSelNextButton = NavButton(RecoverSelectFilesPage, "Go To Next Step", nullptr);
    RecSelLastButton = NavButton(RecoverSelectFilesPage, "Go To Last Step", nullptr);
    StartRecLastButton = NavButton(StartRecoveryPage, "Go To Last Step", nullptr);

    // Every password is typed unseen.
    for (TEdit* e : {ModemPasswordBox, ModemPasswordEchoBox, ZVNPasswordBox, EncryptionPasswordBox, RecoverPasswordBox})
        e->SetPasswordChar('*');
    // Every Save and Cancel button starts hidden; the Next and Last buttons stay visible.
    for (TControl* c : std::initializer_list<TControl*>{ICPOKButton, ICPCancelButton, ZVNIDOKButton, ZVNIDCancelButton,
                                                         EncOKButton, EncCancelButton, EditProOKButton,
                                                         EditProCancelButton, RecEncOKButton, RecEncCancelButton,
                                                         AutoSchedOKButton, AutoSchedCancelButton})
        c->Hide();
    BindEditEntry();
}

// The first change on a settings page puts it into its edit state; Save and Cancel end it.
void TForm1::BindEditEntry() {
    // Shared by every connection control. Each one turns on the connection edit state and locks
    // navigation.
    auto connection = [this](TObject*) {
        SetConnectionEditMode(true);
        LockNavigation();
    };
    // Each radio button first switches the modem fields on or off, then enters the edit state. The
    // lambda holds its own copy of the shared handler.
    ModemRadioButton->OnClick = [this, connection](TObject* s) {
        EnableModemControls(true);
        connection(s);
    };
    LanRadioButton->OnClick = [this, connection](TObject* s) {
        EnableModemControls(false);
        connection(s);
    };
    // Typing in any dial-up field enters the edit state.
    for (TEdit* e : {ModemNameBox, ModemPhoneNumberBox, ModemPasswordBox, ModemPasswordEchoBox}) e->OnChange = connection;
    PassiveBox->OnClick = connection;
    // The name box, the password box and the primary-computer box all enter the account edit
    // state.
    auto account = [this](TObject*) {
        SetAccountEditMode(true);
        LockNavigation();
    };
    ZVNUserNameBox->OnChange = account;
    ZVNPasswordBox->OnChange = account;
    PrimaryCheckBox->OnClick = account;
    // Any of the three encryption options, including the hidden one, enters the encryption edit
    // state, and so does the password.
    auto encryption = [this](TObject*) {
        SetEncryptionEditMode(true);
        LockNavigation();
    };
    EncryptionPasswordBox->OnChange = encryption;
    for (TRadioButton* r : {EncryptionNoneRadioButton, Encryption128RadioButton, Encryption56RadioButton})
        r->OnClick = encryption;
    // On the recovery sheet only the password box enters its edit state. The recovery option
    // buttons get no handler here.
    RecoverPasswordBox->OnChange = [this](TObject*) {
        SetRecEncryptionEditMode(true);
        LockNavigation();
    };
}

void TForm1::BuildTray() {
    IconList = new TImageList(this, 16, 16);
    // Tray colors by index: 0 idle, 1 running, 2 problem.
    IconList->AddColor(RGB(0, 160, 0));    // idle
    IconList->AddColor(RGB(0, 90, 220));   // running
    IconList->AddColor(RGB(220, 0, 0));    // problem
    // The tray menu has four items. The log-file item is added without a handler.
    IconPopupMenu = new TPopupMenu(this);
    OpenZVN = IconPopupMenu->Add("Quorvel", Bind(this, &TForm1::OpenZVNClick));
    CDRecover = IconPopupMenu->Add("Recover From CD-ROM", Bind(this, &TForm1::CDRecoverClick));
    ViewLogFile = IconPopupMenu->Add("View Log File");
    ExitZVN = IconPopupMenu->Add("Exit", Bind(this, &TForm1::ExitZVNClick));
}
