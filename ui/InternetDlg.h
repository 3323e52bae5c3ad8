// Links to the service's web pages; a click opens one with the shell and closes the dialog.
#pragma once
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class GlobalVariables;

class TInternetDlg : public TForm {
public:
    explicit TInternetDlg(TComponent* owner);

    void FormShow(TObject* Sender);
    void HomeLabelClick(TObject* Sender);
    void FAQLabelClick(TObject* Sender);
    void TutorialLabelClick(TObject* Sender);

    TLabel* Label1;
    TLabel* HomeLabel;
    TLabel* FAQLabel;
    TLabel* TutorialLabel;
    TButton* OKBtn;
    GlobalVariables* FSettings = nullptr;

private:
    void OpenPage(const String& page);
};

extern TInternetDlg* InternetDlg;
