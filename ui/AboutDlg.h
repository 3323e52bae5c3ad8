// The about box: product name, version, maker and legal notice.
#pragma once
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class GlobalVariables;

class TAboutDlg : public TForm {
public:
    explicit TAboutDlg(TComponent* owner);

    void FormShow(TObject* Sender);

    TImage* Image1;
    TLabel* MyProductNameLabel;
    TLabel* VersionLabel;
    TLabel* MyProductVersionLabel;
    TLabel* MakerLabel;
    TLabel* NoticeLabel;
    TButton* OKBtn;
    // Read only by FormShow, which falls back to an empty product name while this stays null.
    GlobalVariables* FSettings = nullptr;
};

// Starts null in AboutDlg.cpp.
extern TAboutDlg* AboutDlg;
