// Layout of the main window, done once at start (and the panels each time it is opened).
#include "model/Gvariables.h"
#include "ui/MainForm.h"

namespace {
// For example, a 300×200 panel gives bounds (-2, -4, 304, 206): two pixels are hidden at each
// side, four above and two below.
void FitPageControl(TPageControl* pages, TControl* panel) {
    // The frame lies outside the panel, so only the sheet shows.
    pages->SetBounds(-2, -4, panel->Width() + 4, panel->Height() + 6);
}
}  // namespace

void TForm1::LayOutWindow() {
    // Only the size is fixed, at 740×540; the window keeps its position.
    SetBounds(Left(), Top(), 740, 540);
    GuidePagePanel->SetHeight(208);
    SpeedButtonPanel->SetBevelOuter(bvNone);
    // The exit and minimize buttons sit 30 and 60 pixels from the panel's right edge, so they
    // depend on the panel's width at this point.
    ExitSpeedButton->SetLeft(SpeedButtonPanel->Width() - 30);
    MinimizeSpeedButton->SetLeft(SpeedButtonPanel->Width() - 60);

    GuidePageControl->SetActivePage(StartTabSheet);
    FitPageControl(GuidePageControl, GuidePagePanel);
    // All three start arrows go to the same point, and each label sits 30 pixels to the right of
    // its arrow and 2 pixels higher.
    for (int i = 0; i < 3; ++i) {
        StartArrows[i]->SetBounds(115, 5, StartArrows[i]->Width(), StartArrows[i]->Height());
        StartLabels[i]->SetBounds(StartArrows[i]->Left() + 30, StartArrows[i]->Top() - 2,
                                  StartLabels[i]->Width(), StartLabels[i]->Height());
    }
    // The three control panels share the origin (10, 30) and keep their own sizes.
    for (TPanel* p : {BUControlPanel, RecoverControlPanel, AutoControlPanel}) {
        p->SetBevelOuter(bvNone);
        p->SetBounds(10, 30, p->Width(), p->Height());
    }
    FitPageControl(ActionPageControl, ActionPagePanel);
    ShowPage(ActionStartPage);
}

// A resize can arrive before the page controls exist, which the null test allows for.
void TForm1::FormResize(TObject*) {
    if (!GuidePageControl || !ActionPageControl) return;
    FitPageControl(GuidePageControl, GuidePagePanel);
    FitPageControl(ActionPageControl, ActionPagePanel);
}

void TForm1::PlaceStepPanels() {
    // For example, BUControlPanel at left 10 with width 200 puts every step panel at left 226, 12
    // pixels below that panel's top, at 436×120.
    const int top = BUControlPanel->Top() + 12;
    const int left = BUControlPanel->Left() + BUControlPanel->Width() + 16;
    for (const TGuideTable& g : kGuides)
        for (int i = 0; i < g.Count; ++i) g.Steps(*this)[i].Panel->SetBounds(left, top, 436, 120);
    const int w = GuidePagePanel->Width(), h = GuidePagePanel->Height();
    // Both logos are centred horizontally; the first is raised 30 pixels above the page's centre
    // and the second lowered 40 pixels below it.
    IntroLogoImage->SetBounds(w / 2 - IntroLogoImage->Width() / 2, h / 2 - IntroLogoImage->Height() / 2 - 30,
                              IntroLogoImage->Width(), IntroLogoImage->Height());
    IntroLogoImage2->SetBounds(w / 2 - IntroLogoImage2->Width() / 2, h / 2 - IntroLogoImage2->Height() / 2 + 40,
                               IntroLogoImage2->Width(), IntroLogoImage2->Height());
}

void TForm1::PlaceStepButtons() {
    const int y = ActionStartPage->Height() - 28;
    // The centre column is reckoned from ZVNIDNextButton's width for every button. On a 700-pixel
    // page with 75-pixel buttons, c is 313, so Next and Cancel buttons go to 383 and Last and OK
    // buttons to 243, all 28 pixels above the page's bottom.
    const int c = ActionStartPage->Width() / 2 - ZVNIDNextButton->Width() / 2;
    for (TButton* b : {ICPNextButton, ZVNIDNextButton, EncNextButton, SelProNextButton, EditProNextButton,
                       RecEncNextButton, RecSelProNextButton, RecSelNextButton, ICPCancelButton, ZVNIDCancelButton,
                       EncCancelButton, EditProCancelButton, RecEncCancelButton, AutoSchedCancelButton})
        b->SetBounds(c + 70, y, b->Width(), b->Height());
    for (TButton* b : {ZVNIDLastButton, EncLastButton, SelProLastButton, EditProLastButton, StartBULastButton,
                       RecEncLastButton, RecSelProLastButton, RecSelLastButton, StartRecLastButton,
                       AutoSchedLastButton, ICPOKButton, ZVNIDOKButton, EncOKButton, EditProOKButton,
                       RecEncOKButton, AutoSchedOKButton})
        b->SetBounds(c - 70, y, b->Width(), b->Height());
}

void TForm1::SetProductCaptions() {
    const String pn = FSettings->ProductName;
    PassiveBox->SetCaption("I have a firewall.  (Check this if you are behind a firewall and cannot connect to " + pn +
                           ").");
    PausePanel->SetCaption("Please wait while " + pn + " determines which files need to be backed up...");
    // Each group of labels gets the same line with the product name in it.
    for (TLabel* l : {Label38, Label68})
        l->SetCaption(pn + " will encrypt (encode) your data if you require your data to be secure.");
    Label131->SetCaption("You can also store your password on the " + pn + " web-site in our Secure");
    for (TLabel* l : {Label87, Label99, Label103})
        l->SetCaption("Your " + pn + " identification is the name and password provided to you with");
    for (TLabel* l : {Label88, Label100, Label104})
        l->SetCaption("the " + pn + " program.  Your ID is unique to you, and allows you to access");
    for (TLabel* l : {Label15, Label62, Label96})
        l->SetCaption("In order to back up your files, " + pn + " needs to know how your computer is");
    Label111->SetCaption(pn + " can run up to seven backup sessions automatically.  Each session");
    // Label131 and Label132 are made visible only once their captions are set here.
    Label131->Show();
    Label132->Show();
}

void TForm1::EnableModemControls(bool on) {
    // The modem group box and all its boxes and labels are switched together, so none of them is
    // left enabled alone.
    for (TControl* c : std::initializer_list<TControl*>{GroupBox1, ModemNameBox, ModemPhoneNumberBox, ModemPasswordBox,
                                                         ModemPasswordEchoBox, ModemNameLabel, ModemPhoneNumberLabel,
                                                         ModemPasswordLabel, ModemPasswordEchoLabel})
        c->SetEnabled(on);
}
