// A sample form with one of every control, built from one control table. The test checks that
// nothing lies outside its parent and every captioned control has its caption; with
// QV_DEMO_SECONDS set it stays on screen that long, for a screenshot (tools/forms_demo.sh).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Buttons.h"
#include "platform/CheckLst.h"
#include "platform/ExtCtrls.h"
#include "platform/FileCtrl.h"
#include "platform/Forms.h"
#include "platform/Gauge.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"
#include "platform/TreeView.h"
#include "platform/UpDown.h"
#include "tests/support/GuiTest.h"

namespace {

// Builds every control in its constructor and keeps each one in a public field. The test reads
// those fields to check captions, layout and the form's default and cancel buttons.
class SampleForm : public TForm {
public:
    // The form has a fixed single border, no border icons, and a 720 by 500 client area that every
    // top-level control in the table is laid out to fit.
    explicit SampleForm(TComponent* owner) : TForm(owner) {
        SetCaption("Forms layer sample");
        SetBorderStyle(bsSingle);
        SetBorderIcons(0);
        SetPosition(poScreenCenter);
        SetClientSize(720, 500);
        BuildControls();
    }

    TPanel *Top, *Status;
    TSpeedButton *ModeA, *ModeB, *ModeC;
    TGroupBox *Account, *Level;
    TLabel *UserLabel, *PasswordLabel, *PhoneLabel, *BoldLabel, *LinkLabel;
    TEdit *User, *Password, *Minutes;
    TMaskEdit* Phone;
    TUpDown* Step;
    TRadioButton *None, *High;
    TCheckBox* Enabled;
    TComboBox* Day;
    TListBox* Trace;
    TCheckListBox* Masks;
    TTreeView* Folders;
    TListView* Versions;
    TMemo* Notes;
    TPageControl* Pages;
    TTabSheet *First, *Second;
    TCGauge* Gauge;
    TBitBtn *Ok, *Cancel;
    TButton* Help;
    TDriveComboBox* Drives;
    TImageList* Images;

private:
    // The table's coordinates are relative to each control's parent, which is exactly what
    // InsideParent checks. All controls are created first; their state and contents are set
    // afterwards.
    void BuildControls() {
        //            control                      parent   left top width height caption
        Top      = Make<TPanel>      (this,      0,   0, 720,  36);
        ModeA    = Make<TSpeedButton>(Top,       6,   5, 150,  26, "Setup / Backup Now!");
        ModeB    = Make<TSpeedButton>(Top,     160,   5, 100,  26, "Recovery ");
        ModeC    = Make<TSpeedButton>(Top,     264,   5, 150,  26, "Set Automatic Backup");
        Account  = Make<TGroupBox>   (this,     10,  44, 260, 120, "Name and Password");
        UserLabel     = Make<TLabel> (Account,  12,  24,  80,  16, "User Name");
        User          = Make<TEdit>  (Account, 100,  20, 145,  21);
        PasswordLabel = Make<TLabel> (Account,  12,  54,  80,  16, "Password");
        Password      = Make<TEdit>  (Account, 100,  50, 145,  21);
        PhoneLabel    = Make<TLabel> (Account,  12,  84,  80,  16, "Phone Number");
        Phone         = Make<TMaskEdit>(Account, 100, 80, 145, 21);
        Level    = Make<TGroupBox>   (this,     10, 170, 260,  80, "Encryption");
        None     = Make<TRadioButton>(Level,    12,  22, 230,  17, "Low security (no encryption of data).");
        High     = Make<TRadioButton>(Level,    12,  48, 230,  17, "High security (128-bit encryption).");
        Enabled  = Make<TCheckBox>   (this,     10, 258, 120,  17, "Enabled");
        Day      = Make<TComboBox>   (this,    140, 256, 130,  21);
        Minutes  = Make<TEdit>       (this,     10, 284,  60,  21);
        // The up-down gets no bounds of its own here. It is tied to Minutes further down.
        Step     = new TUpDown(this);
        BoldLabel = Make<TLabel>     (this,     90, 287, 120,  16, "Tips:");
        LinkLabel = Make<TLabel>     (this,    140, 287, 130,  16, "Frequently Asked Questions");
        Masks    = Make<TCheckListBox>(this,    10, 314, 120, 100);
        Trace    = Make<TListBox>    (this,    140, 314, 130, 100);
        Folders  = Make<TTreeView>   (this,    280,  44, 200, 200);
        // The list view takes its style flags at construction, so it is made with new and placed
        // with SetBounds rather than through Make.
        Versions = new TListView(this, lvCheckBoxes | lvNoHeader | lvRowSelect);
        Versions->SetBounds(490, 44, 220, 200);
        Pages    = Make<TPageControl>(this,    280, 252, 430, 162);
        First    = new TTabSheet(Pages);
        Notes    = Make<TMemo>       (First,     0,   0, 430, 120);
        Second   = new TTabSheet(Pages);
        // Drives goes on the first sheet below the memo: top 128 against the memo's height of 120.
        Drives   = Make<TDriveComboBox>(First,   0, 128, 200,  21);
        Gauge    = Make<TCGauge>     (this,     10, 424, 700,  20);
        Status   = Make<TPanel>      (this,     10, 452, 300,  38, "Number of Files Left: 3");
        Help     = Make<TButton>     (this,    400, 460,  95,  25, "Help");
        // Ok and Cancel take their kinds bkOK and bkCancel at construction and are placed
        // afterwards. Nothing below sets Default or Cancel on them.
        Ok       = new TBitBtn(this, bkOK);
        Ok->SetBounds(510, 460, 95, 25);
        Cancel   = new TBitBtn(this, bkCancel);
        Cancel->SetBounds(615, 460, 95, 25);

        // Sharing group index 1 makes the three speed buttons act as one set where a single one is
        // down; ModeA starts as that one.
        for (TSpeedButton* b : {ModeA, ModeB, ModeC}) b->SetGroupIndex(1);
        ModeA->SetDown(true);
        Top->SetBevelOuter(bvNone);
        Password->SetPasswordChar('*');
        Phone->SetEditMask("!9999999999999999;0; ");
        High->SetChecked(true);
        Day->SetItems({"Sunday", "Monday", "Tuesday", "Daily"});
        // Index 3 selects "Daily", the last item.
        Day->SetItemIndex(3);
        Step->SetAssociate(Minutes);
        // Minutes runs from 0 to 1435 and starts at 720, which the test reads back through the
        // edit's text.
        Step->SetRange(0, 1435);
        Minutes->SetText("720");
        BoldLabel->SetFontStyle(fsBold);
        LinkLabel->SetFontColor(clBlue);
        LinkLabel->SetCursor(crHandPoint);
        for (const char* m : {"*.*", "*.doc", "*.txt"}) Masks->Add(m);
        // Index 1 is "*.doc"; the other two masks stay unchecked.
        Masks->SetChecked(1, true);
        Trace->AddAndShow("Establishing connection");
        Trace->AddAndShow("Processing files...");
        Images = new TImageList(this);
        // The two colours become images 0 and 1. The child folders show image 1 when selected.
        Images->AddColor(RGB(230, 200, 60));
        Images->AddColor(RGB(60, 120, 230));
        Folders->SetImages(Images);
        TTreeNode* c = Folders->AddChild(nullptr, "c:");
        for (const char* f : {"Documents", "Pictures", "Work"}) Folders->AddChild(c, f)->SetSelectedIndex(1);
        // The root is expanded so its three children are visible on screen.
        c->Expand(false);
        Versions->Add("2001-05-01 10:00:00")->SetChecked(true);
        Versions->Add("2001-05-02 11:30:00");
        Notes->SetLines({"A memo with plain text,", "several lines."});
        Gauge->SetForeColor(clBlue);
        Gauge->SetProgress(40);
        Status->SetBevelOuter(bvLowered);
        Status->SetColor(clWhite);
        Status->SetFontSize(12);
    }
};

// Compares the control's window rectangle, mapped into the parent's client coordinates, with the
// parent's client size. For example, left 10 and width 200 in a parent 190 wide gives right 210 >
// 190 and a report. Controls without a parent, or hidden ones, count as inside.
bool InsideParent(TControl* c, String& why) {
    TControl* p = c->Parent();
    if (!p || !c->Visible()) return true;
    RECT r;
    GetWindowRect(c->Handle(), &r);
    // A RECT is laid out as two POINTs, so a count of 2 maps both corners at once.
    MapWindowPoints(HWND_DESKTOP, p->Handle(), reinterpret_cast<POINT*>(&r), 2);
    if (r.left < 0 || r.top < 0 || r.right > p->ClientWidth() || r.bottom > p->ClientHeight()) {
        char cls[64] = {};
        GetClassNameA(c->Handle(), cls, sizeof(cls));
        why = String(cls) + " '" + c->Caption() + "' lies outside its parent";
        return false;
    }
    return true;
}

// Walks the whole control tree depth first and gathers every problem rather than stopping at the
// first.
void CheckTree(TControl* c, std::vector<String>& problems) {
    String why;
    if (!InsideParent(c, why)) problems.push_back(why);
    for (int i = 0; i < c->ControlCount(); ++i) CheckTree(c->Controls(i), problems);
}

TEST(FormsDemo, SampleFormHasNothingOutsideItsParentsAndNothingUnlabelled) {
    guitest::StartWatchdog(600);
    auto* form = CreateForm<SampleForm>(nullptr);
    form->Show();
    std::vector<String> problems;
    CheckTree(form, problems);
    // Every control listed here shows text to the user, so an empty caption counts as a problem.
    for (TControl* c : std::initializer_list<TControl*>{form->ModeA, form->ModeB, form->ModeC, form->UserLabel,
                                                        form->None, form->High, form->Enabled, form->Ok, form->Cancel,
                                                        form->Help, form->Account, form->Level})
        if (c->Caption().empty()) problems.push_back("a control without its caption");
    for (TLabel* l : {form->UserLabel, form->PasswordLabel, form->PhoneLabel, form->BoldLabel, form->LinkLabel}) {
        // An auto-sized label is as wide as its text: nothing of the text is cut.
        HDC dc = GetDC(l->Handle());
        // The label's font is selected first so the text is measured as drawn. The old object goes
        // back before the context is released.
        HGDIOBJ old = SelectObject(dc, l->Font().Handle());
        SIZE sz{};
        String s = l->Caption();
        GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &sz);
        SelectObject(dc, old);
        ReleaseDC(l->Handle(), dc);
        if (l->Width() < sz.cx) problems.push_back("label '" + s + "' is cut");
    }
    // Comparing with an empty vector prints every gathered problem when the check fails.
    EXPECT_EQ(problems, std::vector<String>{});
    EXPECT_EQ(form->Minutes->Text(), "720");
    EXPECT_EQ(form->Ok->ModalResult(), mrOk);
    // These roles come only from the bkOK and bkCancel kinds the buttons were made with.
    EXPECT_EQ(form->DefaultButton(), form->Ok);
    EXPECT_EQ(form->CancelButton(), form->Cancel);

    if (const char* secs = std::getenv("QV_DEMO_SECONDS")) {
        // The wait is counted in milliseconds from the variable's seconds. A value atoi cannot
        // read gives 0, which ends the wait at once. The pump's own limit of 600000 ms caps the
        // wait at ten minutes.
        DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(secs)) * 1000;
        guitest::PumpUntil([&] { return GetTickCount() > until; }, 600000);
    }
    form->Free();
}

}  // namespace
