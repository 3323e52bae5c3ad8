/*
 * Builds a fixed-size about box whose labels are placed in the constructor but filled only when
 * the form is shown. FormShow reads the product name from FSettings, so that pointer has to be set
 * before the box is shown. When FSettings is null, the name, maker and notice lines come out with
 * an empty name. The icon is loaded at construction and stays hidden until the first show.
 */
#include "ui/AboutDlg.h"

#include "model/Gvariables.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"

TAboutDlg* AboutDlg = nullptr;

TAboutDlg::TAboutDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "About", 320, 180);
    Image1 = Make<TImage>(this, 16, 16, 32, 32);
    Image1->SetIcon(LoadIcon(nullptr, IDI_APPLICATION));
    Image1->Hide();
    MyProductNameLabel = MakeFixedLabel(this, 64, 16, 240, 22);
    MyProductNameLabel->SetFontStyle(fsBold);
    MyProductNameLabel->SetFontSize(12);
    VersionLabel = MakeFixedLabel(this, 64, 46, 60, 16, "Version");
    MyProductVersionLabel = MakeFixedLabel(this, 128, 46, 120, 16);
    MakerLabel = MakeFixedLabel(this, 64, 76, 240, 16);
    NoticeLabel = MakeFixedLabel(this, 64, 96, 240, 32);
    NoticeLabel->SetWordWrap(true);
    OKBtn = Make<TButton>(this, 122, 140, 75, 25, "OK");
    OKBtn->SetDefault(true);
    OKBtn->SetCancel(true);
    OKBtn->SetModalResult(mrOk);
    OnShow = Bind(this, &TAboutDlg::FormShow);
}

void TAboutDlg::FormShow(TObject*) {
    const String pn = FSettings ? FSettings->ProductName : String();
    MyProductNameLabel->SetCaption(pn);
    // The version text is a literal here and is not taken from FSettings.
    MyProductVersionLabel->SetCaption("2.5");
    MakerLabel->SetCaption("The " + pn + " online backup service");
    NoticeLabel->SetCaption("Copyright (c) " + pn + ". All rights reserved.");
    Image1->Show();
}
