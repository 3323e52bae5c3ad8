/*
 * Builds a fixed-size dialog of underlined, blue, hand-cursor link labels under an explanatory
 * line, with one OK button that is both default and cancel. Each show captions the dialog and the
 * Home link with the product name from FSettings and reveals the tutorial link. A link click opens
 * a page of the service's site through the shell, then closes the dialog with mrOk.
 */
#include "ui/InternetDlg.h"

#include "model/Gvariables.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"
#include "ui/MainForm.h"

TInternetDlg* InternetDlg = nullptr;

TInternetDlg::TInternetDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "", 400, 170);  // captioned with the product name when shown
    Label1 = MakeFixedLabel(this, 12, 12, 376, 16,
                            "Click on any one of the links below to go to the corresponding web site.");
    // All links share left 40 and width 320; only their top, caption and click handler differ.
    auto link = [this](int top, const String& caption, void (TInternetDlg::*handler)(TObject*)) {
        TLabel* l = MakeFixedLabel(this, 40, top, 320, 18, caption);
        l->SetFontStyle(fsUnderline);
        l->SetFontColor(clBlue);
        l->SetCursor(crHandPoint);
        l->OnClick = Bind(this, handler);
        return l;
    };
    HomeLabel = link(40, "Home", &TInternetDlg::HomeLabelClick);
    FAQLabel = link(66, "Frequently Asked Questions (FAQ)", &TInternetDlg::FAQLabelClick);
    TutorialLabel = link(92, "On-Line Tutorial", &TInternetDlg::TutorialLabelClick);
    TutorialLabel->Hide();
    OKBtn = Make<TButton>(this, 162, 132, 75, 25, "OK");
    OKBtn->SetDefault(true);
    OKBtn->SetCancel(true);
    OKBtn->SetModalResult(mrOk);
    OnShow = Bind(this, &TInternetDlg::FormShow);
}

void TInternetDlg::FormShow(TObject*) {
    // Without settings the product name is empty, so the captions begin with a space.
    const String pn = FSettings ? FSettings->ProductName : String();
    SetCaption(pn + " Internet Sites");
    HomeLabel->SetCaption(pn + " Home");
    TutorialLabel->Show();
}

void TInternetDlg::OpenPage(const String& page) {
    // With FSettings null nothing opens and no message appears, yet the dialog still closes.
    if (FSettings && !OpenWebPage(ServicePageAddress(*FSettings, page)))
        ShowMessage("Unable to start web browser. Make sure you have it properly installed on your system.");
    SetModalResult(mrOk);
}

void TInternetDlg::HomeLabelClick(TObject*) { OpenPage(""); }
void TInternetDlg::FAQLabelClick(TObject*) { OpenPage("faqs.htm"); }
void TInternetDlg::TutorialLabelClick(TObject*) { OpenPage("softwaretour.htm"); }
